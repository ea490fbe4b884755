/*
 * Picks the endpoint file's folder from the user id and the state of that user's runtime folder,
 * with the home folder as the fallback.
 */
#include "mcp/MCPEndpointLocation.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quarnel {

std::filesystem::path homeFromPasswordDatabase() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 and a null found, so both are tested.
  if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

std::filesystem::path mcpEndpointFolder(uid_t uid, const std::filesystem::path& runtimeRoot,
                                        const std::filesystem::path& home) {
  auto runtime = runtimeRoot / std::to_string(uid);
  struct stat info {};
  // The mask includes the setuid, setgid and sticky bits, so 01700 is turned down just like 0750.
  if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
      (info.st_mode & 07777) == 0700)
    return runtime / "quarnel";
  return home / ".local/share/quarnel";
}

std::filesystem::path mcpEndpointFilePath() {
  return mcpEndpointFolder(::getuid(), "/run/user", homeFromPasswordDatabase()) / mcpEndpointFileName;
}

}  // namespace quarnel
