// Our own path writers, a writer taken by its address, and a path writer
// reached through the syscall number the compiler knows.
#include "support/Files.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel {

struct Boundary {
  std::expected<void, int> writeFile(const std::filesystem::path& relative, std::string_view bytes) const;
};

void ownWriters(const std::filesystem::path& p, const Boundary& boundary) {
  (void)writeFileAtomically(p, "x");  // flagged: writeFileAtomically() by a path
  if (auto moved = moveWithoutReplacing(p, p / "b"); !moved) return;  // flagged: moveWithoutReplacing()
  (void)boundary.writeFile("build/x", "y");
  int (*remover)(const char*) = &::unlink;  // flagged: taken by its address
  (void)remover;
  ::syscall(SYS_openat, AT_FDCWD, p.c_str(), O_WRONLY | O_CREAT, 0600);  // flagged: openat() of a path for writing
  ::syscall(SYS_openat, AT_FDCWD, "/proc/self/stat", O_RDONLY | O_CLOEXEC);
  ::syscall(SYS_getpid);
}

}  // namespace quarnel
