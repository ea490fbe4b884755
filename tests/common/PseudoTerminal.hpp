#pragma once
// A pseudo-terminal pair standing in for a serial device: the code under
// test opens `path`; the test talks through the master side, and closing
// the master is the device being unplugged.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace quarnel::test {

struct PseudoTerminal {
  int master = -1;
  std::string path;
  PseudoTerminal() {
    int slave = -1;
    char name[256] = {};
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    path = name;
  }
  ~PseudoTerminal() { unplug(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  void send(std::string_view bytes) const {
    EXPECT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  /// Up to `count` bytes the code under test wrote. The terminal hands
  /// written bytes to this side in pieces, so this waits for all of them,
  /// at most two seconds.
  std::string receive(std::size_t count) const {
    std::string bytes;
    for (int waits = 0; bytes.size() < count && waits < 200;) {
      pollfd ready{master, POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) {
        ++waits;
        continue;
      }
      char piece[256];
      const auto n = ::read(master, piece, std::min(count - bytes.size(), sizeof piece));
      if (n <= 0) break;
      bytes.append(piece, std::size_t(n));
    }
    return bytes;
  }
  void unplug() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

}  // namespace quarnel::test
