#pragma once
// The board behind a pseudo-terminal as a process of its own: the test's
// code opens `terminal.path`; the peer program (tests/workspace/peer)
// answers on the other side and prints what it decoded, which `line`
// reads. Ended with SIGTERM when the peer goes.

#include "common/PseudoTerminal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

extern char** environ;

namespace quarnel::test {

class SerialBoardPeer {
 public:
  SerialBoardPeer(const std::string& program, const std::string& mode) {
    int output[2];
    EXPECT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal.master, 3);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string name = program;
    std::string argument = mode;
    char* argv[] = {name.data(), argument.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0) << program;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    output_ = output[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~SerialBoardPeer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
  }
  SerialBoardPeer(const SerialBoardPeer&) = delete;
  SerialBoardPeer& operator=(const SerialBoardPeer&) = delete;

  /// The next line the peer printed, waiting at most `limit`.
  std::optional<std::string> line(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
        auto text = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return text;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) continue;
      char piece[512];
      const auto n = ::read(output_, piece, sizeof piece);
      if (n > 0) buffer_.append(piece, std::size_t(n));
    }
  }

  PseudoTerminal terminal;

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffer_;
};

}  // namespace quarnel::test
