#include "support/Files.hpp"

#include "support/QuotedName.hpp"
#include "support/StaleTemporaries.hpp"
#include "support/Uuid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <variant>

namespace quarnel {

FileError fileError(const fs::path& path, int error) {
  return FileError{path.string(), std::error_code(error, std::generic_category())};
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// ".<name>.tmp-XXXXXX" beside the file, opened exclusively with `mode`
// less the umask; the errno when no name could be made.
std::expected<std::pair<int, std::string>, int> createTemporaryBeside(int folder, const std::string& name,
                                                                     mode_t mode) {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static_assert(temporarySuffixLength <= sizeof(Uuid::bytes));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto random = Uuid::random();
    std::string suffix;
    for (std::size_t i = 0; i < temporarySuffixLength; ++i) suffix += letters[random.bytes[i] % letters.size()];
    std::string temporary = "." + name + std::string(temporaryMark) + suffix;
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, std::move(temporary)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// A write killed midway leaves its temporary beside the file: the first
// write of this process into a folder takes away the stale ones there, so
// that wherever files are written (sources, build records, lint's
// configuration) none stays for good, at one listing per folder.
void sweepOnce(int folder, const fs::path& name) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    const std::lock_guard lock(mutex);
    if (!swept.insert(name.lexically_normal().string()).second) return;
  }
  removeStaleTemporaries(folder);
}

// The folder holding `path`, opened as the path names it (links followed),
// and the entry's name in it.
std::expected<std::pair<Descriptor, FolderEntry>, FileError> entryOf(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) return std::unexpected(fileError(path, errno));
  FolderEntry entry{opened.get(), path.filename().string(), path};
  return std::pair{std::move(opened), std::move(entry)};
}

FileStamp stampOf(const struct stat& info) {
  return FileStamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, std::uint64_t(info.st_ino),
                   std::uint64_t(info.st_dev)};
}

}  // namespace

namespace {

// The kinds of entry that are no regular file, told apart so that the
// refusal says what was named.
enum class EntryKind { namedPipe = 1, socket, characterDevice, blockDevice, other };

class EntryKindCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "quarnel.entry-kind"; }
  std::string message(int value) const override {
    switch (EntryKind(value)) {
      case EntryKind::namedPipe: return "It's a named pipe (FIFO), not a regular file";
      case EntryKind::socket: return "It's a socket, not a regular file";
      case EntryKind::characterDevice: return "It's a character device, not a regular file";
      case EntryKind::blockDevice: return "It's a block device, not a regular file";
      case EntryKind::other: break;
    }
    return "It isn't a regular file";
  }
};

const EntryKindCategory& entryKindCategory() {
  static const EntryKindCategory category;
  return category;
}

EntryKind entryKind(mode_t mode) {
  if (S_ISFIFO(mode)) return EntryKind::namedPipe;
  if (S_ISSOCK(mode)) return EntryKind::socket;
  if (S_ISCHR(mode)) return EntryKind::characterDevice;
  if (S_ISBLK(mode)) return EntryKind::blockDevice;
  return EntryKind::other;
}

// A folder as EISDIR, anything else that is no regular file as its kind.
std::optional<FileError> unlessRegular(const fs::path& path, mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return fileError(path, EISDIR);
  return FileError{path.string(), std::error_code(int(entryKind(mode)), entryKindCategory())};
}

}  // namespace

std::optional<FileStamp> fileStamp(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return stampOf(info);
}

