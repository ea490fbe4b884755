// open(2) with its flags in a variable: only flags the compiler knows are
// judged by their bits.
#include <fcntl.h>

int openFlagsInVariable(const char* path, bool appending) {
  int flags = O_WRONLY | O_CREAT;
  if (appending) flags |= O_APPEND;
  const int written = ::open(path, flags, 0600);  // flagged: flags the compiler doesn't know
  const int reading = O_RDONLY | O_CLOEXEC;
  const int read = ::open(path, reading);
  constexpr int truncating = O_WRONLY | O_TRUNC;
  const int emptied = ::open(path, truncating);  // flagged: open() of a path for writing
  const int folder = ::open(path, O_RDONLY | O_DIRECTORY);  // flagged: of a folder to write in
  const int null = ::open("/dev/null", O_WRONLY);
  return written + read + emptied + folder + null;
}
