/*
 * Maps the navigator's modes to stored texts and back, with text() as the one place that spells
 * them.
 */
#include "workspace/NavigatorMode.hpp"

namespace quarnel {

std::string_view NavigatorModes::text(NavigatorMode mode) {
  switch (mode) {
    case NavigatorMode::project: return "project";
    case NavigatorMode::hierarchy: return "hierarchy";
    case NavigatorMode::files: return "files";
  }
  return "hierarchy";
}

NavigatorMode NavigatorModes::fromStored(const std::optional<std::string>& stored) {
  // Hierarchy isn't tried, since it is the answer whenever nothing matches.
  for (auto mode : {NavigatorMode::project, NavigatorMode::files})
    if (stored && *stored == text(mode)) return mode;
  return NavigatorMode::hierarchy;
}

}  // namespace quarnel
