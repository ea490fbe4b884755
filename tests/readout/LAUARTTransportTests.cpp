/*
 * Checks LAUARTTransport over an open serial port whose other end is a simulated UARTBoard. The
 * board records the address and count of each read request, and its status word, acknowledgement
 * and silence can be changed between calls. Unlike the JTAG route, a long read is split into
 * separate requests of at most 1024 samples.
 */
#include "readout/LAUARTTransport.hpp"

#include "instruments/InstrumentConstants.hpp"
#include "readout/UARTBoard.hpp"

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

using rigs::UARTBoard;

TEST(LAUARTTransport, StatusArmAndChunkedReads) {
  UARTBoard board;
  auto port = SerialPort::open(board.path, 115200).value();
  LAUARTTransport transport(*port, 8);
  // These stale bytes would be taken for the status unless the transport discards pending input
  // before asking; the pause gives them time to arrive.
  board.send("left over from an abandoned answer");
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(transport.readStatus({}).value(), (LAProtocol::Status{1, false, false, 0, 0, 12, 8}));
  EXPECT_TRUE(transport.sendCommand({}).has_value());

  std::vector<std::int64_t> progress;
  // The second request starts at 4000 + 1024 - 4096 = 928, the third at 1952, and 3000 - 2048 =
  // 952 samples are left for it. Progress is reported once per request.
  const auto samples = transport.readSamples(4000, 3000, 4096, [&](std::int64_t n) { progress.push_back(n); }, {});
  ASSERT_TRUE(samples.has_value()) << samples.error().message();
  EXPECT_EQ(board.reads(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{4000, 1024}, {928, 1024}, {1952, 952}}));
  EXPECT_EQ(progress, (std::vector<std::int64_t>{1024, 2048, 3000}));
  ASSERT_EQ(samples->size(), 3000u);
  // The board returns the low byte of each address as its sample.
  EXPECT_EQ((*samples)[0], LAProtocol::Bytes{std::uint8_t(4000 & 0xFF)});
  EXPECT_EQ((*samples)[96], LAProtocol::Bytes{0}) << "address 4096 wraps to 0";
  EXPECT_TRUE(transport.readSamples(0, 0, 4096, {}, {})->empty());
  EXPECT_EQ(board.reads().size(), 3u) << "a count of 0 makes no exchange";
}

TEST(LAUARTTransport, BadAnswersHaveTheirFailures) {
  UARTBoard board;
  auto port = SerialPort::open(board.path, 1'000'000).value();
  LAUARTTransport transport(*port, 8);
  // The low byte 0x34 is not the status marker, so the word is refused before its fields are used.
  board.statusWord = 0x1234;
  EXPECT_EQ(transport.readStatus({}).error(), (LATransportFailure{LATransportFailure::ProtocolError{{LAProtocol::Failure::NoMagic{}}}}));
  board.acknowledge = 'N';
  EXPECT_EQ(transport.sendCommand({}).error(),
            (LATransportFailure{LATransportFailure::ProtocolError{{LAProtocol::Failure::UnexpectedReply{'N'}}}}));
  board.silent = true;
  EXPECT_EQ(transport.readStatus({}).error(), LATransportFailure{LATransportFailure::NoAnswer{}});
  // The board is still silent, yet a closed port must give an IO failure at once and not pass for
  // a missing answer.
  port->close();
  const auto closed = transport.readStatus({}).error();
  EXPECT_TRUE(std::holds_alternative<LATransportFailure::IO>(closed.value)) << closed.message();
}

}  // namespace
}  // namespace quarnel
