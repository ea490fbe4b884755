#pragma once
// The board's UART readout on the far side of a pty: answers "S", "A" and
// "R" the way the readout core does, sample i holding its address. The code
// under test opens `path` as the board's serial port.

#include "readout/LAProtocol.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel::rigs {

class UARTBoard {
 public:
  // Set by the test while the board's thread answers.
  std::atomic<std::uint64_t> statusWord = LAProtocol::statusWord({1, false, false, 0, 0, 12, 8});
  std::atomic<std::uint8_t> acknowledge = 'K';
  std::atomic<bool> silent = false;
  std::atomic<std::int64_t> bytesPerSample = 1;

  UARTBoard() {
    int slave = -1;
    char name[256] = {};
    ::openpty(&master_, &slave, name, nullptr, nullptr);
    ::close(slave);
    // Reads never block: between the analyzer closing the port and the
    // serial monitor opening it again, poll reports a hang-up, and a read
    // that followed would block once the port is open again.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path = name;
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~UARTBoard() {
    thread_.request_stop();
    thread_.join();
    ::close(master_);
  }
  void send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const auto wrote = ::write(master_, bytes.data(), bytes.size());
      if (wrote > 0) {
        bytes.remove_prefix(std::size_t(wrote));
      } else if (errno == EAGAIN || errno == EINTR) {
        pollfd entry{master_, POLLOUT, 0};
        ::poll(&entry, 1, 10);
      } else {
        return;
      }
    }
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  std::string path;

 private:
  bool readByte(std::uint8_t& byte, const std::stop_token& stop) const {
    while (!stop.stop_requested()) {
      pollfd entry{master_, POLLIN, 0};
      if (::poll(&entry, 1, 10) > 0 && ::read(master_, &byte, 1) == 1) return true;
    }
    return false;
  }
  void serve(const std::stop_token& stop) {
    std::uint8_t command = 0;
    while (readByte(command, stop)) {
      if (silent) continue;
      std::string answer;
      if (command == 'S')
        for (int i = 0; i < 8; ++i) answer += char(statusWord.load() >> (8 * i));
      if (command == 'A') answer = std::string(1, char(acknowledge));
      if (command == 'R') {
        std::uint8_t b[6] = {};
        for (auto& byte : b)
          if (!readByte(byte, stop)) return;
        const std::int64_t address = b[0] | b[1] << 8 | b[2] << 16, count = b[3] | b[4] << 8 | b[5] << 16;
        {
          std::lock_guard lock(mutex_);
          reads_.emplace_back(address, count);
        }
        const std::int64_t width = bytesPerSample;
        for (std::int64_t i = 0; i < count; ++i)
          for (std::int64_t k = 0; k < width; ++k) answer += char((address + i) >> (8 * k));
      }
      send(answer);
    }
  }

  int master_ = -1;
  std::mutex mutex_;
  std::vector<std::pair<std::int64_t, std::int64_t>> reads_;
  std::jthread thread_;
};

}  // namespace quarnel::rigs
