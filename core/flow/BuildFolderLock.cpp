/*
 * Guards a folder with an exclusive flock that lasts as long as the object. acquire opens the file
 * and locks it, moves hand the descriptor on, and -1 marks an object that owns nothing, so a
 * descriptor is closed by one owner.
 */
#include "flow/BuildFolderLock.hpp"

#include "support/FolderBoundary.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace quarnel {

std::expected<BuildFolderLock, std::variant<BuildFolderLock::Busy, FileError>> BuildFolderLock::acquire(
    const std::filesystem::path& projectFolder, const std::filesystem::path& relative) {
  const auto file = projectFolder / relative;
  auto opened = FolderBoundary(projectFolder).openFile(relative, O_RDWR | O_CREAT, 0644);
  if (!opened) return std::unexpected(opened.error());
  // From here the descriptor is a bare number, so the failure path below must close it itself.
  const int descriptor = opened->release();
  int result = 0;
  do result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(descriptor);
    if (code == EWOULDBLOCK) return std::unexpected(Busy{});
    return std::unexpected(FileError{file.string(), {code, std::generic_category()}});
  }
  return BuildFolderLock(descriptor);
}

BuildFolderLock::BuildFolderLock(BuildFolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

BuildFolderLock& BuildFolderLock::operator=(BuildFolderLock&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its number.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

BuildFolderLock::~BuildFolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace quarnel