namespace {

struct WrittenTemporary {
  std::string name;
  struct stat written{};
};

// What a temporary is filled with: bytes in memory, or those of an open file.
using Filling = std::variant<std::string_view, int>;

bool fill(int fd, const Filling& filling) {
  if (const auto* bytes = std::get_if<std::string_view>(&filling)) return writeAll(fd, *bytes);
  return copyBytes(std::get<int>(filling), fd).has_value();
}

std::expected<WrittenTemporary, FileError> temporaryWith(const FolderEntry& entry, const Filling& bytes,
                                                         std::optional<fs::perms> mode) {
  const auto& path = entry.shown;
  std::optional<mode_t> finalMode;
  struct stat existing{};
  // A rename puts a regular file in place of whatever the path names: a
  // device (once /dev/null, written to as root) or a FIFO stays as it is.
  if (::fstatat(entry.folder, entry.name.c_str(), &existing, 0) == 0) {
    if (auto refused = unlessRegular(path, existing.st_mode)) return std::unexpected(*refused);
    finalMode = existing.st_mode & 07777;
  }
  if (mode) {
    struct stat own{};
    const bool linked =
        finalMode && ::fstatat(entry.folder, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    // A file with a mode of its own is never more open than it: not after a
    // file that was, nor after a link, whose target's mode isn't its own.
    finalMode = static_cast<mode_t>(*mode) & (finalMode && !linked ? *finalMode : 07777);
  }
  // Without a mode of its own the file is created 0666, so the kernel
  // applies the umask: reading it would change it for the whole process
  // for a moment. With one, it is private until fchmod gives it the mode,
  // before any byte is written.
  const auto created = createTemporaryBeside(entry.folder, entry.name, finalMode ? 0600 : 0666);
  if (!created) return std::unexpected(fileError(path, created.error()));
  WrittenTemporary temporary{created->second};
  const int fd = created->first;
  const bool ok = (!finalMode || ::fchmod(fd, *finalMode) == 0) && fill(fd, bytes) && ::fsync(fd) == 0 &&
                  ::fstat(fd, &temporary.written) == 0;
  const int error = errno;
  ::close(fd);
  if (!ok) {
    ::unlinkat(entry.folder, temporary.name.c_str(), 0);
    return std::unexpected(fileError(path, error));
  }
  return temporary;
}

}  // namespace

std::expected<std::string, FileError> writeTemporaryAt(const FolderEntry& entry, std::string_view bytes,
                                                       std::optional<fs::perms> mode) {
  auto temporary = temporaryWith(entry, bytes, mode);
  if (!temporary) return std::unexpected(temporary.error());
  return std::move(temporary->name);
}

namespace {

std::expected<std::optional<FileStamp>, FileError> replaceWith(const FolderEntry& entry, const Filling& bytes,
                                                               const std::function<bool()>& stillCurrent,
                                                               std::optional<fs::perms> mode) {
  auto temporary = temporaryWith(entry, bytes, mode);
  if (!temporary) return std::unexpected(temporary.error());
  const char* name = temporary->name.c_str();
  if (stillCurrent && !stillCurrent()) {
    ::unlinkat(entry.folder, name, 0);
    return std::optional<FileStamp>{};
  }
  if (::renameat(entry.folder, name, entry.folder, entry.name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(entry.folder, name, 0);
    return std::unexpected(fileError(entry.shown, error));
  }
  sweepOnce(entry.folder, entry.shown.has_parent_path() ? entry.shown.parent_path() : fs::path("."));
  return std::optional<FileStamp>{stampOf(temporary->written)};
}

}  // namespace

std::expected<std::optional<FileStamp>, FileError> replaceFileAt(const FolderEntry& entry, std::string_view bytes,
                                                                 const std::function<bool()>& stillCurrent,
                                                                 std::optional<fs::perms> mode) {
  return replaceWith(entry, bytes, stillCurrent, mode);
}

std::expected<void, FileError> replaceFileFromAt(const FolderEntry& entry, int source, std::optional<fs::perms> mode) {
  auto done = replaceWith(entry, source, {}, mode);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<std::int64_t, int> copyBytes(int from, int to) {
  // A chunk at a time: a run's output may be larger than the memory at hand.
  constexpr std::size_t chunk = 1 << 20;
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
  std::int64_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(from, buffer.get(), chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return copied;
    if (!writeAll(to, std::string_view(buffer.get(), std::size_t(n)))) return std::unexpected(errno);
    copied += n;
  }
}

namespace {

// The bytes of [at, end) of `from` at the same place in `to`: by the kernel
// (no copy through this process) where both file systems let it.
std::expected<void, int> copyRange(int from, int to, off_t at, off_t end) {
  off_t in = at, out = at;
  bool byKernel = true;
  while (in < end) {
    if (byKernel) {
      const ssize_t n = ::copy_file_range(from, &in, to, &out, std::size_t(end - in), 0);
      if (n > 0) continue;
      if (n == 0) return std::unexpected(EIO);  // shorter than it said
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return std::unexpected(errno);
      byKernel = false;
    }
    constexpr std::size_t chunk = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    while (in < end) {
      const ssize_t n = ::pread(from, buffer.get(), std::min<std::size_t>(chunk, std::size_t(end - in)), in);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::unexpected(n < 0 ? errno : EIO);
      for (ssize_t done = 0; done < n;) {
        const ssize_t written = ::pwrite(to, buffer.get() + done, std::size_t(n - done), out + done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(errno);
        done += written;
      }
      in += n, out += n;
    }
  }
  return {};
}

}  // namespace

std::expected<void, int> copyWholeFile(int from, int to) {
  struct stat status {};
  if (::fstat(from, &status) != 0) return std::unexpected(errno);
  const off_t size = status.st_size;
  // A file whose blocks hold all its bytes has no hole to look for.
  if (std::int64_t(status.st_blocks) * 512 >= std::int64_t(size)) return copyRange(from, to, 0, size);
  for (off_t at = 0; at < size;) {
    const off_t data = ::lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    if (data < 0) return std::unexpected(errno);
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) return std::unexpected(errno);
    hole = std::min(hole, size);
    if (auto copied = copyRange(from, to, data, hole); !copied) return copied;
    at = hole;
  }
  // The size, a hole at the end included.
  if (::ftruncate(to, size) != 0) return std::unexpected(errno);
  return {};
}

std::expected<std::optional<FileStamp>, FileError> replaceFileIf(const fs::path& path, std::string_view bytes,
                                                                 const std::function<bool()>& stillCurrent,
                                                                 std::optional<fs::perms> mode) {
  auto opened = entryOf(path);
  if (!opened) return std::unexpected(opened.error());
  return replaceFileAt(opened->second, bytes, stillCurrent, mode);
}

std::expected<void, FileError> writeFileAtomically(const fs::path& path, std::string_view bytes,
                                                   std::optional<fs::perms> mode) {
  auto done = replaceFileIf(path, bytes, {}, mode);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, FileError> createFileAt(const FolderEntry& entry, std::string_view bytes) {
  const int fd = ::openat(entry.folder, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(fileError(entry.shown, errno));
  const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!ok) {
    ::unlinkat(entry.folder, entry.name.c_str(), 0);
    return std::unexpected(fileError(entry.shown, error));
  }
  return {};
}

std::expected<void, FileError> createFileExclusively(const fs::path& path, std::string_view bytes) {
  auto opened = entryOf(path);
  if (!opened) return std::unexpected(opened.error());
  return createFileAt(opened->second, bytes);
}

std::expected<void, FileError> moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  // rename(2) would replace an empty folder or any file at `to`.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return std::unexpected(fileError(to, errno));
  return {};
}


std::expected<Descriptor, FileError> openRegularFile(const fs::path& path, struct stat* status, FinalLink link) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link == FinalLink::refuse ? O_NOFOLLOW : 0);
  Descriptor fd(::open(path.c_str(), flags));
  if (!fd.valid()) return std::unexpected(fileError(path, errno));
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(fileError(path, errno));
  if (auto refused = unlessRegular(path, info.st_mode)) return std::unexpected(*refused);
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return std::unexpected(fileError(path, errno));
  if (status) *status = info;
  return fd;
}

bool isNotRegularFile(const std::error_code& code) { return code.category() == entryKindCategory(); }

std::expected<std::string, std::variant<FileError, ReadLimitExceeded>> readFileLimited(
    const fs::path& path, std::int64_t limit) {
  struct stat info{};
  auto fd = openRegularFile(path, &info);
  if (!fd) return std::unexpected(fd.error());
  if (info.st_size > limit) return std::unexpected(ReadLimitExceeded{info.st_size});
  // The announced size is read straight into the string, with spare room
  // that parsers reading ahead in blocks may read in place.
  std::string bytes;
  const auto announced = std::size_t(info.st_size);
  std::optional<FileError> failure;
  bytes.resize_and_overwrite(announced + readPadding, [&](char* data, std::size_t) {
    std::size_t filled = 0;
    while (filled < announced) {
      const ssize_t n = ::read(fd->get(), data + filled, announced - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = fileError(path, errno);
      if (n <= 0) break;
      filled += std::size_t(n);
    }
    std::fill(data + filled, data + announced + readPadding, '\0');
    return filled;
  });
  if (failure) return std::unexpected(*failure);
  // A file that grew while it was read is read on; the limit still holds.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fileError(path, errno));
    }
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
    if (std::int64_t(bytes.size()) > limit) return std::unexpected(ReadLimitExceeded{std::int64_t(bytes.size())});
  }
  return bytes;
}

