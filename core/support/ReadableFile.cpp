/*
 * Turns a name into an open descriptor and reads through it. An argument is first checked for NUL,
 * then expanded and joined to the folder; where containment is required, its links are resolved
 * and compared with the resolved folder before anything is opened. Opening records the file's
 * identity, and the size in it serves the limit checks and the first buffer of a read. Reads pass
 * explicit offsets to the one owned descriptor, so they share no file position. Failures carry the
 * name the caller gave, not the resolved one.
 */
#include "support/ReadableFile.hpp"

#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/QuotedName.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// An empty result means failure, since a resolved path holds at least "/"; `error` is written only
// then.
std::string realPath(const fs::path& path, int& error) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) {
    error = errno;
    return {};
  }
  return resolved;
}

}  // namespace

std::string ReadableFile::Failure::TooLarge::message() const {
  return shownPath(path) + " is larger than " + byteCountText(limit) + ".";
}

namespace {

// Where a path leads that doesn't exist as a whole: the part that exists
// resolved, a link to nowhere followed to where it would point, the rest
// taken as written.
fs::path resolvedAsFarAsItExists(fs::path path) {
  std::error_code error;
  // The bound ends a chase through links that keep leading to further links; the last path reached
  // is then taken as written.
  for (int hop = 0; hop < 40; ++hop) {
    // A link to nowhere counts as not existing here, so it stays in `reached` unresolved and the
    // walk below has to find it.
    const fs::path reached = fs::weakly_canonical(path, error);
    if (error) return path.lexically_normal();
    fs::path prefix;
    std::optional<fs::path> next;
    for (auto part = reached.begin(); part != reached.end() && !next; ++part) {
      prefix /= *part;
      const auto kind = fs::symlink_status(prefix, error).type();
      // Nothing beneath a missing part can be a link, so `reached` stands as it is.
      if (error || kind == fs::file_type::not_found) break;
      if (kind != fs::file_type::symlink) continue;
      const fs::path target = fs::read_symlink(prefix, error);
      if (error) break;
      fs::path rest;
      for (auto after = std::next(part); after != reached.end(); ++after) rest /= *after;
      // A relative target starts from the link's own folder. With /p/out linking to ../etc/new,
      // which doesn't exist, /p/out/x becomes /p/../etc/new/x, and the next round resolves that to
      // /etc/new/x, outside /p.
      next = (target.is_absolute() ? target : prefix.parent_path() / target) / rest;
    }
    if (!next) return reached;
    path = *next;
  }
  return path.lexically_normal();
}

// "~" and "~/..." name the home folder, as a shell would.
fs::path expandedHome(std::string_view argument, const fs::path& home) {
  // A lone "~" has one character, so the cut at 2 is lowered to 1, because substr throws past the
  // end. "~name/x", or any "~" when `home` is empty, stays an ordinary file name.
  if (!home.empty() && (argument == "~" || argument.starts_with("~/")))
    return home / std::string(argument.substr(std::min<std::size_t>(argument.size(), 2)));
  return fs::path(std::string(argument));
}

}  // namespace

std::expected<fs::path, ReadableFile::Failure> ReadableFile::inside(const fs::path& folder, const fs::path& path) {
  return insideShown(folder, path, path.string());
}

std::expected<fs::path, ReadableFile::Failure> ReadableFile::insideShown(const fs::path& folder, const fs::path& path,
                                                                        const std::string& shown) {
  const auto joined = path.is_absolute() ? path : folder / path;
  int error = 0;
  // The folder is resolved too: if it were reached through a link, a resolved path would not
  // compare as inside its unresolved name.
  const auto root = realPath(folder, error);
  if (root.empty()) return std::unexpected(Failure{fileError(folder, error)});
  const auto resolved = realPath(joined, error);
  if (!resolved.empty()) {
    if (!relativeInside(resolved, root)) return std::unexpected(Failure{Failure::Outside{shown}});
    return fs::path(resolved);
  }
  // Outside is answered before whether the file exists or may be read.
  if (!relativeInside(resolvedAsFarAsItExists(joined), root)) return std::unexpected(Failure{Failure::Outside{shown}});
  // `error` still holds the reason `joined` didn't resolve. ENOTDIR arises for "a.txt/b" when
  // a.txt is a file, so nothing can have that name; other causes, such as a denied folder, keep
  // the system's error.
  if (error == ENOENT || error == ENOTDIR) return std::unexpected(Failure{Failure::Missing{shown}});
  return std::unexpected(Failure{fileError(shown, error)});
}

