// An *at call writes by a path at the working folder, or at a folder its
// function opened by a path, and a change at a descriptor does at a file
// its function opened by one; at a descriptor it is given (the boundary's)
// neither does.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int atAFolderOpenedByPath(const char* path) {
  const int folder = ::open(path, O_RDONLY | O_CLOEXEC);
  return ::openat(folder, "made", O_WRONLY | O_CREAT, 0600);  // flagged: at a folder opened by its path
}

int atAListedFolder(const char* path) {
  DIR* listed = ::opendir(path);
  return ::unlinkat(::dirfd(listed), "stale", 0);  // flagged: unlinkat() at a folder opened by its path
}

int atTheWorkingFolder() {
  ::mkdirat(AT_FDCWD, "made", 0700);  // flagged: at the working folder
  return ::openat(AT_FDCWD, "made/x", O_WRONLY | O_CREAT, 0600);  // flagged: of a path for writing
}

int atAGivenFolder(int folder) {
  ::unlinkat(folder, "stale", 0);
  return ::openat(folder, "made", O_WRONLY | O_CREAT | O_EXCL, 0600);
}

int readingAtTheWorkingFolder() {
  return ::openat(AT_FDCWD, "x", O_RDONLY);
}

int modeOfAFileOpenedByPath(const char* path) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  return ::fchmod(file, 0777);  // flagged: fchmod() of a file opened by its path
}

int modeAtAGivenDescriptor(int file) {
  return ::fchmod(file, 0600);
}
