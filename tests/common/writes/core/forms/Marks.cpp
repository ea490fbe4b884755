// Writes granted one call at a time by a mark with its reason, and marks
// that grant nothing.
#include <cstdio>
#include <unistd.h>

void marks(const char* path) {
  ::unlink(path);  // writes: the user's own scratch file, never a project's
  // writes: the lock in the user's runtime folder
  ::unlink(path);
  ::unlink(path);  // flagged: unlink() by a path
  // writes: a reason for a write that has gone  // flagged: marks no write
  (void)path;
  ::rmdir(path);  // writes:  // flagged: without its reason
}
