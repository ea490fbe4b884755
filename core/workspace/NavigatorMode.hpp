#pragma once
// The navigator's three views of a folder, kept as one user setting for all
// windows.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

enum class NavigatorMode { project, hierarchy, files };

struct NavigatorModes {
  static constexpr std::string_view settingsKey = "navigatorMode";

  static std::string_view text(NavigatorMode mode);
  /// A stored text; anything but the three names (or nothing) is Hierarchy.
  static NavigatorMode fromStored(const std::optional<std::string>& stored);
  /// The mode shown: Project falls back to Files without a project file,
  /// without touching the stored value.
  static NavigatorMode effective(NavigatorMode stored, bool hasProject) {
    return stored == NavigatorMode::project && !hasProject ? NavigatorMode::files : stored;
  }
};

}  // namespace quarnel
