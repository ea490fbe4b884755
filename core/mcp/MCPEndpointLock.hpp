#pragma once
// The claim of one process on the endpoint file's folder: an exclusive
// flock on "mcp-endpoint.lock" beside the file, held while its server
// runs. A second application process of the same user cannot take it and
// so never overwrites the endpoint of a live instance; the system drops
// the lock of a process that ended, so a stale file is replaced.

#include "mcp/MCPEndpointFile.hpp"
#include "mcp/MCPEndpointLocation.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

class MCPEndpointLock {
 public:
  struct Failure {
    struct HeldElsewhere {
      /// The holder when the system names one that isn't a Quarnel.
      std::optional<std::string> stranger;
      std::string lock;  ///< the lock file's path
      std::string message() const;
      friend bool operator==(const HeldElsewhere&, const HeldElsewhere&) = default;
    };
    std::variant<HeldElsewhere, MCPEndpointFile::Failure> reason;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Takes the lock beside `endpointFile` without waiting, creating the
  /// folder (0700) and the lock file (0600) when missing. A lock held
  /// elsewhere names its holder unless that is a Quarnel.
  static std::expected<MCPEndpointLock, Failure> acquire(const std::filesystem::path& endpointFile);

  MCPEndpointLock(MCPEndpointLock&& other) noexcept;
  MCPEndpointLock& operator=(MCPEndpointLock&& other) noexcept;
  MCPEndpointLock(const MCPEndpointLock&) = delete;
  MCPEndpointLock& operator=(const MCPEndpointLock&) = delete;
  /// Releases the lock; the lock file stays, so that no process ever
  /// locks a file another one is about to remove.
  ~MCPEndpointLock();

 private:
  explicit MCPEndpointLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quarnel
