#pragma once
// A pseudo-terminal pair standing in for a serial device: the code under
// test opens `path`; the test talks through the master side, and closing
// the master is the device being unplugged.

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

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
  /// Up to `count` bytes the code under test wrote, waiting for the first.
  std::string receive(std::size_t count) const {
    std::string bytes(count, '\0');
    const auto n = ::read(master, bytes.data(), count);
    bytes.resize(n > 0 ? std::size_t(n) : 0);
    return bytes;
  }
  void unplug() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

}  // namespace quarnel::test
