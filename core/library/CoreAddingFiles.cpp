/*
 * Reads what sits at project paths and carries an adding plan out on disk. `reader` and `apply`
 * share `existingAt`, so planning and the check before writing judge links, sizes and texts by the
 * same rules. `apply` checks every destination, then creates the missing files one after another,
 * and saves the project file last. `Created` records the files and folders made on the way, so
 * that a failure in between can be taken back.
 */
#include "library/CoreAdding.hpp"

#include "support/Files.hpp"
#include "support/FolderDescriptor.hpp"
#include "support/Utf8.hpp"

#include <cerrno>
#include <cstring>
#include <ranges>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {
namespace {

using Existing = CoreAdding::Existing;
using ApplyFailure = CoreAdding::ApplyFailure;

/// Far above any core file; a larger file at a destination is no copy.
constexpr std::size_t readLimit = 64 << 20;

// "src/lib/uart/a.v" gives "a.v"; a path without a slash is returned whole.
std::string leafOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/// The destination as it stands: missing, its text, or unreadable for a
/// link, a folder, a link or file on the way, an error or non-UTF-8 bytes.
Existing existingAt(const std::filesystem::path& root, const std::string& path) {
  if (!safeJoin(root, path)) return CoreAdding::Unreadable{};
  auto folder = openParentFolder(root, path, false);
  if (!folder) return CoreAdding::Unreadable{};
  // No error but no valid descriptor either means that a folder on the way doesn't exist, so the
  // file is missing too.
  if (!folder->valid()) return std::monostate{};
  const auto leaf = leafOf(path);
  struct stat info {};
  if (::fstatat(folder->get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Existing(std::monostate{}) : Existing(CoreAdding::Unreadable{});
  // The status was taken without following links, so a link fails the regular file test. A file of
  // exactly 67,108,864 bytes still passes.
  if (!S_ISREG(info.st_mode) || std::size_t(info.st_size) > readLimit) return CoreAdding::Unreadable{};
  Descriptor file(::openat(folder->get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return CoreAdding::Unreadable{};
  std::string text;
  char buffer[65536];
  // The file may grow after its size was checked, so the loop has its own bound: it stops at most
  // one buffer past the limit, and the test after it refuses the text.
  while (text.size() <= readLimit) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CoreAdding::Unreadable{};
    if (n == 0) break;
    text.append(buffer, std::size_t(n));
  }
  if (text.size() > readLimit || !Utf8::isValid(text)) return CoreAdding::Unreadable{};
  return text;
}

/// What this call made, taken back when a later step fails.
struct Created {
  std::filesystem::path root;
  std::vector<std::string> files;
  std::vector<std::string> folders;  ///< outermost first

  // Goes on past entries it can't remove and reports nothing, so the caller keeps the error that
  // led here.
  void undo() const {
    for (const auto& file : files | std::views::reverse)
      if (auto folder = openParentFolder(root, file, false); folder && folder->valid())
        ::unlinkat(folder->get(), leafOf(file).c_str(), 0);
    // Innermost folders go first, and after the files, since AT_REMOVEDIR removes only empty
    // folders. One that has gained another entry meanwhile stays.
    for (const auto& made : folders | std::views::reverse)
      if (auto folder = openParentFolder(root, made, false); folder && folder->valid())
        ::unlinkat(folder->get(), leafOf(made).c_str(), AT_REMOVEDIR);
  }
};

/// Creates the file exclusively (never over an entry that appeared since
/// the check, never through a link); errno on failure.
int createExclusively(const std::filesystem::path& root, const std::string& path, std::string_view text,
                      Created& created) {
  auto folder = openParentFolder(root, path, true, &created.folders);
  if (!folder) return folder.error();
  const auto leaf = leafOf(path);
  Descriptor file(
      ::openat(folder->get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return errno;
  // Recorded before the first byte is written, so that a half-written file is undone as well.
  created.files.push_back(path);
  return writeAllBytes(file.get(), text) && ::fsync(file.get()) == 0 ? 0 : errno;
}

}  // namespace

CoreAdding::ExistingText CoreAdding::reader(const std::filesystem::path& projectFolder) {
  // The folder is captured by value, so the returned function may outlive the argument.
  return [projectFolder](const std::string& path) { return existingAt(projectFolder, path); };
}

std::expected<ProjectFile, ApplyFailure> CoreAdding::apply(const Plan& plan, const ProjectFile& project) {
  const auto root = project.file.url.parent_path();
  std::vector<const std::pair<const std::string, std::string>*> toCreate;
  // This loop ends before anything is created, so a refusal from it needs no undo.
  for (const auto& write : plan.writes) {
    if (!safeJoin(root, write.first)) return std::unexpected(ApplyFailure{ApplyFailure::UnsafePath{write.first}});
    const auto now = existingAt(root, write.first);
    // A file that already holds the planned text is neither written again nor recorded, so an undo
    // leaves it in place.
    if (std::holds_alternative<std::monostate>(now)) toCreate.push_back(&write);
    else if (!std::holds_alternative<std::string>(now) || std::get<std::string>(now) != write.second)
      return std::unexpected(ApplyFailure{ApplyFailure::Refused{{Refusal::FileConflict{write.first}}}});
  }
  Created created{root, {}, {}};
  for (const auto* write : toCreate)
    if (const int error = createExclusively(root, write->first, write->second, created); error != 0) {
      created.undo();
      // These errors mean that something got in the way since the check: an entry at the
      // destination, or a link or a plain file where a folder should be. They are reported as a
      // conflict, others as a failed write.
      if (error == EEXIST || error == ELOOP || error == ENOTDIR)
        return std::unexpected(ApplyFailure{ApplyFailure::Refused{{Refusal::FileConflict{write->first}}}});
      return std::unexpected(ApplyFailure{ApplyFailure::Write{write->first, std::strerror(error)}});
    }
  // Saved last, so the project file never lists a core before its files are there.
  auto saved = project.update(plan.project, false);
  if (!saved) {
    created.undo();
    return std::unexpected(ApplyFailure{ApplyFailure::Save{saved.error().message()}});
  }
  return std::move(*saved);
}

}  // namespace quarnel
