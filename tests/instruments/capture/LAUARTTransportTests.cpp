/*
 * Runs the UART transport over a pseudo-terminal, with a background thread on the master end
 * playing the board. The transport opens the slave end by path through SerialPort, sends one-byte
 * commands and gets its answers from that thread. Tests steer the board by setting its public
 * fields between exchanges, while the thread is waiting for the next command. The log of sample
 * reads is shared by both threads and guarded by a mutex, so tests can check which address ranges
 * were asked for.
 */
#include "instruments/capture/LAUARTTransport.hpp"

#include "instruments/InstrumentConstants.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quarnel {
namespace {

using LATransportFailure = LATransportFailure;
using namespace std::chrono_literals;

// The board's UART readout on the far side of a pty: answers "S", "A" and
// "R" the way the readout core does, sample i holding its address.
class UARTBoard {
 public:
  // The first test expects exactly these fields back from readStatus, so change both together.
  std::uint64_t statusWord = LAProtocol::statusWord({1, false, false, 0, 0, 12, 8});
  std::uint8_t acknowledge = 'K';
  bool silent = false;
  std::int64_t bytesPerSample = 1;

  UARTBoard() {
    int slave = -1;
    char name[256] = {};
    ::openpty(&master_, &slave, name, nullptr, nullptr);
    ::close(slave);
    // The slave was opened just to learn its name; SerialPort opens it again by this path.
    path = name;
    // Started last, since the thread uses master_ at once.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~UARTBoard() {
    // Stop and join come before closing master_, which the thread still polls and reads.
    thread_.request_stop();
    thread_.join();
    ::close(master_);
  }
  void send(std::string_view bytes) const { (void)!::write(master_, bytes.data(), bytes.size()); }
  std::vector<std::pair<std::int64_t, std::int64_t>> reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  std::string path;

 private:
  bool readByte(std::uint8_t& byte, const std::stop_token& stop) const {
    while (!stop.stop_requested()) {
      pollfd entry{master_, POLLIN, 0};
      // The 10 ms limit lets a stop request be noticed while no bytes arrive. While nobody holds
      // the slave open, read fails and the loop simply tries again.
      if (::poll(&entry, 1, 10) > 0 && ::read(master_, &byte, 1) == 1) return true;
    }
    return false;
  }
  void serve(const std::stop_token& stop) {
    std::uint8_t command = 0;
    while (readByte(command, stop)) {
      // The command is consumed but unanswered, so the transport has to run into its own time
      // limit.
      if (silent) continue;
      std::string answer;
      if (command == 'S')
        for (int i = 0; i < 8; ++i) answer += char(statusWord >> (8 * i));
      if (command == 'A') answer = std::string(1, char(acknowledge));
      if (command == 'R') {
        std::uint8_t b[6] = {};
        for (auto& byte : b)
          if (!readByte(byte, stop)) return;
        // Both numbers are 24 bits, low byte first: address 4000 (0x0FA0) arrives as A0 0F 00.
        const std::int64_t address = b[0] | b[1] << 8 | b[2] << 16, count = b[3] | b[4] << 8 | b[5] << 16;
        {
          // Logged before the answer goes out, so a test that has its samples also finds the
          // request in reads().
          std::lock_guard lock(mutex_);
          reads_.emplace_back(address, count);
        }
        for (std::int64_t i = 0; i < count; ++i)
          for (std::int64_t k = 0; k < bytesPerSample; ++k) answer += char((address + i) >> (8 * k));
      }
      send(answer);
    }
  }

  int master_ = -1;
  std::mutex mutex_;
  std::vector<std::pair<std::int64_t, std::int64_t>> reads_;
  std::jthread thread_;
};

TEST(LAUARTTransport, StatusArmAndChunkedReads) {
  UARTBoard board;
  auto port = SerialPort::open(board.path, 115200).value();
  LAUARTTransport transport(*port, 8);
  board.send("left over from an abandoned answer");
  // Gives the stale bytes time to reach the port, so readStatus has to get past them to find its
  // own answer.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(transport.readStatus({}).value(), (LAProtocol::Status{1, false, false, 0, 0, 12, 8}));
  EXPECT_TRUE(transport.sendCommand({}).has_value());

  std::vector<std::int64_t> progress;
  const auto samples = transport.readSamples(4000, 3000, 4096, [&](std::int64_t n) { progress.push_back(n); }, {});
  ASSERT_TRUE(samples.has_value()) << samples.error().message();
  // 3000 samples go out as 1024 + 1024 + 952. Addresses wrap at the depth of 4096: 4000 + 1024 -
  // 4096 = 928, then 928 + 1024 = 1952.
  EXPECT_EQ(board.reads(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{4000, 1024}, {928, 1024}, {1952, 952}}));
  EXPECT_EQ(progress, (std::vector<std::int64_t>{1024, 2048, 3000}));
  ASSERT_EQ(samples->size(), 3000u);
  EXPECT_EQ((*samples)[0], LAProtocol::Bytes{std::uint8_t(4000 & 0xFF)});
  EXPECT_EQ((*samples)[96], LAProtocol::Bytes{0}) << "address 4096 wraps to 0";
  EXPECT_TRUE(transport.readSamples(0, 0, 4096, {}, {})->empty());
  EXPECT_EQ(board.reads().size(), 3u) << "a count of 0 makes no exchange";
}

TEST(LAUARTTransport, BadAnswersHaveTheirFailures) {
  UARTBoard board;
  auto port = SerialPort::open(board.path, 1'000'000).value();
  LAUARTTransport transport(*port, 8);
  board.statusWord = 0x1234;
  EXPECT_EQ(transport.readStatus({}).error(), (LATransportFailure{LATransportFailure::ProtocolError{{LAProtocol::Failure::NoMagic{}}}}));
  board.acknowledge = 'N';
  EXPECT_EQ(transport.sendCommand({}).error(),
            (LATransportFailure{LATransportFailure::ProtocolError{{LAProtocol::Failure::UnexpectedReply{'N'}}}}));
  board.silent = true;
  EXPECT_EQ(transport.readStatus({}).error(), LATransportFailure{LATransportFailure::NoAnswer{}});
  // The board is still silent here, so getting IO instead of NoAnswer shows that the closed port
  // itself is reported.
  port->close();
  const auto closed = transport.readStatus({}).error();
  EXPECT_TRUE(std::holds_alternative<LATransportFailure::IO>(closed.value)) << closed.message();
}

}  // namespace
}  // namespace quarnel
