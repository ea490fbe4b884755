/*
 * Runs LACapturing against a simulated analyzer through a real LAJTAGTransport and checks the
 * capture, the failures and the commands that reached the board. Each test builds a Bench, adjusts
 * the board or the layout, then either starts a timed capture or calls readLast or readOut, which
 * return their result directly. A timed capture moves on only when the test advances the manual
 * executor, whose clock also supplies the capture's time, so polls, timeout and cancellation fall
 * at exact milliseconds. Progress and result arrive in the Bench through callbacks.
 */
#include "readout/LACapturing.hpp"

#include "readout/LAJTAGTransport.hpp"
#include "readout/SimulatedAnalyzer.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using CapturingFailure = LACapturing::Failure;
using Progress = std::optional<std::pair<std::int64_t, std::int64_t>>;
using std::chrono::milliseconds;

// A 4-bit-address, 8-bit analyzer whose memory holds address * 3, read
// through the JTAG transport; the run polls on a manual clock.
struct Bench {
  rigs::SimulatedAnalyzer board;
  LogicAnalyzerLayout layout;
  ManualExecutor executor;
  std::optional<LAJTAGTransport> transport;
  std::vector<Progress> progress;
  std::optional<LACapturing::Result> result;
  std::stop_source stop;

  Bench() {
    for (std::uint64_t a = 0; a < 16; ++a) board.memory.push_back(a * 3);
    // Copied before the two changes below, so the status after a trigger differs from the one
    // before it only where the test says so.
    board.captured = board.status;
    board.captured.triggerAddress = 2;
    board.captured.preCount = 4;
    layout.lanes = {{"count", 0, 8}};
    // Four address bits match the 16 memory words filled above, and the lane's 8 bits match the
    // width handed to the transport; a mismatch would be refused before arming.
    layout.addressBits = 4;
    layout.preTrigger = 4;
    layout.clock = "clk";
    transport.emplace(board.run(), 0x32, 8);
    // A fatal assertion cannot be used in a constructor, so a failed open is only recorded here.
    EXPECT_TRUE(transport->open({}).has_value());
  }

  void capture(milliseconds timeout) {
    // The clock callback reads the executor's own time, so the deadline and the scheduled polls
    // share one time base. The callbacks keep a pointer to this Bench, which must therefore stay
    // in place while polls are pending.
    LACapturing::capture(
        *transport, layout, {timeout, milliseconds(50)}, executor,
        [this] { return std::chrono::steady_clock::time_point(executor.now()); }, stop.get_token(),
        [this](Progress p) { progress.push_back(p); }, [this](LACapturing::Result r) { result = std::move(r); });
  }
  bool armCommandSent() const {
    // The hex value ends in 100 when the low byte is zero and the next one holds code 1. A read,
    // code 2, would end in 200.
    for (const auto& command : board.commands)
      if (command.ends_with("100")) return true;  // code 1 placed at bit 8
    return false;
  }
};

TEST(LACapturing, ACaptureIsReadAfterThePollThatSeesTheToggle) {
  Bench bench;
  // With a poll every 50 ms, those at 50, 100 and 150 ms find nothing and the fourth, at 200 ms,
  // is the first to see the toggle.
  bench.board.triggerAfterPolls = 3;
  bench.capture(milliseconds(1000));
  EXPECT_FALSE(bench.result.has_value());
  bench.executor.advance(milliseconds(150));
  EXPECT_FALSE(bench.result.has_value()) << "three polls saw no toggle";
  bench.executor.advance(milliseconds(50));
  ASSERT_TRUE(bench.result.has_value());
  ASSERT_TRUE(bench.result->has_value()) << bench.result->error().message();
  const auto& capture = **bench.result;
  // Pre count 4 before trigger address 2: addresses 14, 15, 0, ... 13, all 16.
  ASSERT_EQ(capture.sampleCount(), 16);
  EXPECT_EQ(capture.triggerIndex, 4);
  EXPECT_EQ(capture.data[0], 14 * 3);
  EXPECT_EQ(capture.data[4], 2 * 3);
  // The first report has no counts because the run is still waiting for the trigger; counts begin
  // at 0 of 16 once reading starts.
  EXPECT_EQ(bench.progress.front(), std::nullopt);
  EXPECT_EQ(bench.progress[1], (Progress{{0, 16}}));
  EXPECT_EQ(bench.progress.back(), (Progress{{16, 16}}));
}

