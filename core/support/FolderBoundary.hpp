#pragma once
// Quarnel's own writes and removals for a project. Each path is resolved
// beneath the project's real folder by the kernel (openat2 with
// RESOLVE_BENEATH), never as joined text: a folder on the way that is a
// link out of it (a clone's `build -> ~`) refuses the step with a sentence
// naming the link, and nothing outside is written or removed. A link that
// stays inside the folder is followed; a removal never follows a link.
// Reading is not the boundary's business: a source linked from elsewhere
// is the user's choice.

#include "support/Failure.hpp"
#include "support/FolderDescriptor.hpp"
#include "support/Files.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quarnel {

class FolderBoundary {
 public:
  /// The folder as the user named it; a folder opened through a link is
  /// bounded by its real folder all the same.
  explicit FolderBoundary(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  // Every path below is relative to the folder ("/"-separated, no "..")
  // or absolute and inside it as written (through the folder's name or its
  // real path); any other is refused. A missing folder on the way is
  // made where a write needs one.

  /// writeFileAtomically beneath the folder.
  std::expected<void, FileError> writeFile(const std::filesystem::path& path, std::string_view bytes,
                                           std::optional<std::filesystem::perms> mode = std::nullopt) const;
  /// replaceFileIf beneath the folder.
  std::expected<std::optional<FileStamp>, FileError> replaceFileIf(
      const std::filesystem::path& path, std::string_view bytes, const std::function<bool()>& stillCurrent,
      std::optional<std::filesystem::perms> mode = std::nullopt) const;
  /// writeTemporaryAt beneath the folder: the temporary's path, beside
  /// `path`, for `rename` or `exchange` to put in its place.
  std::expected<std::filesystem::path, FileError> writeTemporary(const std::filesystem::path& path,
                                                                 std::string_view bytes) const;
  /// createFileExclusively beneath the folder.
  std::expected<void, FileError> createFile(const std::filesystem::path& path, std::string_view bytes) const;
  /// createNumberedFile beneath the folder.
  std::expected<std::filesystem::path, FileError> createNumberedFile(const std::filesystem::path& inFolder,
                                                                     std::string_view stem,
                                                                     std::string_view extension,
                                                                     std::string_view bytes) const;
  /// Makes the folder at `path` and those missing before it, with `mode`
  /// (less the umask); when `created` is given, the folders made are
  /// appended to it, outermost first, as paths under `folder()`.
  std::expected<void, FileError> createFolders(const std::filesystem::path& path,
                                               std::vector<std::filesystem::path>* created = nullptr,
                                               unsigned mode = 0777) const;
  /// Removes the entry at `path` with everything in it, never following a
  /// link (a link is removed, not what it names); a missing entry is no
  /// error. The folder itself can't be removed this way.
  std::expected<void, FileError> removeAll(const std::filesystem::path& path) const;
  /// Removes beneath the folder at `path` every regular file that has
  /// another name, so that a tool writing it in place can't reach a file
  /// elsewhere through a hard link; never follows a link. Returns how many
  /// it removed; a missing folder has none.
  std::expected<std::size_t, FileError> unlinkSharedFiles(const std::filesystem::path& path) const;
  /// Gives every regular file beneath the folder at `path` that has
  /// another name a copy of its own in its place (its bytes, mode and
  /// times), so that a tool writing it in place reaches no file elsewhere
  /// and the folder loses nothing; never follows a link. Returns how many
  /// it copied; a missing folder has none.
  std::expected<std::size_t, FileError> copySharedFiles(const std::filesystem::path& path) const;
  /// Removes a file, a link or an empty folder; false when nothing was there.
  std::expected<bool, FileError> remove(const std::filesystem::path& path) const;
  /// Renames within the folder, replacing what `to` names as rename(2) does.
  std::expected<void, FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
  /// Swaps two entries within the folder in one step (renameat2's
  /// RENAME_EXCHANGE): both must exist.
  std::expected<void, FileError> exchange(const std::filesystem::path& first, const std::filesystem::path& second) const;
  /// moveWithoutReplacing within the folder.
  std::expected<void, FileError> moveWithoutReplacing(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) const;
  /// Copies the bytes of `from`, which may lie anywhere, to a new or
  /// replaced file at `to` beneath the folder (`mode` as writeFile takes
  /// it), a chunk at a time into a temporary beside it renamed over.
  std::expected<void, FileError> copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                                          std::optional<std::filesystem::perms> mode = std::nullopt) const;
  /// Opens the file at `path` with open(2)'s `flags` (a lock file, a log
  /// appended to), its folders made; a link as its last name is refused.
  std::expected<Descriptor, FileError> openFile(const std::filesystem::path& path, int flags,
                                                unsigned mode = 0666) const;
  /// The folder at `path`, opened beneath this one (made when `create`);
  /// an invalid descriptor when it is missing and not made.
  std::expected<Descriptor, FileError> openFolder(const std::filesystem::path& path, bool create) const;
  /// An entry's folder opened beneath this one (its missing folders made
  /// when `create`) and its name there, for a step the boundary has no
  /// call for (a move into the Trash): the step acts on the descriptor,
  /// never on the path again.
  struct Entry {
    Descriptor folder;
    std::string name;
    std::filesystem::path shown;  ///< the path that errors show
  };
  std::expected<Entry, FileError> entry(const std::filesystem::path& path, bool create) const;
  /// Whether the part of `path` that exists lies beneath the folder as the
  /// kernel resolves it: for a path handed to a tool or a library that
  /// writes there itself.
  std::expected<void, FileError> check(const std::filesystem::path& path) const;

  /// For tests: openat2 answers `error` (EPERM as a seccomp profile
  /// refuses it, ENOSYS as an old kernel lacks it) until given none again.
  static void pretendOpenat2Refusal(std::optional<int> error);

  /// Whether an error is the refusal of a link that leads out of the folder.
  static bool leadsOut(const std::error_code& code);

 private:
  std::expected<std::string, FileError> relativeOf(const std::filesystem::path& path) const;
  std::expected<Descriptor, FileError> openBeneath(const std::string& relative, bool create,
                                                   std::vector<std::filesystem::path>* created = nullptr,
                                                   unsigned mode = 0777) const;
  std::expected<std::size_t, FileError> forSharedFilesBeneath(const std::filesystem::path& path, bool copy) const;
  std::expected<std::vector<std::string>, FileError> rewriteInsideLink(const std::vector<std::string>& parts,
                                                                       std::size_t count) const;

  std::filesystem::path folder_;
  std::filesystem::path realFolder_;
};

}  // namespace quarnel
