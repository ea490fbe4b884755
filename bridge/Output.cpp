/*
 * Writes whole lines to one descriptor under a mutex, so that lines from several threads don't
 * mix.
 */
#include "bridge/Output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quarnel::bridge {

Output::Output(int fd, std::function<void()> closed) : fd_(fd), closed_(std::move(closed)) {}

void Output::writeLine(std::string_view bytes) {
  std::string line(bytes);
  line += '\n';
  std::lock_guard lock(mutex_);
  std::string_view rest = line;
  while (!rest.empty()) {
    auto written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // Runs with the mutex held, so the callback must not write a line itself.
      if (closed_) closed_();
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool Output::readerGone() const {
  // No events are asked for, as poll reports errors and hang-ups regardless.
  pollfd watched{fd_, 0, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace quarnel::bridge
