/*
 * Joins what statx reports into one text to compare, such as 8:1:42:100.5 for device 8:1, inode
 * 42, born at 100 s and 5 ns.
 */
#include "support/FolderIdentity.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace quarnel {

std::string folderIdentity(const std::filesystem::path& folder) {
  struct statx status {};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &status) != 0 || !S_ISDIR(status.stx_mode)) return {};
  // Without this mask bit the time field holds nothing usable.
  const auto born = (status.stx_mask & STATX_BTIME) ? fmt::format(":{}.{}", status.stx_btime.tv_sec, status.stx_btime.tv_nsec)
                                                     : std::string();
  return fmt::format("{}:{}:{}{}", status.stx_dev_major, status.stx_dev_minor, status.stx_ino, born);
}

}  // namespace quarnel
