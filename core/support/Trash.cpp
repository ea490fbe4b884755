#include "support/Trash.hpp"

#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

// The record's Path: the absolute path with every byte outside the
// unreserved set and "/" percent-encoded, as trash readers expect.
std::string encodedPath(const std::string& path) {
  std::string text;
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') text += char(c);
    else text += fmt::format("%{:02X}", c);
  }
  return text;
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

FileError errorAt(const fs::path& path, int code) { return {path.string(), std::error_code(code, std::generic_category())}; }

}  // namespace

fs::path Trash::homeFolder() { return UserFolders::fromEnvironment().data.parent_path() / "Trash"; }

std::expected<fs::path, FileError> Trash::move(const FolderBoundary& boundary, const fs::path& item,
                                               const fs::path& trash) {
  auto entry = boundary.entry(item, false);
  if (!entry) return std::unexpected(entry.error());
  std::error_code code;
  const fs::path absolute = fs::absolute(entry->shown, code).lexically_normal();
  if (code) return std::unexpected(FileError{item.string(), code});
  for (const auto& folder : {trash / "files", trash / "info"}) {
    // writes: the user's Trash
    fs::create_directories(folder, code);
    if (code) return std::unexpected(FileError{folder.string(), code});
  }
  // writes: the user's Trash
  Descriptor files(::open((trash / "files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!files.valid()) return std::unexpected(errorAt(trash / "files", errno));
  const std::string name = absolute.filename().string();
  // The info file is created exclusively first: it reserves the name
  // against another program trashing the same name at the same moment.
  for (int number = 1; number < 10000; ++number) {
    const std::string candidate = number == 1 ? name : fmt::format("{}.{}", name, number);
    const fs::path info = trash / "info" / (candidate + ".trashinfo");
    // writes: the user's Trash
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(errorAt(info, errno));
    }
    const std::string record =
        "[Trash Info]\nPath=" + encodedPath(absolute.string()) + "\nDeletionDate=" + deletionDate() + "\n";
    const bool written = ::write(fd, record.data(), record.size()) == ssize_t(record.size());
    const int writeError = errno;
    ::close(fd);
    const fs::path target = trash / "files" / candidate;
    if (!written || fs::exists(fs::symlink_status(target))) {
      fs::remove(info, code);  // writes: the user's Trash
      if (!written) return std::unexpected(errorAt(info, writeError));
      continue;
    }
    // writes: moves the item between the user's Trash and a folder the boundary opened
    if (::renameat(entry->folder.get(), entry->name.c_str(), files.get(), candidate.c_str()) != 0) {
      const int renameError = errno;
      fs::remove(info, code);  // writes: the user's Trash
      return std::unexpected(errorAt(item, renameError));
    }
    return target;
  }
  return std::unexpected(errorAt(item, EEXIST));
}

std::expected<void, FileError> Trash::putBack(const fs::path& trashed, const FolderBoundary& boundary,
                                             const fs::path& original, const fs::path& trash) {
  auto entry = boundary.entry(original, true);
  if (!entry) return std::unexpected(entry.error());
  // writes: the user's Trash
  Descriptor files(::open(trashed.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!files.valid()) return std::unexpected(errorAt(trashed.parent_path(), errno));
  // writes: moves the item between the user's Trash and a folder the boundary opened
  if (::renameat2(files.get(), trashed.filename().c_str(), entry->folder.get(), entry->name.c_str(),
                  RENAME_NOREPLACE) != 0)
    return std::unexpected(errorAt(entry->shown, errno));
  std::error_code code;
  // writes: the user's Trash
  fs::remove(trash / "info" / (trashed.filename().string() + ".trashinfo"), code);
  return {};
}

}  // namespace quarnel
