/*
 * Drives LAJTAGTransport over a simulated board, and over a socket that never replies, to check
 * how it opens, reads and fails. Opening loads the instruction and measures where the status sits
 * in the reply and how late the input arrives; later scans depend on both values. A scan's reply
 * belongs to the command sent by the scan before it, which explains the extra scan in each read
 * and the extra status scan after a failed one. The simulated board counts scans and round trips
 * and can replace single replies through its interfere hook.
 */
#include "readout/LAJTAGTransport.hpp"

#include "readout/SimulatedAnalyzer.hpp"
#include "jtag/TclChannel.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnel {
namespace {

using rigs::SimulatedAnalyzer;
using LATransportFailure = LATransportFailure;

// One simulated chain: the sample width in bits, how far the status is shifted within the reply,
// and the delay of the input.
struct Case {
  std::int64_t width, offset, delay;
};

TEST(LAJTAGTransport, OpeningMeasuresTheChainAndReadsWrapAround) {
  for (const auto& c : {Case{8, 0, 0}, Case{8, 3, 2}, Case{72, 3, 4}, Case{100, 1, 1}}) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " offset " << c.offset << " delay " << c.delay);
    SimulatedAnalyzer board;
    // The register width and the width reported in the status must agree, as on a real board.
    board.width = board.status.width = c.width;
    board.offset = c.offset;
    board.delay = c.delay;
    board.status.preCount = 5;
    // The multiplier is odd, so even the low bytes of the 16 words all differ and a sample from a
    // wrong address cannot pass for the right one.
    for (std::uint64_t a = 0; a < 16; ++a) board.memory.push_back(0x9E3779B97F4A7C15ull * (a + 1));
    LAJTAGTransport transport(board.run(), 0x32, c.width);
    ASSERT_TRUE(transport.open({}).has_value());
    EXPECT_EQ(transport.offset(), c.offset);
    EXPECT_EQ(transport.inputDelay(), c.delay);
    // The reset and the move to idle come before the instruction, and the instruction before any
    // data scan; otherwise the scan would go through whichever register was selected before.
    EXPECT_EQ((std::vector<std::string>(board.commands.begin(), board.commands.begin() + 3)),
              (std::vector<std::string>{"pathmove RESET", "pathmove IDLE", "irscan quarnel.tap 0x32"}));
    // The first data scan is 8 bits longer than the data register, which leaves room to find a
    // shifted reply.
    EXPECT_TRUE(board.commands[3].starts_with("drscan quarnel.tap " + std::to_string(transport.dataBits() + 8) + " 0x"));
    EXPECT_EQ(transport.readStatus({}).value(), board.status);

    std::vector<std::int64_t> progress;
    const auto before = board.roundTrips;
    // Reading 70 samples from address 14 of 16 goes around the memory several times. It takes 71
    // scans because the first reply still answers an earlier command; the batches are 64 and 7
    // scans, so 63 and then 70 samples are complete.
    const auto samples = transport.readSamples(14, 70, 16, [&](std::int64_t n) { progress.push_back(n); }, {});
    ASSERT_TRUE(samples.has_value()) << samples.error().message();
    EXPECT_EQ(board.roundTrips - before, 2) << "71 scans in batches of 64";
    EXPECT_EQ(progress, (std::vector<std::int64_t>{63, 70}));
    ASSERT_EQ(samples->size(), 70u);
    for (std::size_t i = 0; i < samples->size(); ++i) {
      // The memory words have 64 bits, so for widths 72 and 100 the bits above them are expected
      // to be zero.
      const auto expected = board.memory[(14 + i) % 16];
      EXPECT_EQ((*samples)[i], LAProtocol::bits(LAProtocol::Bytes{std::uint8_t(expected), std::uint8_t(expected >> 8),
                                                                  std::uint8_t(expected >> 16), std::uint8_t(expected >> 24),
                                                                  std::uint8_t(expected >> 32), std::uint8_t(expected >> 40),
                                                                  std::uint8_t(expected >> 48), std::uint8_t(expected >> 56)},
                                                0, c.width))
          << i;
    }
    // A read ends by sending the status command, so the very next scan already returns the status.
    const auto scans = board.scans;
    EXPECT_EQ(transport.readStatus({}).value(), board.status);
    EXPECT_EQ(board.scans - scans, 1) << "a finished read leaves the status command in place";
    EXPECT_TRUE(transport.readSamples(0, 0, 16, {}, {})->empty());
  }
}

TEST(LAJTAGTransport, OpeningRefusesWhatIsNotTheAnalyzer) {
  SimulatedAnalyzer far;
  // Offset 3 was found in the test above; at 5 the status lies outside the range searched.
  far.offset = 5;
  EXPECT_EQ(LAJTAGTransport(far.run(), 0x32, 8).open({}).error(),
            (LATransportFailure{LATransportFailure::ProtocolError{{LAProtocol::Failure::NoMagic{}}}}));

  SimulatedAnalyzer otherInstruction;
  // The board answers only to instruction 0x02 while the transport loads 0x32, so no status shows
  // up in the reply.
  otherInstruction.instruction = 0x02;
  EXPECT_EQ(LAJTAGTransport(otherInstruction.run(), 0x32, 8).open({}).error(),
            (LATransportFailure{LATransportFailure::ProtocolError{{LAProtocol::Failure::NoMagic{}}}}));

  SimulatedAnalyzer slow;
  // The status itself is found this time, but the delay of 5 cannot be measured (4 still could),
  // so the failure is a BadReply quoting the reply's bytes in decimal.
  slow.delay = 5;
  const auto failure = LAJTAGTransport(slow.run(), 0x32, 8).open({}).error();
  ASSERT_TRUE(std::holds_alternative<LATransportFailure::BadReply>(failure.value));
  EXPECT_EQ(std::get<LATransportFailure::BadReply>(failure.value).text, "no marker in [167, 1, 0, 0, 0, 0, 8, 2, 224]");
}

