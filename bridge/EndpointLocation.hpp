#pragma once
// Where the running application publishes its MCP endpoint file. Agents
// start the bridge with a bare environment, so the place depends on the
// user only, never on environment variables. Dependency free (POSIX only)
// so that the bridge can hold it without any of the application's code.

#include <sys/types.h>

#include <filesystem>

namespace quarnel::bridge {

inline constexpr const char* endpointFileName = "mcp-endpoint.json";
/// Held by the application while its agent server runs or starts.
inline constexpr const char* endpointLockName = "mcp-endpoint.lock";

/// The folder: <runtimeRoot>/<uid>/quarnel when <runtimeRoot>/<uid> is a
/// folder of that user with mode 0700, else <home>/.local/share/quarnel.
std::filesystem::path endpointFolder(uid_t uid, const std::filesystem::path& runtimeRoot,
                                     const std::filesystem::path& home);
/// The file for the current user: /run/user and the home folder from the
/// password database.
std::filesystem::path endpointFilePath();

}  // namespace quarnel::bridge
