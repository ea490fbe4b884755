#pragma once
// Who holds a lock file: the process the system lists in /proc/locks for
// the file's device and inode, with its command name. A lock another
// process holds keeps the application or its agent server out, and the
// sentence that says so names the holder. Header-only and self-contained,
// since the bridge, which links no core area, says it too.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace quarnel {

struct LockHolder {
  int pid = 0;
  std::string command;  ///< from /proc/<pid>/comm; empty when unreadable

  /// "process 1234 (name)"; "another process" when the one that took the
  /// lock has ended and handed it on to a child, which the system doesn't name.
  std::string description() const {
    return command.empty() ? "another process" : "process " + std::to_string(pid) + " (" + command + ")";
  }

  /// The process holding a flock or POSIX lock on `file`; none when no
  /// process does or the system doesn't say.
  static std::optional<LockHolder> of(const std::filesystem::path& file) {
    struct stat status;
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; a waiter's line has "->".
      std::istringstream words(line);
      std::string number, kind, mode, access, pid, where;
      if (!(words >> number >> kind) || kind == "->" || !(words >> mode >> access >> pid >> where)) continue;
      if (where != device) continue;
      LockHolder holder;
      if (std::from_chars(pid.data(), pid.data() + pid.size(), holder.pid).ec != std::errc{}) continue;
      std::ifstream comm("/proc/" + pid + "/comm");
      std::getline(comm, holder.command);
      return holder;
    }
    return std::nullopt;
  }
};

}  // namespace quarnel