std::expected<ReadableFile, ReadableFile::Failure> ReadableFile::openArgument(const fs::path& folder,
                                                                             std::string_view argument,
                                                                             std::int64_t limit, const fs::path& home) {
  const std::string shown(argument);
  // Checked before a path is built, because system calls take a name only up to its first NUL:
  // "a.txt", NUL, ".png" would open a.txt.
  if (argument.find('\0') != std::string_view::npos) return std::unexpected(Failure{Failure::Invalid{shown}});
  const auto location = insideShown(folder, expandedHome(argument, home), shown);
  if (!location) return std::unexpected(location.error());
  // Opens the resolved location, while `shown` keeps failures in the words of the argument.
  return openLimited(*location, shown, limit);
}

std::expected<ReadableFile, ReadableFile::Failure> ReadableFile::openAnywhere(const fs::path& folder,
                                                                             std::string_view argument,
                                                                             std::int64_t limit, const fs::path& home) {
  const std::string shown(argument);
  if (argument.find('\0') != std::string_view::npos) return std::unexpected(Failure{Failure::Invalid{shown}});
  const auto path = expandedHome(argument, home);
  // No containment check runs here, so a missing file is noticed only by opening it.
  return openLimited(path.is_absolute() ? path : folder / path, shown, limit);
}

// Translates the system's errors for a folder and for a missing file into the same kinds that
// `insideShown` and `open` answer, so that both entry points refuse alike. A failure that holds no
// FileError passes through unchanged.
std::expected<ReadableFile, ReadableFile::Failure> ReadableFile::openLimited(const fs::path& path, const std::string& shown,
                                                                            std::int64_t limit) {
  auto file = open(path, shown);
  if (!file) {
    const auto* error = std::get_if<FileError>(&file.error().value);
    if (error && error->code == std::errc::is_a_directory) return std::unexpected(Failure{Failure::NotRegular{shown}});
    if (error && (error->code == std::errc::no_such_file_or_directory || error->code == std::errc::not_a_directory))
      return std::unexpected(Failure{Failure::Missing{shown}});
    return std::unexpected(file.error());
  }
  // The limit itself is allowed: with a limit of 10, a file of 10 bytes opens and one of 11 is
  // refused. The size is that at opening, so `read` checks again.
  if (file->identity().size > limit) return std::unexpected(Failure{Failure::TooLarge{shown, limit}});
  return file;
}

