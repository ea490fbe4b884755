/*
 * Walks down from the root with each openat relative to the folder opened just before, so a folder
 * renamed or replaced after its step cannot redirect the rest of the walk.
 */
#include "support/FolderDescriptor.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Descriptor, int> openParentFolder(const std::filesystem::path& root, std::string_view relative,
                                                bool create, std::vector<std::string>* created) {
  Descriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::unexpected(errno);
  std::string walked;
  std::size_t start = 0;
  // What follows the last slash is never opened: "a/b/c.txt" opens a, then b, and a plain "c.txt"
  // gives the root itself.
  for (auto end = relative.find('/'); end != std::string_view::npos; start = end + 1, end = relative.find('/', start)) {
    const std::string part(relative.substr(start, end - start));
    if (part.empty()) continue;
    walked += (walked.empty() ? "" : "/") + part;
    int fd = ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      if (::mkdirat(folder.get(), part.c_str(), 0777) == 0) {
        // Recorded only when this call made the folder; on EEXIST another made it meanwhile, and
        // the openat below takes it unless it is a link.
        if (created) created->push_back(walked);
      } else if (errno != EEXIST) {
        return std::unexpected(errno);
      }
      fd = ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0 && errno == ENOENT) return Descriptor();
    if (fd < 0) return std::unexpected(errno);
    folder = Descriptor(fd);
  }
  return folder;
}

bool writeAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A short write is no error: the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace quarnel
