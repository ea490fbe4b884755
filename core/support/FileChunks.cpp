#include "support/FileChunks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quarnel {

namespace {

FileError systemError(const std::filesystem::path& path, int error) {
  return FileError{path.string(), std::error_code(error, std::generic_category())};
}

}  // namespace

FileChunks::FileChunks(int fd, std::filesystem::path path, std::int64_t limit, std::size_t chunkBytes)
    : fd_(fd),
      path_(std::move(path)),
      limit_(limit),
      size_(std::max<std::size_t>(chunkBytes, 16)),
      buffer_(std::make_unique_for_overwrite<char[]>(size_)) {}

FileChunks::FileChunks(FileChunks&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      limit_(other.limit_),
      offset_(other.offset_),
      fileBytes_(other.fileBytes_),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      filled_(other.filled_),
      atEnd_(other.atEnd_) {}

FileChunks::~FileChunks() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileChunks, FileChunks::Error> FileChunks::open(const std::filesystem::path& path, std::int64_t limit,
                                                              std::size_t chunkBytes) {
  struct stat info{};
  auto fd = openRegularFile(path, &info);
  if (!fd) return std::unexpected(fd.error());
  FileChunks chunks(fd->release(), path, limit, chunkBytes);
  chunks.fileBytes_ = info.st_size;
  if (info.st_size > limit) return std::unexpected(ReadLimitExceeded{info.st_size});
  if (auto first = chunks.advance(chunks.buffer_.get()); !first) return std::unexpected(first.error());
  return chunks;
}

std::expected<std::string_view, FileChunks::Error> FileChunks::advance(const char* keep) {
  const std::size_t dropped = std::size_t(keep - buffer_.get());
  std::memmove(buffer_.get(), keep, filled_ - dropped);
  filled_ -= dropped;
  if (filled_ == size_) {
    auto larger = std::make_unique_for_overwrite<char[]>(size_ * 2);
    std::memcpy(larger.get(), buffer_.get(), filled_);
    buffer_ = std::move(larger);
    size_ *= 2;
  }
  while (!atEnd_ && filled_ < size_) {
    const ssize_t n = ::pread(fd_, buffer_.get() + filled_, size_ - filled_, offset_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError(path_, errno));
    }
    if (n == 0) atEnd_ = true;
    filled_ += std::size_t(n);
    offset_ += n;
    // The file grew while it was read: the limit still holds.
    if (offset_ > limit_) return std::unexpected(ReadLimitExceeded{offset_});
  }
  return view();
}

}  // namespace quarnel