std::expected<std::string, FileError> readFile(const fs::path& path) {
  auto result = readFileLimited(path, std::numeric_limits<std::int64_t>::max());
  if (!result) return std::unexpected(std::get<FileError>(result.error()));
  return std::move(*result);
}

std::string UnsafePath::message() const {
  switch (reason) {
    case Reason::empty: return "The path is empty.";
    case Reason::absolute: return fmt::format("\u201c{}\u201d must be relative to its folder.", shownPath(path));
    case Reason::leavesRoot: return fmt::format("\u201c{}\u201d must stay inside its folder (no \u201c..\u201d).", shownPath(path));
    case Reason::invalidCharacter: return fmt::format("\u201c{}\u201d holds a character that no path may hold.", shownPath(path));
  }
  return {};
}

std::expected<fs::path, UnsafePath> safeJoin(const fs::path& root, std::string_view relative) {
  const auto refuse = [&](UnsafePath::Reason reason) {
    return std::unexpected(UnsafePath{std::string(relative), reason});
  };
  if (relative.empty()) return refuse(UnsafePath::Reason::empty);
  if (relative.front() == '/') return refuse(UnsafePath::Reason::absolute);
  if (relative.find('\0') != std::string_view::npos) return refuse(UnsafePath::Reason::invalidCharacter);
  // The clean relative text is appended in one step: appending component by
  // component re-parses the growing path each time.
  std::string clean;
  clean.reserve(relative.size());
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == "..") return refuse(UnsafePath::Reason::leavesRoot);
    if (!part.empty() && part != ".") {
      if (!clean.empty()) clean += '/';
      clean += part;
    }
    start = end + 1;
  }
  if (clean.empty()) return refuse(UnsafePath::Reason::empty);
  return root / clean;
}

