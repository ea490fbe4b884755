#pragma once
// The endpoint file as the bridge reads it, and the checks that decide
// whether the process and the port it names are this user's running
// application. The file holds the bearer token, so a file, process or port
// that another user could have placed is never trusted.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::bridge {

struct Endpoint {
  std::string url;
  std::string token;
  std::int32_t pid = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;

  /// A regular file (not a link) of this user without group or other
  /// permission bits, holding "url", "token" and "pid" of the right types.
  static std::optional<Endpoint> read(const std::filesystem::path& file);
  /// read, then only when the process is alive and this user's and the
  /// URL's loopback port is listened on by this user.
  static std::optional<Endpoint> readLive(const std::filesystem::path& file);
};

/// The process exists and belongs to this user (another user's counts as gone).
bool processIsOurs(std::int32_t pid);
/// The port of an http URL on 127.0.0.1 or localhost, else nothing.
std::optional<int> loopbackPort(const std::string& url);
/// Whether a socket listening on the IPv4 loopback (or any address) at the
/// port belongs to the user, judged from a /proc/net/tcp table.
bool listenerBelongsTo(const std::string& table, int port, uid_t uid);

/// The endpoint file: QUARNEL_MCP_ENDPOINT when set, else the shared rule.
std::filesystem::path endpointFileFromEnvironment();

}  // namespace quarnel::bridge
