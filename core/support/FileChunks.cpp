/*
 * Reads a file in chunks through one buffer, on request with a background reader that fills a
 * second one ahead. `open` reads the first chunk; each `advance` keeps the caller's tail, takes
 * what was read ahead, reads directly what still fits and starts the next read ahead. `offset_` is
 * the file position just behind the bytes in `buffer_`. Since pread names its position, both
 * threads can use one descriptor.
 */
#include "support/FileChunks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quarnel {

// A size of 0 could never grow by doubling, hence the minimum. `size_` must be declared before
// `buffer_`, which is allocated from it.
FileChunks::FileChunks(int fd, std::filesystem::path path, std::int64_t limit, std::size_t chunkBytes)
    : fd_(fd),
      path_(std::move(path)),
      limit_(limit),
      size_(std::max<std::size_t>(chunkBytes, 16)),
      buffer_(std::make_unique_for_overwrite<char[]>(size_)) {}

// The source gets -1 so that the descriptor is closed once. A running reader holds the
// descriptor's number and a pointer to heap memory, and neither changes in the move.
FileChunks::FileChunks(FileChunks&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      limit_(other.limit_),
      offset_(other.offset_),
      fileBytes_(other.fileBytes_),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      filled_(other.filled_),
      atEnd_(other.atEnd_),
      ahead_(std::move(other.ahead_)) {}

FileChunks::~FileChunks() {
  ahead_.reset();  // its reader reads from the descriptor
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileChunks, FileChunks::Error> FileChunks::open(const std::filesystem::path& path, std::int64_t limit,
                                                              std::size_t chunkBytes, bool readAhead) {
  struct stat info{};
  auto fd = openRegularFile(path, &info);
  if (!fd) return std::unexpected(fd.error());
  FileChunks chunks(fd->release(), path, limit, chunkBytes);
  chunks.fileBytes_ = info.st_size;
  if (info.st_size > limit) return std::unexpected(ReadLimitExceeded{info.st_size});
  if (readAhead) chunks.ahead_ = std::make_unique<Ahead>();
  if (auto first = chunks.advance(chunks.buffer_.get()); !first) return std::unexpected(first.error());
  return chunks;
}

// Reads into the free part of the second buffer, from the first position neither buffer holds.
// While a read is pending the buffer must not be replaced, as the reader writes into it.
void FileChunks::readAhead() {
  Ahead& ahead = *ahead_;
  if (atEnd_ || ahead.reader.pending() || ahead.error != 0 || ahead.end) return;
  if (ahead.size < size_) {
    auto larger = std::make_unique_for_overwrite<char[]>(size_);
    if (ahead.held > 0) std::memcpy(larger.get(), ahead.bytes.get(), ahead.held);
    ahead.bytes = std::move(larger);
    ahead.size = size_;
  }
  if (ahead.held == ahead.size) return;
  char* const into = ahead.bytes.get() + ahead.held;
  const std::size_t size = ahead.size - ahead.held;
  const std::int64_t offset = offset_ + std::int64_t(ahead.held);
  // Without a thread to be had, the caller reads what is not held yet.
  ahead.reader.start([fd = fd_, bytes = into, size, offset] {
    // Touches no member and returns its outcome; errno belongs to this thread, so its value
    // travels in `read`.
    Read read;
    while (read.bytes < size) {
      const ssize_t n = ::pread(fd, bytes + read.bytes, size - read.bytes, offset + std::int64_t(read.bytes));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read.error = errno;
      if (n <= 0) {
        read.end = n == 0;
        break;
      }
      read.bytes += std::size_t(n);
    }
    return read;
  });
}

// Hands over the bytes before any error or end, which wait until nothing is held. With 10 held and
// room for 6, 6 are copied, 4 move to the front and `offset_` grows by 6.
std::expected<void, FileChunks::Error> FileChunks::takeAhead() {
  Ahead& ahead = *ahead_;
  if (ahead.reader.pending()) {
    const Read read = ahead.reader.take();
    ahead.held += read.bytes;
    ahead.error = read.error;
    ahead.end = read.end;
  }
  const std::size_t n = std::min(ahead.held, size_ - filled_);
  if (n > 0) {
    std::memcpy(buffer_.get() + filled_, ahead.bytes.get(), n);
    std::memmove(ahead.bytes.get(), ahead.bytes.get() + n, ahead.held - n);
  }
  ahead.held -= n;
  filled_ += n;
  offset_ += std::int64_t(n);
  if (offset_ > limit_) return std::unexpected(ReadLimitExceeded{offset_});
  // Bytes left over mean that `buffer_` is full, so the `readMore` that follows reads nothing and
  // `offset_` stays right.
  if (ahead.held > 0) return {};
  if (ahead.error != 0) return std::unexpected(fileError(path_, ahead.error));
  if (ahead.end) atEnd_ = true;
  return {};
}

std::expected<void, FileChunks::Error> FileChunks::readMore(std::size_t atMost) {
  // Taking the minimum first keeps a huge `atMost` from overflowing the sum. It bounds direct
  // reads only; bytes read ahead come on top.
  const std::size_t stop = filled_ + std::min(atMost, size_ - filled_);
  while (!atEnd_ && filled_ < stop) {
    const ssize_t n = ::pread(fd_, buffer_.get() + filled_, stop - filled_, offset_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fileError(path_, errno));
    }
    if (n == 0) atEnd_ = true;
    filled_ += std::size_t(n);
    offset_ += n;
    // The file grew while it was read: the limit still holds.
    if (offset_ > limit_) return std::unexpected(ReadLimitExceeded{offset_});
  }
  return {};
}

// Bounded by the size seen at opening: of 100 bytes, 50 asked for at 80 give 20, and an offset
// past the end gives 0. The chunk position is not touched.
std::expected<std::size_t, FileChunks::Error> FileChunks::readAt(std::int64_t offset, char* into,
                                                                 std::size_t size) const {
  size = std::size_t(std::clamp<std::int64_t>(fileBytes_ - offset, 0, std::int64_t(size)));
  std::size_t bytes = 0;
  while (bytes < size) {
    const ssize_t n = ::pread(fd_, into + bytes, size - bytes, offset + std::int64_t(bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError(path_, errno));
    if (n == 0) break;
    bytes += std::size_t(n);
  }
  return bytes;
}

// `keep` must point into the filled part of the buffer or to its end. Earlier pointers into the
// buffer are void afterwards, as bytes move and the buffer may be replaced.
std::expected<std::string_view, FileChunks::Error> FileChunks::advance(const char* keep, std::size_t atMost) {
  const std::size_t dropped = std::size_t(keep - buffer_.get());
  std::memmove(buffer_.get(), keep, filled_ - dropped);
  filled_ -= dropped;
  // The caller kept a whole buffer and needs more; without growth there would be no room to read
  // into.
  if (filled_ == size_) {
    auto larger = std::make_unique_for_overwrite<char[]>(size_ * 2);
    std::memcpy(larger.get(), buffer_.get(), filled_);
    buffer_ = std::move(larger);
    size_ *= 2;
  }
  if (ahead_) {
    if (auto taken = takeAhead(); !taken) return std::unexpected(taken.error());
  }
  if (auto filled = readMore(atMost); !filled) return std::unexpected(filled.error());
  if (ahead_) readAhead();
  return view();
}

}  // namespace quarnel
