/*
 * Turns a path given by a caller into a descriptor of its parent folder beneath one root folder,
 * then acts on the last component by name, so the final step doesn't resolve the whole path again.
 * Paths first go through relativeOf, which is purely about the text of the path; openBeneath then
 * walks the folders one prefix at a time and entry packs up the result. The kernel's openat2 keeps
 * the walk beneath the root, with a walk that refuses links as the fallback. Links that the kernel
 * won't follow but whose real place is inside are replaced by that place in rewriteInsideLink. The
 * removal and shared-file helpers recurse on descriptors and report plain errno values, which the
 * public methods turn into a FileError.
 */
#include "support/FolderBoundary.hpp"

#include "support/FileContainment.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Starts at 1 because a std::error_code with value 0 counts as success.
enum class BoundaryError { leadsOut = 1, outside };

// Gives the two refusals their own error codes, so that leadsOut can tell them from errno values
// with the same number.
class BoundaryCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "quarnel.folder-boundary"; }
  std::string message(int value) const override {
    switch (BoundaryError(value)) {
      case BoundaryError::leadsOut:
        return "It's a link that leads out of the project's folder, so Quarnel writes nothing through it";
      case BoundaryError::outside: break;
    }
    return "It isn't inside the project's folder, so Quarnel writes nothing there";
  }
};

// Error categories are compared by address, so one static instance must serve both the code that
// makes an error and leadsOut, which compares against it.
const BoundaryCategory& boundaryCategory() {
  static const BoundaryCategory category;
  return category;
}

FileError boundaryError(const fs::path& path, BoundaryError error) {
  return FileError{path.string(), std::error_code(int(error), boundaryCategory())};
}

// Empty pieces are dropped, so repeated, leading and trailing slashes don't matter: "a//b/" gives
// "a" and "b", and an empty text gives no parts. "." and ".." are kept as ordinary parts;
// relativeOf is what drops or refuses them.
std::vector<std::string> componentsOf(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) parts.emplace_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The first `count` parts as a path: for "a", "b", "c" and a count of 2 it is "a/b". `count` must
// not exceed the number of parts.
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? "/" : "") + parts[i];
  return text;
}