std::expected<ReadableFile, ReadableFile::Failure> ReadableFile::open(const fs::path& path, std::string shown) {
  struct stat info{};
  auto opened = openRegularFile(path, &info);
  if (!opened) {
    if (isNotRegularFile(opened.error().code)) return std::unexpected(Failure{Failure::NotRegular{shown}});
    return std::unexpected(Failure{FileError{shown, opened.error().code}});
  }
  // From here on the descriptor belongs to the ReadableFile built below, whose destructor closes
  // it.
  const int fd = opened->release();
  // The path is made absolute and normalised as text only; its links are resolved just when the
  // caller passed a resolved path, as `openInside` does. Each time joins seconds and nanoseconds:
  // 5 s and 7 ns give 5000000007.
  Identity identity{fs::absolute(path).lexically_normal().string(),
                    std::uint64_t(info.st_dev),
                    std::uint64_t(info.st_ino),
                    std::int64_t(info.st_size),
                    std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                    std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
  return ReadableFile(fd, std::move(identity), std::move(shown));
}

std::expected<ReadableFile, ReadableFile::Failure> ReadableFile::openInside(const fs::path& folder,
                                                                             const fs::path& path, std::string shown) {
  // A refusal here names `path`; only a failure to open names `shown`.
  auto resolved = inside(folder, path);
  if (!resolved) return std::unexpected(resolved.error());
  return open(*resolved, std::move(shown));
}

ReadableFile::ReadableFile(int fd, Identity identity, std::string shown)
    : fd_(fd), identity_(std::move(identity)), shown_(std::move(shown)) {}

// The source is left with -1, which the destructor skips; otherwise two objects would close the
// same descriptor number, which may by then belong to another file.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(std::move(other.identity_)), shown_(std::move(other.shown_)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  // Without this test, assigning a value to itself would close the descriptor it goes on using.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = std::move(other.identity_);
    shown_ = std::move(other.shown_);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::string, ReadableFile::Failure> ReadableFile::read(std::int64_t limit) const {
  // Refuses by the size at opening without reading anything.
  if (identity_.size > limit) return std::unexpected(Failure{Failure::TooLarge{shown_, limit}});
  // Asks for one byte more than allowed to catch a file that has grown since: with a limit of 10
  // it reads [0, 11), and 11 bytes received mean too large.
  auto bytes = read(0, std::uint64_t(limit) + 1);
  if (bytes && std::int64_t(bytes->size()) > limit) return std::unexpected(Failure{Failure::TooLarge{shown_, limit}});
  return bytes;
}

std::expected<std::string, ReadableFile::Failure> ReadableFile::read(std::uint64_t first, std::uint64_t last) const {
  std::string bytes;
  if (last <= first) return bytes;
  // Sized by the file rather than by the range, so a huge `last` doesn't allocate a huge buffer.
  // The extra byte leaves room for the read that finds the end: a file of 100 bytes gets 101 and
  // needs no growth.
  bytes.resize(std::size_t(std::min<std::uint64_t>(last - first, std::uint64_t(identity_.size) + 1)));
  std::size_t filled = 0;
  while (first + filled < last) {
    // Reached when the file has grown since opening: 101 bytes become 4298, capped at the range's
    // length. The buffer must grow before the next read, as an empty span would answer 0 and look
    // like the end.
    if (filled == bytes.size()) bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, std::size_t(last - first)));
    const auto n = readAt(first + filled, std::span(bytes).subspan(filled));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    filled += *n;
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<std::size_t, ReadableFile::Failure> ReadableFile::readAt(std::uint64_t offset,
                                                                       std::span<char> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    // pread leaves the descriptor's own position alone and may deliver less than asked, so the
    // loop goes on until the span is full or the file ends.
    const ssize_t n = ::pread(fd_, into.data() + filled, into.size() - filled, off_t(offset + filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Failure{fileError(shown_, errno)});
    }
    if (n == 0) break;
    filled += std::size_t(n);
  }
  return filled;
}

std::expected<void, FileError> ReadableFile::copyToNewFile(const FolderBoundary& boundary,
                                                         const fs::path& destination) const {
  auto opened = boundary.openFile(destination, O_WRONLY | O_CREAT | O_EXCL);
  // Returns without removing anything: a file already at the destination isn't this copy's.
  if (!opened) return std::unexpected(opened.error());
  const int out = opened->release();
  // For failures after the file was created and while `out` is still open; it closes before
  // removing.
  const auto fail = [&](const FileError& error) -> std::expected<void, FileError> {
    ::close(out);
    (void)boundary.remove(destination);
    return std::unexpected(error);
  };
  std::vector<char> buffer(1 << 20);
  // Runs to the file's present end, not to the recorded size. With the 1 MiB buffer, 2.5 MiB
  // arrive as 1, 1 and 0.5, then 0 ends the loop.
  for (std::uint64_t offset = 0;;) {
    const auto n = readAt(offset, buffer);
    if (!n) {
      const auto* cause = std::get_if<FileError>(&n.error().value);
      return fail(cause ? *cause : fileError(shown_, EIO));
    }
    if (*n == 0) break;
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
    for (std::size_t written = 0; written < *n;) {
      const ssize_t w = ::write(out, buffer.data() + written, *n - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(fileError(destination, errno));
      }
      written += std::size_t(w);
    }
    offset += *n;
  }
  // A delayed write error may show up only at close, so the copy counts as done only after it.
  // `fail` would close the descriptor a second time, and errno is saved because the removal may
  // change it.
  if (::close(out) != 0) {
    const int error = errno;
    (void)boundary.remove(destination);
    return std::unexpected(fileError(destination, error));
  }
  return {};
}

}  // namespace quarnel
