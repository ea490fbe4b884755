/*
 * Finds leftover temporaries by name, then deletes those that are regular files, owned by this
 * user and old enough. The path overload opens the folder and passes its descriptor to the other,
 * which does every lookup relative to it, so a folder renamed meanwhile is still the one worked
 * on.
 */
#include "support/StaleTemporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

bool isTemporaryName(std::string_view name) {
  const auto mark = name.rfind(temporaryMark);
  // At least one character must stand between the leading dot and the mark: ".a.tmp-Ab12Cd" has
  // its mark at 2 and passes, ".tmp-Ab12Cd" has it at 0 and doesn't.
  if (!name.starts_with('.') || mark == std::string_view::npos || mark < 2) return false;
  const auto suffix = name.substr(mark + temporaryMark.size());
  return suffix.size() == temporarySuffixLength &&
         std::ranges::all_of(suffix, [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::size_t removeStaleTemporaries(const fs::path& folder, std::chrono::seconds age) {
  // writes: opens a folder to remove the temporaries a crash left in it, by descriptor
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const auto removed = removeStaleTemporaries(fd, age);
  ::close(fd);
  return removed;
}

std::size_t removeStaleTemporaries(int folder, std::chrono::seconds age) {
  const auto before = std::chrono::system_clock::now() - age;
  // The listing reads its own descriptor: closedir closes it.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return 0;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    struct stat info{};
    // Links are not followed, so a symbolic link fails the regular-file test and stays.
    if (!isTemporaryName(entry->d_name) || ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    if (std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) > before) continue;
    if (::unlinkat(folder, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace quarnel
