/*
 * Recognises a phase marker in one output line and turns its first word into done, a phase or no
 * marker.
 */
#include "flow/RemotePhaseMarkers.hpp"

#include "support/Json.hpp"

namespace quarnel {

RemotePhaseMarkers::Marker parsePhaseMarker(std::string_view line) {
  if (!line.starts_with(RemotePhaseMarkers::prefix)) return RemotePhaseMarkers::NotAMarker{};
  auto rest = line.substr(RemotePhaseMarkers::prefix.size());
  auto first = rest.find_first_not_of(' ');
  if (first == std::string_view::npos) return RemotePhaseMarkers::NotAMarker{};
  // Without a second space the length is huge and substr stops at the end; "done now" gives
  // "done".
  auto word = rest.substr(first, rest.find(' ', first) - first);
  if (word == "done") return RemotePhaseMarkers::Done{};
  if (auto phase = fromJsonName<BuildPlan::Phase>(word)) return *phase;
  return RemotePhaseMarkers::NotAMarker{};
}

}  // namespace quarnel
