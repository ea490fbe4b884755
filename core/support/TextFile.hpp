#pragma once
// A file opened as text: its whole content, the encoding it was read in and
// the modification date it had when read or last written, with the stamp
// (nanosecond date, size, inode) that tells whether it changed since.

#include "support/Date.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

struct TextFile {
  enum class Encoding { utf8, isoLatin1 };

  /// The cases carry no sentence of their own beyond a plain default:
  /// callers word them for their context.
  struct Failure {
    struct TooLarge {
      std::int64_t bytes = 0;
      std::string message() const;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct Binary {
      std::string message() const { return "The file isn't a text file."; }
      friend bool operator==(const Binary&, const Binary&) = default;
    };
    struct ChangedOnDisk {
      std::string message() const { return "The file was changed on disk since it was read."; }
      friend bool operator==(const ChangedOnDisk&, const ChangedOnDisk&) = default;
    };
    /// The file system's own error, passed on unchanged.
    using FileSystem = FileError;

    std::variant<TooLarge, Binary, ChangedOnDisk, FileSystem> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Largest file that is read: 20 MiB.
  static constexpr std::int64_t maximumSize = 20 * 1024 * 1024;
  /// Length of the binary probe.
  static constexpr std::size_t binaryProbeLength = 8192;

  std::filesystem::path url;
  std::string text;  ///< UTF-8, whatever the file's encoding
  Encoding encoding = Encoding::utf8;
  std::optional<Date> modificationDate;
  /// The file as read or written; absent when it could not be read (a
  /// record made by hand then compares by `modificationDate` alone).
  std::optional<FileStamp> stamp;

  /// Reads a file: refuses one over maximumSize without reading it, one
  /// with a NUL byte in its first 8,192 bytes; decodes UTF-8, else
  /// ISO Latin-1.
  static std::expected<TextFile, Failure> read(const std::filesystem::path& url);

  /// The text of bytes read as UTF-8 when they are valid UTF-8, else as
  /// ISO Latin-1 (which every byte string is).
  static std::string decoded(std::string bytes);

  /// The bytes of a file the system reads whole for itself (a source
  /// searched, constraints merged), unchanged: one over maximumSize is
  /// refused unread, as a file-too-large error naming the file.
  static std::expected<std::string, FileError> readLimited(const std::filesystem::path& url);

  /// The file's content modification date now; absent when unknown.
  static std::optional<Date> currentModificationDate(const std::filesystem::path& url);

  /// Whether the file on disk is another version than the one recorded:
  /// its stamp differs (a date, size or inode changed, or the file came or
  /// went). Both absent counts as unchanged.
  bool isChangedOnDisk() const;

  /// Writes `newText` atomically in this file's encoding (UTF-8 when the
  /// text no longer fits ISO Latin-1) and describes the file as written.
  /// Unless `force`, a file changed on disk is left alone; the test is
  /// made again right before the replacement. The file is replaced beneath
  /// `folder` (its project's), never through a link out of it.
  std::expected<TextFile, Failure> write(const FolderBoundary& folder, const std::string& newText, bool force) const;

  friend bool operator==(const TextFile&, const TextFile&) = default;
};

}  // namespace quarnel
