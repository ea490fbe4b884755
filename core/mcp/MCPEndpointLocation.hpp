#pragma once
// Where the running application publishes its MCP endpoint file. Agents
// start the bridge with a bare environment, so the place depends on the
// user only, never on environment variables. The bridge holds the same
// rule in its own code (the two programs share none); a test keeps them
// equal.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace quarnel {

inline constexpr std::string_view mcpEndpointFileName = "mcp-endpoint.json";
/// Held with flock by the process whose server the endpoint file names.
inline constexpr std::string_view mcpEndpointLockName = "mcp-endpoint.lock";

/// <runtimeRoot>/<uid>/quarnel when <runtimeRoot>/<uid> is a folder (not a
/// link) of that user with mode 0700, else <home>/.local/share/quarnel.
std::filesystem::path mcpEndpointFolder(uid_t uid, const std::filesystem::path& runtimeRoot,
                                        const std::filesystem::path& home);
/// The endpoint file of the current user: /run/user and the home folder
/// from the password database.
std::filesystem::path mcpEndpointFilePath();
/// The current user's home folder from the password database ("/" when
/// it has none).
std::filesystem::path homeFromPasswordDatabase();

}  // namespace quarnel