namespace {

// weakly_canonical gives up on the whole path at a loop of links (or a
// folder it may not search); the part before that still resolves, so that
// one place reached through different links gives one text.
fs::path resolvedUpToFailure(const fs::path& absolute) {
  fs::path resolved = absolute.root_path();
  const fs::path relative = absolute.relative_path();
  auto part = relative.begin();
  const auto end = relative.end();
  for (std::error_code error; part != end; ++part) {
    auto next = fs::canonical(resolved / *part, error);
    if (error) break;
    resolved = std::move(next);
  }
  for (; part != end; ++part) resolved /= *part;
  return resolved.lexically_normal();
}

}  // namespace

std::string pathArgument(std::string_view relative) {
  return relative.starts_with('-') ? "./" + std::string(relative) : std::string(relative);
}

std::string canonicalPath(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) resolved = resolvedUpToFailure(absolute);
  std::string text = resolved.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::expected<fs::path, FileError> createNumberedFileAt(int folder, const fs::path& shown, std::string_view stem,
                                                        std::string_view extension, std::string_view bytes) {
  for (int number = 1;; ++number) {
    auto name = std::string(stem) + (number == 1 ? "" : "-" + std::to_string(number)) + std::string(extension);
    const auto path = shown / name;
    auto written = createFileAt({folder, std::move(name), path}, bytes);
    if (written) return path;
    if (written.error().code != std::errc::file_exists || number >= 10000) return std::unexpected(written.error());
  }
}

std::expected<fs::path, FileError> createNumberedFile(const fs::path& folder, std::string_view stem,
                                                      std::string_view extension, std::string_view bytes) {
  Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) return std::unexpected(fileError(folder / std::string(stem), errno));
  return createNumberedFileAt(opened.get(), folder, stem, extension, bytes);
}

}  // namespace quarnel
