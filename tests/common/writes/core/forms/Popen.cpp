// popen(3) runs a shell, which may write anywhere; a pipe of our own doesn't.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

FILE* runShell(const char* command) {
  return popen(command, "r");  // flagged: popen() by a path
}

int ownPipe(int ends[2]) {
  return ::pipe2(ends, O_CLOEXEC);
}