TEST(LACapturing, WaitingEndsInNoTriggerOrCancelledAndLeavesTheAnalyzerArmed) {
  {
    Bench bench;
    // A zero timeout ends the run inside the call itself: the result is there without advancing
    // the executor, and no poll is left queued.
    bench.capture(milliseconds(0));
    ASSERT_TRUE(bench.result.has_value());
    EXPECT_EQ(bench.result->error(), (CapturingFailure{CapturingFailure::NoTrigger{false}})) << "armed as the reference status said";
    EXPECT_EQ(bench.executor.pendingCount(), 0u);
  }
  {
    Bench bench;
    // The 120 ms limit falls between the polls at 100 and 150 ms, so advancing by 200 ms passes it
    // whichever of them notices. The flag is now true because the analyzer was armed during the
    // run.
    bench.capture(milliseconds(120));
    bench.executor.advance(milliseconds(200));
    ASSERT_TRUE(bench.result.has_value());
    EXPECT_EQ(bench.result->error(), (CapturingFailure{CapturingFailure::NoTrigger{true}}));
  }
  {
    Bench bench;
    bench.capture(milliseconds(1000));
    // The stop request comes between two polls, and the next 60 ms cover the poll due at 100 ms,
    // long before the 1000 ms timeout could end the run instead.
    bench.executor.advance(milliseconds(60));
    bench.stop.request_stop();
    bench.executor.advance(milliseconds(60));
    ASSERT_TRUE(bench.result.has_value());
    EXPECT_EQ(bench.result->error(), CapturingFailure{CapturingFailure::Cancelled{}});
    EXPECT_TRUE(bench.board.status.armed);
  }
}

TEST(LACapturing, AStatusOfAnotherBuildIsRefusedBeforeArming) {
  Bench bench;
  // The layout now claims 9 bits while the board still reports 8, so the failure carries the
  // board's own figures, width 8 and 4 address bits.
  bench.layout.lanes = {{"count", 0, 9}};
  bench.capture(milliseconds(1000));
  ASSERT_TRUE(bench.result.has_value());
  EXPECT_EQ(bench.result->error(),
            (CapturingFailure{CapturingFailure::Transport{{LATransportFailure::ProtocolError{{LAProtocol::Failure::LayoutMismatch{8, 4}}}}}}));
  EXPECT_FALSE(bench.armCommandSent());
}

TEST(LACapturing, BoardCountsBeyondTheLayoutNeverSizeARead) {
  struct Garbled {
    std::int64_t triggerAddress, preCount;
    LAProtocol::Failure failure;
  };
  // Each row is one step past its limit: 4 address bits allow addresses up to 15, and the layout's
  // pre-trigger of 4 allows a count of at most 4.
  for (const auto& g : {Garbled{16, 0, {LAProtocol::Failure::OutOfRange{"trigger address", 16, 15}}},
                        Garbled{0, 5, {LAProtocol::Failure::OutOfRange{"pre-trigger count", 5, 4}}}}) {
    Bench bench;
    bench.board.status.triggerAddress = g.triggerAddress;
    bench.board.status.preCount = g.preCount;
    const auto scans = bench.board.scans;
    const auto result = LACapturing::readLast(*bench.transport, bench.layout, {}, {});
    EXPECT_EQ(result.error(), (CapturingFailure{CapturingFailure::Transport{{LATransportFailure::ProtocolError{g.failure}}}}));
    EXPECT_EQ(bench.board.scans - scans, 1) << "the status only";
  }
  Bench wide;
  // Layout and status agree on 40 bits here, so comparing them finds nothing; the separate limit
  // of 24 address bits has to stop the read.
  wide.layout.addressBits = 40;
  wide.board.status.addressBits = 40;  // as a garbled status would claim
  EXPECT_EQ(LACapturing::readOut(*wide.transport, wide.layout, wide.board.status, {}, {}).error(),
            (CapturingFailure{CapturingFailure::Transport{
                {LATransportFailure::ProtocolError{{LAProtocol::Failure::OutOfRange{"address width", 40, 24}}}}}}));
}

TEST(LACapturing, ReadLastTakesTheWindowItsStatusDescribes) {
  Bench bench;
  // The window holds 16 - 4 + 0 = 12 samples and starts at 9 - 0, so it runs over addresses 9 to
  // 15 and then 0 to 4.
  bench.board.status.triggerAddress = 9;
  bench.board.status.preCount = 0;
  const auto capture = LACapturing::readLast(*bench.transport, bench.layout, {}, {});
  ASSERT_TRUE(capture.has_value());
  // No pre-trigger samples: the 12 from the trigger address on.
  ASSERT_EQ(capture->sampleCount(), 12);
  EXPECT_EQ(capture->data.front(), 9 * 3);
  EXPECT_EQ(capture->triggerIndex, 0);

  // Sample scans are sent as one Tcl list command, so this lets the status through and times out
  // only the read that follows. Returning nullopt leaves the answer to the board.
  bench.board.interfere = [](const std::string& command) -> std::optional<std::expected<std::string, TclRun::Failure>> {
    if (command.starts_with("list ")) return std::unexpected(TclRun::Failure{TclRun::Failure::Kind::timedOut, ""});
    return std::nullopt;
  };
  EXPECT_EQ(LACapturing::readLast(*bench.transport, bench.layout, {}, {}).error(),
            (CapturingFailure{CapturingFailure::Transport{{LATransportFailure::NoAnswer{}}}}));
}

}  // namespace
}  // namespace quarnel
