#pragma once
// Starting the application in the background: the `Quarnel` executable in
// the bridge's own folder, detached from the bridge (own session, standard
// streams on /dev/null, no other descriptors), so that the agent's pipes are
// never held by it.

#include <filesystem>
#include <optional>

namespace quarnel::bridge {

/// `Quarnel` beside the running executable (links resolved), or nothing
/// when the bridge's own path is unknown.
std::optional<std::filesystem::path> applicationBesideBridge();
/// Logs "starting <path>" and spawns it; false (with a log line) when there
/// is none or it cannot be started. A start that dies soon after is logged
/// with its exit status.
bool launchApplication(const std::optional<std::filesystem::path>& application);

}  // namespace quarnel::bridge
