#pragma once
// Stands in for a full disk: while alive, no file of this process may grow
// past `bytes`, and a write beyond fails (EFBIG) instead of raising SIGXFSZ.

#include <csignal>
#include <cstddef>

#include <sys/resource.h>

namespace quarnel::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit limited{rlim_t(bytes), before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*previous_)(int);
  rlimit before_{};
};

}  // namespace quarnel::test
