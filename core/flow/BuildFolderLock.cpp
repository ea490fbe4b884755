#include "flow/BuildFolderLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace quarnel {

std::expected<BuildFolderLock, std::variant<BuildFolderLock::Busy, FileError>> BuildFolderLock::acquire(
    const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(FileError{file.parent_path().string(), error});
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return std::unexpected(FileError{file.string(), {errno, std::generic_category()}});
  int result = 0;
  do result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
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
