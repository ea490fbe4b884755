/*
 * Claims the endpoint for one process with an exclusive flock on the lock file's descriptor.
 * acquire hands that descriptor to the MCPEndpointLock it returns, and the claim lasts as long as
 * the object owning it: a move passes it on, and closing the descriptor ends it. Failures are
 * either a lock held elsewhere or a file error.
 */
#include "mcp/MCPEndpointLock.hpp"

#include "support/LockHolder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quarnel {

std::string MCPEndpointLock::Failure::message() const { return messageOf(reason); }

std::string MCPEndpointLock::Failure::HeldElsewhere::message() const {
  if (stranger)
    return *stranger + " holds " + lock + ", which the agent server needs; it starts as soon as that process lets go.";
  return "Another Quarnel of this user already serves agents; quit it or switch its agent server off, then try again.";
}

std::expected<MCPEndpointLock, MCPEndpointLock::Failure> MCPEndpointLock::acquire(
    const std::filesystem::path& endpointFile) {
  const auto folder = endpointFile.parent_path();
  if (auto made = MCPEndpointFile::makeFolder(folder); !made) return std::unexpected(Failure{made.error()});
  const auto path = folder / std::string(mcpEndpointLockName);
  // writes: the endpoint's lock in the user's runtime folder
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const auto fileFailure = [&path](int error) {
    return std::unexpected(Failure{MCPEndpointFile::Failure{
        FileError{path.string(), std::error_code(error, std::generic_category())}}});
  };
  if (fd < 0) return fileFailure(errno);
  int result = 0;
  // With LOCK_NB a held lock answers EWOULDBLOCK at once; only a call interrupted by a signal is
  // repeated.
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      Failure::HeldElsewhere held{std::nullopt, path.string()};
      // When no holder is found, or its command is "Quarnel", stranger stays empty and message()
      // uses its general wording.
      if (const auto holder = LockHolder::of(path); holder && holder->command != "Quarnel")
        held.stranger = holder->description();
      return std::unexpected(Failure{held});
    }
    return fileFailure(error);
  }
  return MCPEndpointLock(fd);
}

// The -1 left behind tells the other object's destructor to close nothing, so the descriptor has
// one owner.
MCPEndpointLock::MCPEndpointLock(MCPEndpointLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

MCPEndpointLock& MCPEndpointLock::operator=(MCPEndpointLock&& other) noexcept {
  if (this != &other) {
    // A lock already held here is released before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

MCPEndpointLock::~MCPEndpointLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quarnel
