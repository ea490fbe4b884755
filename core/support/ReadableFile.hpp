#pragma once
// A file that a tool call reads because an agent or a stored record names
// it. It is opened without waiting (a FIFO or a device never blocks the
// call), read only when it is a regular file and never beyond a limit, and
// may be required to lie inside a folder after its links are resolved.

#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

class FolderBoundary;

class ReadableFile {
 public:
  struct Failure {
    struct Outside {
      std::string path;
      std::string message() const { return shownPath(path) + " is outside the project."; }
      friend bool operator==(const Outside&, const Outside&) = default;
    };
    struct NotRegular {
      std::string path;
      std::string message() const { return shownPath(path) + " isn't a regular file."; }
      friend bool operator==(const NotRegular&, const NotRegular&) = default;
    };
    struct TooLarge {
      std::string path;
      std::int64_t limit = 0;
      std::string message() const;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct Missing {
      std::string path;
      std::string message() const { return shownPath(path) + " doesn't exist."; }
      friend bool operator==(const Missing&, const Missing&) = default;
    };
    /// A name holding a NUL, which no file name can.
    struct Invalid {
      std::string path;
      std::string message() const { return "A file name can't hold a NUL character."; }
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    std::variant<FileError, Outside, NotRegular, TooLarge, Missing, Invalid> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// What tells one version of the file from another, its canonical path
  /// included: a same-size rewrite within one timestamp tick still changes
  /// the change time or, through a replacement, the inode.
  struct Identity {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  ///< nanoseconds
    std::int64_t changed = 0;   ///< nanoseconds
    friend bool operator==(const Identity&, const Identity&) = default;
  };

  /// `path` resolved against `folder` when relative, links followed; it
  /// must lie inside the folder, compared component by component. A path
  /// that leads out is Outside whether or not it exists, so the answer
  /// tells nothing about what lies outside; one inside that names nothing
  /// is Missing.
  static std::expected<std::filesystem::path, Failure> inside(const std::filesystem::path& folder,
                                                              const std::filesystem::path& path);
  /// The file a tool argument names for reading: "~" is `home`, a
  /// relative path is taken from `folder`; it must lie inside `folder`
  /// (inside), be a regular file (a folder isn't one) and hold at most
  /// `limit` bytes. Every tool that reads a file an agent names refuses
  /// through this, with the same sentences.
  static std::expected<ReadableFile, Failure> openArgument(const std::filesystem::path& folder,
                                                           std::string_view argument, std::int64_t limit,
                                                           const std::filesystem::path& home);
  /// The same checks of kind and size for a file that may lie anywhere.
  static std::expected<ReadableFile, Failure> openAnywhere(const std::filesystem::path& folder,
                                                           std::string_view argument, std::int64_t limit,
                                                           const std::filesystem::path& home);
  /// Opens a regular file; `shown` is how failures name it.
  static std::expected<ReadableFile, Failure> open(const std::filesystem::path& path, std::string shown);
  /// `inside` and `open` in one.
  static std::expected<ReadableFile, Failure> openInside(const std::filesystem::path& folder,
                                                         const std::filesystem::path& path, std::string shown);

  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  const Identity& identity() const { return identity_; }
  /// The open descriptor, valid while this value lives.
  int descriptor() const { return fd_; }
  /// The whole file, refused when it holds more than `limit` bytes; reads
  /// at most one byte past the limit.
  std::expected<std::string, Failure> read(std::int64_t limit) const;
  /// The bytes [first, last); fewer when the file is shorter now.
  std::expected<std::string, Failure> read(std::uint64_t first, std::uint64_t last) const;
  /// Fills `into` with the bytes from `offset` on and answers how many
  /// there were: fewer at the end of the file.
  std::expected<std::size_t, Failure> readAt(std::uint64_t offset, std::span<char> into) const;
  /// Copies the file into a new file at `destination` beneath `boundary`'s
  /// folder, which must not exist (errc::file_exists; a link there is not
  /// followed). A failed copy
  /// removes what it wrote.
  std::expected<void, FileError> copyToNewFile(const FolderBoundary& boundary,
                                               const std::filesystem::path& destination) const;

 private:
  ReadableFile(int fd, Identity identity, std::string shown);
  static std::expected<std::filesystem::path, Failure> insideShown(const std::filesystem::path& folder,
                                                                   const std::filesystem::path& path,
                                                                   const std::string& shown);
  static std::expected<ReadableFile, Failure> openLimited(const std::filesystem::path& path, const std::string& shown,
                                                          std::int64_t limit);
  int fd_ = -1;
  Identity identity_;
  std::string shown_;
};

}  // namespace quarnel
