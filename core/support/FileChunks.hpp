#pragma once
// Reads a file front to back through one buffer, for parsers of files too
// large to hold twice. The unread tail of the buffer moves to its front
// before the next read, so a token cut by a chunk's end is whole after it.
// Reading rather than mapping the file means one that is truncated
// meanwhile simply ends early instead of faulting.

#include "support/AheadWorker.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>

namespace quarnel {

class FileChunks {
 public:
  using Error = std::variant<FileError, ReadLimitExceeded>;

  /// Opens a file, refusing one larger than `limit` bytes before reading
  /// it; the limit holds for what is read as well. Reads of about
  /// `chunkBytes` at a time; with `readAhead`, a thread of its own (one
  /// for the whole file) reads the next chunk while the caller works
  /// through this one, so that the copy out of the system's cache is no
  /// part of the caller's time.
  static std::expected<FileChunks, Error> open(const std::filesystem::path& path, std::int64_t limit,
                                               std::size_t chunkBytes, bool readAhead = false);
  FileChunks(FileChunks&& other) noexcept;
  FileChunks& operator=(FileChunks&&) = delete;
  ~FileChunks();

  /// The bytes read and not yet dropped.
  std::string_view view() const { return {buffer_.get(), filled_}; }
  /// The file's size when it was opened.
  std::int64_t fileBytes() const { return fileBytes_; }
  /// The bytes of the file read up to the end of `view()`.
  std::int64_t bytesRead() const { return offset_; }
  /// Whether the whole file has been read.
  bool atEnd() const { return atEnd_; }
  /// Drops the bytes of `view()` before `keep` and reads more behind the
  /// rest, `atMost` bytes at most; the buffer grows when `keep` is its
  /// start and it is full. The previous view is invalid afterwards.
  std::expected<std::string_view, Error> advance(const char* keep, std::size_t atMost = ~std::size_t(0));
  /// The room left behind `view()` in the buffer.
  std::size_t room() const { return size_ - filled_; }
  /// Reads up to `atMost` bytes into the room behind `view()`, moving
  /// nothing: the bytes of the previous view stay where they are, so that
  /// others may go on reading them meanwhile (not with a read ahead).
  std::expected<void, Error> readMore(std::size_t atMost);
  /// Reads up to `size` bytes from `offset` of the file into `into`, past
  /// the buffer and on any thread: fewer where the file ends, as it is
  /// now. Reads none past the size the file had when it was opened, so
  /// that the limit holds.
  std::expected<std::size_t, Error> readAt(std::int64_t offset, char* into, std::size_t size) const;

 private:
  FileChunks(int fd, std::filesystem::path path, std::int64_t limit, std::size_t chunkBytes);

  /// What one read of the reading thread made of the bytes from an offset.
  struct Read {
    std::size_t bytes = 0;
    int error = 0;     ///< errno of a read that failed after `bytes`
    bool end = false;  ///< the file ended after `bytes`
  };
  /// The bytes behind the buffer's, read ahead: `held` of them ready, and
  /// perhaps a read under way behind those.
  struct Ahead {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t held = 0;
    int error = 0;
    bool end = false;
    AheadWorker<Read> reader;  ///< last, so that it ends before the bytes go
  };
  /// Moves what is read ahead into the buffer; an error once all before it is in.
  std::expected<void, Error> takeAhead();
  void readAhead();

  int fd_ = -1;
  std::filesystem::path path_;
  std::int64_t limit_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t fileBytes_ = 0;
  std::size_t size_ = 0;
  /// Not cleared when made: the reads fill it, and clearing would touch
  /// every page of it once more.
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace quarnel