// Where openat2 is missing (kernels before 5.6) or refused (a container's
// seccomp profile may answer EPERM), the walk refuses every link on the
// way, inside ones too: stricter, never looser. A link met on the way is
// ELOOP whatever the flags, so that the caller names it or follows it from
// its real place.
int openWithoutLinks(int root, const std::string& relative, int flags) {
  const auto parts = componentsOf(relative);
  // A descriptor of its own for the root, since the loop closes `current` after each step and the
  // caller's `root` must stay open.
  int current = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; current >= 0 && i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // The caller's flags apply to the last component only; those before it are opened as folders
    // to step through.
    int next = ::openat(current, parts[i].c_str(), (last ? flags : O_RDONLY | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW);
    int error = errno;
    struct stat info{};
    // A failed open is looked at again without following, so that a link gives ELOOP whichever
    // error the open gave. With O_PATH, O_NOFOLLOW opens the link itself and succeeds, so there
    // the descriptor is checked instead.
    if (next < 0 ? ::fstatat(current, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                 : (flags & O_PATH) != 0 && ::fstat(next, &info) == 0) {
      if (S_ISLNK(info.st_mode)) {
        if (next >= 0) ::close(next);
        next = -1;
        error = ELOOP;
      }
    }
    ::close(current);
    current = next;
    // Restored after the closes, which may change errno; callers choose their next step by it.
    errno = error;
  }
  return current;
}

// The errno value that openat2Call reports in place of making the call; 0 means the real call is
// made. It is shared by the whole process, not kept per FolderBoundary.
std::atomic<int> pretendedRefusal{0};

long openat2Call(int root, const char* relative, open_how& how) {
  if (const int refusal = pretendedRefusal.load()) {
    errno = refusal;
    return -1;
  }
  return ::syscall(SYS_openat2, root, relative, &how, sizeof how);
}

// `relative` opened beneath `root`: the kernel refuses (EXDEV) a path that
// a link or ".." would take out of it.
int openBeneathRoot(int root, const std::string& relative, int flags) {
  // An empty path means the root itself, which openat2 would refuse with ENOENT.
  if (relative.empty()) return ::openat(root, ".", flags);
  open_how how{};
  how.flags = std::uint64_t(flags);
  // RESOLVE_BENEATH also refuses every absolute link, even one whose target lies inside the root.
  // That is why EXDEV isn't final for openBeneath and check: they ask rewriteInsideLink first.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // The kernel may answer EAGAIN when a rename or mount elsewhere races with the lookup, and a
  // retry usually succeeds. After 16 tries the caller gets EAGAIN as the error.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const long fd = openat2Call(root, relative.c_str(), how);
    if (fd >= 0) return int(fd);
    if (errno != EAGAIN) break;
  }
  if (errno == ENOSYS || errno == EPERM) return openWithoutLinks(root, relative, flags);
  return -1;
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

// realFolder_ is computed from the member, since the parameter has been moved from by then;
// folder_ must therefore be declared before it. Both are kept because an absolute path may name
// the folder by the spelling given here or by its real place.
FolderBoundary::FolderBoundary(fs::path folder)
    : folder_(std::move(folder)), realFolder_(canonicalPath(folder_)) {}

// An absent value switches the real call back on. ENOSYS or EPERM leads openBeneathRoot to the
// walk without links; another value reaches its caller as a failed open.
void FolderBoundary::pretendOpenat2Refusal(std::optional<int> error) { pretendedRefusal = error.value_or(0); }

bool FolderBoundary::leadsOut(const std::error_code& code) {
  return code.category() == boundaryCategory() && BoundaryError(code.value()) == BoundaryError::leadsOut;
}

// Gives the path below the folder with "/" between components, without "." or empty ones; the
// folder itself gives an empty string. An absolute path is normalised first, so with the folder
// "/p" the path "/p/a/../b" gives "b", while the relative "a/../b" is refused: a ".." after a link
// could mean another place than the text suggests.
std::expected<std::string, FileError> FolderBoundary::relativeOf(const fs::path& path) const {
  fs::path relative;
  if (path.is_absolute()) {
    const auto normal = path.lexically_normal();
    auto inside = relativeInside(normal, folder_.lexically_normal());
    if (!inside) inside = relativeInside(normal, fs::path(realFolder_));
    if (!inside) return std::unexpected(boundaryError(path, BoundaryError::outside));
    relative = *inside;
  } else {
    relative = path;
  }
  std::string clean;
  for (const auto& part : relative) {
    const auto text = part.string();
    if (text == "..") return std::unexpected(boundaryError(folder_ / path, BoundaryError::outside));
    if (text.empty() || text == "." || text == "/") continue;
    clean += (clean.empty() ? "" : "/") + text;
  }
  return clean;
}

// Opens the folder at `relative`, which must come from relativeOf; an empty one gives the folder
// itself. For "a/b/c" it opens "a", "a/b" and "a/b/c", each from the root, and keeps the last one
// opened as the parent for the next mkdirat. Without `create` a missing folder is no error but an
// invalid Descriptor, so callers must test valid().
std::expected<Descriptor, FileError> FolderBoundary::openBeneath(const std::string& relative, bool create,
                                                                 std::vector<fs::path>* created, unsigned mode) const {
  Descriptor root(::open(folder_.c_str(), folderFlags));
  if (!root.valid()) return std::unexpected(fileError(folder_, errno));
  auto parts = componentsOf(relative);
  Descriptor current(::openat(root.get(), ".", folderFlags));
  // A link that leads elsewhere inside by an absolute path is followed by
  // rewriting the path from its real place; each rewrite takes one link
  // away, so a bound on them ends a loop.
  for (std::size_t i = 0, rewrites = 0; i < parts.size();) {
    const auto prefix = joined(parts, i + 1);
    int fd = openBeneathRoot(root.get(), prefix, folderFlags);
    if (fd < 0 && errno == ENOENT && create) {
      // EEXIST is let through, because another program may have made the folder since the open;
      // the reopen below decides. Only folders made by this call go into `created`. A link to
      // nothing also gives EEXIST, and the reopen then fails with ENOENT, which is returned.
      if (::mkdirat(current.get(), parts[i].c_str(), mode_t(mode)) == 0) {
        if (created) created->push_back(folder_ / prefix);
      } else if (errno != EEXIST) {
        return std::unexpected(fileError(folder_ / prefix, errno));
      }
      fd = openBeneathRoot(root.get(), prefix, folderFlags);
    }
    if (fd < 0 && errno == ENOENT && !create) return Descriptor();
    if (fd < 0 && (errno == EXDEV || errno == ELOOP)) {
      auto rewritten = rewriteInsideLink(parts, i + 1);
      if (!rewritten) return std::unexpected(rewritten.error());
      if (++rewrites > 40) return std::unexpected(fileError(folder_ / prefix, ELOOP));
      parts = std::move(*rewritten);
      // The rewritten path may differ from its first component on, so the walk starts again and
      // `current` must go back to the root; otherwise the next mkdirat would work in a folder of
      // the old path.
      i = 0;
      current = Descriptor(::openat(root.get(), ".", folderFlags));
      continue;
    }
    if (fd < 0) return std::unexpected(fileError(folder_ / prefix, errno));
    current = Descriptor(fd);
    ++i;
  }
  return current;
}

// Takes the first link among the first `count` parts and puts its real place in front of the parts
// after it. With "a/link/x", where "link" leads to "real" in the folder, the result is "real/x".
// Nothing is opened here: the lookup by path only proposes a new path, which the caller opens
// beneath the root again.
std::expected<std::vector<std::string>, FileError> FolderBoundary::rewriteInsideLink(
    const std::vector<std::string>& parts, std::size_t count) const {
  // The first link on the way that the kernel wouldn't follow beneath the
  // folder: one that leads out is refused by name, one whose real place
  // is inside gives the path from there.
  fs::path walked = folder_;
  for (std::size_t i = 0; i < count; ++i) {
    walked /= parts[i];
    struct stat info{};
    if (::lstat(walked.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    // Both sides must be canonical: comparing with folder_ would call a link outside when the
    // folder itself is reached through a link.
    const auto inside = relativeInside(fs::path(canonicalPath(walked)), fs::path(realFolder_));
    if (!inside) return std::unexpected(boundaryError(walked, BoundaryError::leadsOut));
    // "." means the link leads to the folder itself, so it adds no components.
    auto rewritten = componentsOf(inside->generic_string() == "." ? "" : inside->generic_string());
    rewritten.insert(rewritten.end(), parts.begin() + std::ptrdiff_t(i) + 1, parts.end());
    return rewritten;
  }
  // No link was found, for example because it was changed since the open failed. The path is
  // refused all the same, since the kernel wouldn't open it.
  return std::unexpected(boundaryError(folder_ / joined(parts, count), BoundaryError::leadsOut));
}

// Splits "a/b/c.txt" into an open descriptor of "a/b" and the name "c.txt". The last component is
// neither opened nor checked, so each caller decides what a link there means. `create` makes
// missing parents, never the entry itself. The Entry owns the descriptor and must outlive each use
// of its number.
std::expected<FolderBoundary::Entry, FileError> FolderBoundary::entry(const fs::path& path, bool create) const {
  auto relative = relativeOf(path);
  if (!relative) return std::unexpected(relative.error());
  if (relative->empty()) return std::unexpected(fileError(folder_, EISDIR));
  const auto slash = relative->rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : relative->substr(0, slash);
  std::string name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
  auto opened = openBeneath(folder, create);
  if (!opened) return std::unexpected(opened.error());
  const fs::path shown = folder_ / *relative;
  // openBeneath reports a missing parent without an error; here it becomes ENOENT, which remove
  // and removeAll recognise as nothing to remove.
  if (!opened->valid()) return std::unexpected(fileError(shown, ENOENT));
  return Entry{std::move(*opened), std::move(name), shown};
}

std::expected<void, FileError> FolderBoundary::writeFile(const fs::path& path, std::string_view bytes,
                                                         std::optional<fs::perms> mode) const {
  // An empty `stillCurrent` sets no condition, and the stamp of the written file is dropped.
  auto done = replaceFileIf(path, bytes, {}, mode);
  if (!done) return std::unexpected(done.error());
  return {};
}

// Missing parent folders are made before `stillCurrent` is asked, so they stay even when the
// answer is no and nothing is replaced.
std::expected<std::optional<FileStamp>, FileError> FolderBoundary::replaceFileIf(
    const fs::path& path, std::string_view bytes, const std::function<bool()>& stillCurrent,
    std::optional<fs::perms> mode) const {
  auto parent = entry(path, true);
  if (!parent) return std::unexpected(parent.error());
  return replaceFileAt({parent->folder.get(), parent->name, parent->shown}, bytes, stillCurrent, mode);
}

// The temporary is left in the entry's own folder, so a later rename stays on one file system. The
// caller has to move or remove it.
std::expected<fs::path, FileError> FolderBoundary::writeTemporary(const fs::path& path, std::string_view bytes) const {
  auto parent = entry(path, true);
  if (!parent) return std::unexpected(parent.error());
  auto name = writeTemporaryAt({parent->folder.get(), parent->name, parent->shown}, bytes);
  if (!name) return std::unexpected(name.error());
  return parent->shown.parent_path() / *name;
}

std::expected<void, FileError> FolderBoundary::createFile(const fs::path& path, std::string_view bytes) const {
  auto parent = entry(path, true);
  if (!parent) return std::unexpected(parent.error());
  return createFileAt({parent->folder.get(), parent->name, parent->shown}, bytes);
}

std::expected<fs::path, FileError> FolderBoundary::createNumberedFile(const fs::path& inFolder, std::string_view stem,
                                                                      std::string_view extension,
                                                                      std::string_view bytes) const {
  auto relative = relativeOf(inFolder);
  if (!relative) return std::unexpected(relative.error());
  auto opened = openBeneath(*relative, true);
  if (!opened) return std::unexpected(opened.error());
  // `inFolder` is passed as the caller gave it, so a relative path stays relative in what is
  // shown, unlike in the methods that go through entry.
  return createNumberedFileAt(opened->get(), inFolder, stem, extension, bytes);
}

// Folders made before a failure are kept and are already listed in `created`, so a caller can undo
// them. For the folder itself nothing is made and the call succeeds.
std::expected<void, FileError> FolderBoundary::createFolders(const fs::path& path, std::vector<fs::path>* created,
                                                             unsigned mode) const {
  auto relative = relativeOf(path);
  if (!relative) return std::unexpected(relative.error());
  auto opened = openBeneath(*relative, true, created, mode);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

namespace {

// The names are read first: removing while listing may skip entries.
std::expected<std::vector<std::string>, int> entryNames(int folder) {
  std::vector<std::string> names;
  // closedir closes the duplicate, so the caller's descriptor stays open. The two share one read
  // position, so the names can be read once from a freshly opened folder; a second listing would
  // start at the end.
  DIR* listing = ::fdopendir(::dup(folder));
  if (!listing) return std::unexpected(errno);
  while (const dirent* entry = ::readdir(listing))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// Removes an entry and, for a folder, first all it holds, going down by descriptor. A link is
// removed as an entry and its target is left alone. An entry already gone when looked at or
// unlinked counts as removed. The first failure stops the work, and what was removed until then
// stays removed.
std::expected<void, int> removeEntry(int folder, const char* name) {
  struct stat info{};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? std::expected<void, int>{} : std::unexpected(errno);
  if (S_ISDIR(info.st_mode)) {
    Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.valid()) return std::unexpected(errno);
    auto names = entryNames(inner.get());
    if (!names) return std::unexpected(names.error());
    for (const auto& inside : *names)
      if (auto removed = removeEntry(inner.get(), inside.c_str()); !removed) return removed;
    if (::unlinkat(folder, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return std::unexpected(errno);
    return {};
  }
  if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

// Acts on every regular file beneath `folder` that has another name,
// following no link; how many it acted on.
using SharedFileStep = std::expected<void, int> (*)(int folder, const std::string& name, const fs::path& shown);

// The link count is read afresh for each name, so earlier steps count. If a file's only two names
// both lie beneath `folder`, the step acts on the first; the second then has one link and is left,
// and the count is 1. With a third name elsewhere, both are acted on and the count is 2. The names
// are listed before any step runs, so the temporaries of copyShared aren't visited.
std::expected<std::size_t, int> forSharedFiles(int folder, const fs::path& shown, SharedFileStep step) {
  auto names = entryNames(folder);
  if (!names) return std::unexpected(names.error());
  std::size_t count = 0;
  for (const auto& name : *names) {
    struct stat info{};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_nlink > 1) {
      if (auto done = step(folder, name, shown / name); !done) return std::unexpected(done.error());
      ++count;
    } else if (S_ISDIR(info.st_mode)) {
      Descriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner.valid()) return std::unexpected(errno);
      auto inside = forSharedFiles(inner.get(), shown / name, step);
      if (!inside) return inside;
      count += *inside;
    }
  }
  return count;
}

// Removes this name only; the content lives on under the file's other names. The unused path is
// there to match SharedFileStep.
std::expected<void, int> unlinkShared(int folder, const std::string& name, const fs::path&) {
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

// Copies from the current position of `from` to its end. On false, errno holds the reason, which
// copyShared reads.
bool copyBytes(int from, int to) {
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(1) << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that this pair of files can't be copied in the kernel, not that the copy
    // failed. Both file positions have moved past what was copied, so the loop below goes on from
    // there.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  // A file system that copies no range: byte by byte from where it stopped.
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t read = ::read(from, buffer.data(), buffer.size());
    if (read == 0) return true;
    if (read < 0 && errno == EINTR) continue;
    if (read < 0 || !writeAllBytes(to, std::string_view(buffer.data(), std::size_t(read)))) return false;
  }
}

// The file's bytes, mode and times in a new file put in its place: its
// other names keep the old one.
std::expected<void, int> copyShared(int folder, const std::string& name, const fs::path& shown) {
  // The entry may have changed since forSharedFiles looked at it: O_NOFOLLOW refuses a link and
  // O_NONBLOCK keeps a FIFO from holding the open. The check on the open file below then skips
  // what is no longer a shared regular file.
  Descriptor source(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source.valid()) return errno == ENOENT ? std::expected<void, int>{} : std::unexpected(errno);
  struct stat info{};
  if (::fstat(source.get(), &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode) || info.st_nlink < 2) return {};
  auto temporary = writeTemporaryAt({folder, name, shown}, "");
  if (!temporary) return std::unexpected(temporary.error().code.value());
  // Writable by its owner while the bytes go in, whatever mode it ends with.
  Descriptor target(::fchmodat(folder, temporary->c_str(), 0600, 0) == 0
                        ? ::openat(folder, temporary->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)
                        : -1);
  const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
  // The order matters. The mode is set after the open, so that even a read-only mode such as 0444
  // doesn't stop the writing, and the times come after the bytes, since each write would set a new
  // modification time.
  const bool copied = target.valid() && copyBytes(source.get(), target.get()) &&
                      ::fchmod(target.get(), info.st_mode & 07777) == 0 && ::fsync(target.get()) == 0 &&
                      ::futimens(target.get(), times.data()) == 0;
  // Only root can give the copy the file's owner; anyone else owns it already.
  [[maybe_unused]] const int owned = copied ? ::fchown(target.get(), info.st_uid, info.st_gid) : 0;
  // Until the rename the name still stands for the shared file, so a failure leaves it untouched
  // and only the temporary has to go. errno is saved first because unlinkat may change it.
  if (!copied || ::renameat(folder, temporary->c_str(), folder, name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder, temporary->c_str(), 0);
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

std::expected<std::size_t, FileError> FolderBoundary::unlinkSharedFiles(const fs::path& path) const {
  return forSharedFilesBeneath(path, false);
}

std::expected<std::size_t, FileError> FolderBoundary::copySharedFiles(const fs::path& path) const {
  return forSharedFilesBeneath(path, true);
}

// A missing folder holds no shared files and gives 0. The steps report only an error number, so a
// failure deep inside is shown under the folder asked for. Steps done before the failure aren't
// undone.
std::expected<std::size_t, FileError> FolderBoundary::forSharedFilesBeneath(const fs::path& path, bool copy) const {
  auto relative = relativeOf(path);
  if (!relative) return std::unexpected(relative.error());
  auto opened = openBeneath(*relative, false);
  if (!opened) return std::unexpected(opened.error());
  if (!opened->valid()) return 0;
  auto done = forSharedFiles(opened->get(), folder_ / *relative, copy ? copyShared : unlinkShared);
  if (!done) return std::unexpected(fileError(folder_ / *relative, done.error()));
  return *done;
}

std::expected<void, FileError> FolderBoundary::removeAll(const fs::path& path) const {
  auto relative = relativeOf(path);
  if (!relative) return std::unexpected(relative.error());
  // The folder itself is never removed. This comes before entry, which would report the same case
  // as EISDIR.
  if (relative->empty()) return std::unexpected(fileError(folder_, EBUSY));
  auto parent = entry(path, false);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(parent.error());
  }
  if (auto removed = removeEntry(parent->folder.get(), parent->name.c_str()); !removed)
    return std::unexpected(fileError(parent->shown, removed.error()));
  return {};
}

// True when this call removed something, false when there was nothing at the path. A link is
// removed itself, not its target. A folder must be empty, otherwise the kernel's error is
// returned.
std::expected<bool, FileError> FolderBoundary::remove(const fs::path& path) const {
  auto parent = entry(path, false);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return false;
    return std::unexpected(parent.error());
  }
  struct stat info{};
  if (::fstatat(parent->folder.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(fileError(parent->shown, errno));
  }
  // unlinkat removes a folder only with AT_REMOVEDIR and anything else only without it, so the
  // type has to be known first.
  const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
  if (::unlinkat(parent->folder.get(), parent->name.c_str(), flags) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(fileError(parent->shown, errno));
  }
  return true;
}

// Replaces an existing file at `to`, as rename does. Only the parent of `from` is checked before
// the folders for `to` are made, so those may remain when the source turns out to be missing.
// Errors are shown under the target's path.
std::expected<void, FileError> FolderBoundary::rename(const fs::path& from, const fs::path& to) const {
  auto source = entry(from, false);
  if (!source) return std::unexpected(source.error());
  auto target = entry(to, true);
  if (!target) return std::unexpected(target.error());
  if (::renameat(source->folder.get(), source->name.c_str(), target->folder.get(), target->name.c_str()) != 0)
    return std::unexpected(fileError(target->shown, errno));
  return {};
}

// Swaps the two entries in one step, so neither name is missing at any moment. Both must exist, so
// no parent folders are made.
std::expected<void, FileError> FolderBoundary::exchange(const fs::path& first, const fs::path& second) const {
  auto one = entry(first, false);
  if (!one) return std::unexpected(one.error());
  auto other = entry(second, false);
  if (!other) return std::unexpected(other.error());
  if (::renameat2(one->folder.get(), one->name.c_str(), other->folder.get(), other->name.c_str(), RENAME_EXCHANGE) != 0)
    return std::unexpected(fileError(other->shown, errno));
  return {};
}

// RENAME_NOREPLACE leaves the check and the move to the kernel as one step; a separate look
// beforehand could miss an entry made in between.
std::expected<void, FileError> FolderBoundary::moveWithoutReplacing(const fs::path& from, const fs::path& to) const {
  auto source = entry(from, false);
  if (!source) return std::unexpected(source.error());
  auto target = entry(to, true);
  if (!target) return std::unexpected(target.error());
  if (::renameat2(source->folder.get(), source->name.c_str(), target->folder.get(), target->name.c_str(),
                  RENAME_NOREPLACE) != 0)
    return std::unexpected(fileError(target->shown, errno));
  return {};
}

// Only `to` is bound to the folder; `from` may lie anywhere and its links are followed. The source
// is opened first, so a missing or unsuitable one fails before any folder is made.
std::expected<void, FileError> FolderBoundary::copyFile(const fs::path& from, const fs::path& to,
                                                        std::optional<fs::perms> mode) const {
  auto source = openRegularFile(from);
  if (!source) return std::unexpected(source.error());
  auto parent = entry(to, true);
  if (!parent) return std::unexpected(parent.error());
  return replaceFileFromAt({parent->folder.get(), parent->name, parent->shown}, source->get(), mode);
}

// A link as the last component is refused with ELOOP, even one that stays inside, while links
// among the parents follow the rules of openBeneath. Missing parents are made only when the flags
// hold O_CREAT.
std::expected<Descriptor, FileError> FolderBoundary::openFile(const fs::path& path, int flags, unsigned mode) const {
  auto parent = entry(path, (flags & O_CREAT) != 0);
  if (!parent) return std::unexpected(parent.error());
  Descriptor file(::openat(parent->folder.get(), parent->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
  if (!file.valid()) return std::unexpected(fileError(parent->shown, errno));
  return file;
}

// When the folder is missing and `create` is false, the result holds an invalid Descriptor and no
// error.
std::expected<Descriptor, FileError> FolderBoundary::openFolder(const fs::path& path, bool create) const {
  auto relative = relativeOf(path);
  if (!relative) return std::unexpected(relative.error());
  return openBeneath(*relative, create);
}

// Makes and changes nothing. Unlike entry it also follows the last component, so a link there that
// leads out is refused too. The answer holds for the moment of the call, and the methods that
// write resolve the path again themselves.
std::expected<void, FileError> FolderBoundary::check(const fs::path& path) const {
  auto relative = relativeOf(path);
  if (!relative) return std::unexpected(relative.error());
  auto parts = componentsOf(*relative);
  Descriptor root(::open(folder_.c_str(), folderFlags));
  if (!root.valid()) return std::unexpected(fileError(folder_, errno));
  // Each prefix in turn, the entry itself last: a link anywhere on the way
  // that leads out is refused by name; the part that doesn't exist yet
  // can't lead anywhere.
  for (std::size_t count = 1, rewrites = 0; count <= parts.size();) {
    const auto prefix = joined(parts, count);
    // O_PATH fits an entry of any kind: it needs no read permission on the entry and doesn't wait
    // on a FIFO or act on a device.
    Descriptor found(openBeneathRoot(root.get(), prefix, O_PATH | O_CLOEXEC));
    if (found.valid()) {
      ++count;
      continue;
    }
    if (errno == ENOENT || errno == ENOTDIR) return {};
    if (errno != EXDEV && errno != ELOOP) return std::unexpected(fileError(folder_ / prefix, errno));
    auto rewritten = rewriteInsideLink(parts, count);
    if (!rewritten) return std::unexpected(rewritten.error());
    if (++rewrites > 40) return std::unexpected(fileError(folder_ / prefix, ELOOP));
    parts = std::move(*rewritten);
    count = 1;
  }
  return {};
}

}  // namespace quarnel
