#pragma once
// File writes that never leave a half-written file, and the one check for
// paths that come from a project, a pack or a request.

#include "support/Failure.hpp"
#include "support/FolderDescriptor.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <sys/stat.h>

namespace quarnel {

namespace fs = std::filesystem;

/// A system call's failure on `path`, from its errno value.
FileError fileError(const fs::path& path, int error);

/// Writes through a temporary file in the same folder and a rename, so
/// readers see the old or the new content. An existing file keeps its mode;
/// a new one gets `mode` (default: 0666 less the umask). With a `mode` the
/// file is never more open than it (a private file stays private), and a
/// link at the path is replaced by a file with that mode. A path that names
/// no regular file (a device, a FIFO, a folder; links followed) is refused
/// as `openRegularFile` refuses it, and left as it is.
std::expected<void, FileError> writeFileAtomically(const fs::path& path, std::string_view bytes,
                                                   std::optional<fs::perms> mode = std::nullopt);

/// What tells one version of a file on disk from another: a rewrite within
/// one timestamp tick still changes the size or, through an atomic
/// replacement, the inode.
struct FileStamp {
  std::int64_t seconds = 0;      ///< modification time
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// The stamp of the entry at `path` (links followed); absent when it
/// cannot be read.
std::optional<FileStamp> fileStamp(const fs::path& path);

/// writeFileAtomically that asks `stillCurrent` once more just before the
/// rename: when it says no, nothing is replaced and the result is absent.
/// Otherwise the result is the stamp of the file as written, taken from
/// the written file itself, so a later change by another program is never
/// mistaken for this write.
std::expected<std::optional<FileStamp>, FileError> replaceFileIf(const fs::path& path, std::string_view bytes,
                                                                 const std::function<bool()>& stillCurrent,
                                                                 std::optional<fs::perms> mode = std::nullopt);

/// An entry of a folder already open, for the writes that resolve no path
/// again (FolderBoundary's): the folder's descriptor, the entry's name in
/// it, and the path that errors show.
struct FolderEntry {
  int folder = -1;
  std::string name;
  fs::path shown;
};

/// replaceFileIf on an entry of an open folder.
std::expected<std::optional<FileStamp>, FileError> replaceFileAt(const FolderEntry& entry, std::string_view bytes,
                                                                 const std::function<bool()>& stillCurrent,
                                                                 std::optional<fs::perms> mode = std::nullopt);

/// replaceFileAt with the bytes of the open file `source`, from where it
/// stands, copied in chunks: never held whole in memory.
std::expected<void, FileError> replaceFileFromAt(const FolderEntry& entry, int source,
                                                 std::optional<fs::perms> mode = std::nullopt);

/// Copies the rest of the open file `from` to `to`, a chunk at a time; the
/// bytes copied, or the error number.
std::expected<std::int64_t, int> copyBytes(int from, int to);

/// Copies the whole of the open file `from` into the empty file `to` as it
/// lies on disk: its holes stay holes (a sparse file stays sparse), its
/// data is copied by the kernel where it can. The error number on failure.
std::expected<void, int> copyWholeFile(int from, int to);

/// The bytes in a new temporary ".<name>.tmp-XXXXXX" beside the entry,
/// synced, with the mode replaceFileAt would give the entry, for a step
/// that moves it into place later; the temporary's name in the folder.
std::expected<std::string, FileError> writeTemporaryAt(const FolderEntry& entry, std::string_view bytes,
                                                       std::optional<fs::perms> mode = std::nullopt);

/// createFileExclusively on an entry of an open folder; a link there is an
/// existing entry too.
std::expected<void, FileError> createFileAt(const FolderEntry& entry, std::string_view bytes);

/// createNumberedFile in an open folder, whose files errors show below `shown`.
std::expected<fs::path, FileError> createNumberedFileAt(int folder, const fs::path& shown, std::string_view stem,
                                                        std::string_view extension, std::string_view bytes);

/// Writes a new file in one write, refusing to replace any existing entry
/// (errc::file_exists). A failed write removes the partial file.
std::expected<void, FileError> createFileExclusively(const fs::path& path, std::string_view bytes);

/// Writes a new file `stem` + `extension` in `folder`, or when that name is
/// taken `stem` + "-2" + `extension`, "-3" and so on: never replacing one
/// (two captures in one second, or in the hour repeated when clocks go
/// back). Gives the file written.
std::expected<fs::path, FileError> createNumberedFile(const fs::path& folder, std::string_view stem,
                                                      std::string_view extension, std::string_view bytes);

/// Moves a file or folder to `to` in one step, never replacing what is
/// there (errc::file_exists), also an empty folder. Both must lie on one
/// file system.
std::expected<void, FileError> moveWithoutReplacing(const fs::path& from, const fs::path& to);

/// Whether a link as the last component of a path is followed or refused
/// (ELOOP).
enum class FinalLink { follow, refuse };

/// Opens for reading a file that a user, a project or an agent names. The
/// open never waits (a FIFO or a device can't hold the caller), and the
/// descriptor is checked before any byte is read: a folder is refused as
/// EISDIR, anything else that is no regular file with a sentence saying
/// what it is (`isNotRegularFile`). Reads block as usual afterwards.
/// `status`, when given, receives the file's status.
std::expected<Descriptor, FileError> openRegularFile(const fs::path& path, struct stat* status = nullptr,
                                                     FinalLink link = FinalLink::follow);

/// Whether an error of openRegularFile says the entry is no regular file.
bool isNotRegularFile(const std::error_code& code);

/// Reads a whole file, refusing one larger than `limit` bytes before
/// reading any of it. Only a regular file is read (openRegularFile). The
/// string keeps readPadding zero bytes of spare capacity after the text.
inline constexpr std::size_t readPadding = 64;
struct ReadLimitExceeded {
  std::int64_t bytes = 0;
  friend bool operator==(const ReadLimitExceeded&, const ReadLimitExceeded&) = default;
};
std::expected<std::string, std::variant<FileError, ReadLimitExceeded>> readFileLimited(
    const fs::path& path, std::int64_t limit);

/// Reads a whole file.
std::expected<std::string, FileError> readFile(const fs::path& path);

/// Why a relative path was refused.
struct UnsafePath {
  enum class Reason { empty, absolute, leavesRoot, invalidCharacter };
  std::string path;
  Reason reason = Reason::empty;
  std::string message() const;
  friend bool operator==(const UnsafePath&, const UnsafePath&) = default;
};

/// The path by which folders are compared: absolute, "." and ".." resolved,
/// symbolic links followed as far as the path exists, and no trailing "/"
/// (except for "/" itself).
std::string canonicalPath(const fs::path& path);

/// A relative path as an outside tool's argument: one that begins with "-"
/// (a file a project or a clone may name so) gets "./" before it, where it
/// would otherwise read as an option.
std::string pathArgument(std::string_view relative);

/// Joins a project- or pack-relative path ("/" separated) to its root.
/// Refuses empty and absolute paths, ".." components and NUL characters,
/// so that nothing outside the root is named. "." components and repeated
/// slashes are dropped.
std::expected<fs::path, UnsafePath> safeJoin(const fs::path& root, std::string_view relative);

}  // namespace quarnel