TEST(LAJTAGTransport, RunFailuresAndUnreadableRepliesHaveTheirCases) {
  using Reply = std::expected<std::string, TclRun::Failure>;
  // One replaced reply and the failure it must become. inBatch selects whether it replaces the
  // list command of a sample read or the single scan of a status read.
  struct Injected {
    std::string name;
    bool inBatch;
    Reply reply;
    LATransportFailure failure;
  };
  // A full reply here is 18 hex digits, 72 bits. Reading one sample takes two scans, so a single
  // item is the wrong count, and in the last row only the empty second item is quoted.
  const std::vector<Injected> cases{
      {"openocd error", false, std::unexpected(TclRun::Failure{TclRun::Failure::Kind::failed, "invalid command"}),
       {LATransportFailure::IO{"invalid command"}}},
      {"time out", false, std::unexpected(TclRun::Failure{TclRun::Failure::Kind::timedOut, "x"}), {LATransportFailure::NoAnswer{}}},
      {"cancelled", false, std::unexpected(TclRun::Failure{TclRun::Failure::Kind::cancelled, ""}),
       {LATransportFailure::Cancelled{}}},
      {"empty", false, Reply(""), {LATransportFailure::BadReply{""}}},
      {"short", false, Reply("a7"), {LATransportFailure::BadReply{"a7"}}},
      {"not hex", false, Reply("zz00000000000000a7"), {LATransportFailure::BadReply{"zz00000000000000a7"}}},
      {"wrong count", true, Reply("000000000000000000"), {LATransportFailure::BadReply{"000000000000000000"}}},
      {"bad item", true, Reply("000000000000000000 {}"), {LATransportFailure::BadReply{""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedAnalyzer board;
    LAJTAGTransport transport(board.run(), 0x32, 8);
    ASSERT_TRUE(transport.open({}).has_value());
    board.interfere = [&](const std::string& command) -> std::optional<Reply> {
      // Only the kind of command under test gets the injected reply; the board answers the others.
      if (command.starts_with("list ") == c.inBatch) return c.reply;
      return std::nullopt;
    };
    if (c.inBatch) EXPECT_EQ(transport.readSamples(0, 1, 16, {}, {}).error(), c.failure);
    else EXPECT_EQ(transport.readStatus({}).error(), c.failure);
    // Without the hook the board answers again, which shows that the transport recovers without
    // being reopened.
    board.interfere = nullptr;
    const auto scans = board.scans;
    EXPECT_TRUE(transport.readStatus({}).has_value());
    // After a failed batch the transport cannot count on the status command being in place, so one
    // scan sends it and a second fetches the answer. A failed status scan needs no such repair.
    EXPECT_EQ(board.scans - scans, c.inBatch ? 2 : 1) << "a read that failed midway costs one extra status scan";
  }
}

TEST(LAJTAGTransport, AStoppedCallerNeverReachesOpenOCD) {
  SimulatedAnalyzer board;
  LAJTAGTransport transport(board.run(), 0x32, 8);
  std::stop_source stop;
  // The stop is requested before the call, so the check must come before the first command; a
  // single round trip would fail the test.
  stop.request_stop();
  EXPECT_EQ(transport.open(stop.get_token()).error(), LATransportFailure{LATransportFailure::Cancelled{}});
  EXPECT_EQ(board.roundTrips, 0);
}

// A Tcl port that accepts and never answers: openocd stalled mid-command.
class SilentPort {
 public:
  SilentPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system pick a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 1);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // Connections are never taken from the listen queue: the kernel completes the handshake on its
  // own, so connect succeeds although nobody will read or answer.
  ~SilentPort() { ::close(socket_); }
  std::int64_t port() const { return port_; }

 private:
  int socket_ = -1;
  std::int64_t port_ = 0;
};

TEST(LAJTAGTransport, AStalledOpenOCDIsATimeOutNotAHang) {
  SilentPort port;
  TclChannel channel(port.port(), std::chrono::hours(1));
  ASSERT_TRUE(channel.connect().has_value());
  LAJTAGTransport transport(TclRun::overChannel(channel), 0x32, 8, std::chrono::milliseconds(100));
  // The channel would wait an hour: the transport's own limit answered.
  EXPECT_EQ(transport.open({}).error(), LATransportFailure{LATransportFailure::NoAnswer{}});

  std::stop_source stop;
  // Declared after the stop source it refers to, so the thread is joined before that source is
  // destroyed.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  // Channel and transport would both wait an hour now, so only the stop request can end this read.
  LAJTAGTransport patient(TclRun::overChannel(channel), 0x32, 8, std::chrono::hours(1));
  EXPECT_EQ(patient.readStatus(stop.get_token()).error(), LATransportFailure{LATransportFailure::Cancelled{}});
}

}  // namespace
}  // namespace quarnel
