/*
 * Runs a real VXJTAGClient against a simulated adapter and checks numbering, time limits, stream
 * frames, batches and shutdown. The client takes its time from a manual executor, so a time limit
 * expires only when a test moves that clock. A request that is meant to hang runs on another
 * thread: the test waits until the adapter has counted it, moves the clock or ends the link, then
 * collects the result. Faults are injected just before the request they should hit, and the
 * adapter's counters show afterwards what was written.
 */
#include "jtag/VXJTAGClient.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <gtest/gtest.h>

#include <future>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using VXJTAG::Command;
using Fault = SimulatedVXJTAG::Fault;
using VXJTAGClientFailure = VXJTAGClient::Failure;

// The client gets a 2 s request limit and a 10 s grace period for the numbers of timed-out
// requests. Bit 5 of the capabilities is the one streamsCellMask() reports.
struct Rig {
  explicit Rig(std::vector<SimulatedTAP> chain = {SimulatedTAP(0x0362D093, 6), SimulatedTAP(0x41111043, 8)},
               std::uint32_t capabilities = 1u << 5)
      : adapter(std::make_shared<SimulatedVXJTAG>(std::move(chain), capabilities)),
        clock(std::make_shared<ManualExecutor>()),
        client(VXJTAGClient::make(adapter, 2s, clock, 10s)) {
    client->start();
  }
  // Runs a request on another thread while the test moves the clock.
  template <class F>
  auto later(F work) {
    // The future of std::async blocks in its destructor until the work ends, so a test has to let
    // the request finish (by clock, reply or closed link) before the future leaves scope, or it
    // hangs.
    return std::async(std::launch::async, std::move(work));
  }
  // Waits until the adapter has seen `requests` requests.
  void awaitRequests(std::int64_t requests) const {
    while (adapter->counters().requests < requests) std::this_thread::sleep_for(1ms);
  }
  // Members are initialised in this order, and client is built from the other two, so it has to
  // stay last.
  std::shared_ptr<SimulatedVXJTAG> adapter;
  std::shared_ptr<ManualExecutor> clock;
  std::shared_ptr<VXJTAGClient> client;
};

TEST(VXJTAGClient, ServesEveryCommandThroughTheSimulatedAdapter) {
  Rig rig;
  const auto info = rig.client->info();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->firmwareVersion, 0x0102);
  EXPECT_TRUE(info->streamsCellMask());
  EXPECT_EQ(info->serial, (Bytes{'S', 'I', 'M', '1'}));
  // The reply carries the rate the adapter applied, not the one asked for: 50 MHz comes back as 30
  // MHz.
  EXPECT_EQ(rig.client->setTCK(50'000'000), 30'000'000u);
  EXPECT_EQ(rig.adapter->appliedTCK(), 30'000'000u);
  const auto chain = rig.client->detectChain();
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_EQ(chain->idcodes, (std::vector<std::uint32_t>{0x0362D093, 0x41111043}));
  EXPECT_EQ(chain->irLength, 14);

  // IDCODE into both IRs (6 + 8 bits), then read both 32-bit registers.
  Bytes ir = littleEndianBytes(14);
  // The bytes are end state 1 (idle), a zero flag, then 14 bits sent lowest first. 0x41 sets bit
  // 0, the lowest bit of the 6-bit IR, and bit 6, the lowest bit of the 8-bit IR behind it, so
  // both devices get the value 1.
  ir.insert(ir.end(), {1, 0, 0x41, 0x00});  // instruction 1 in both devices
  Bytes dr = littleEndianBytes32(64);
  dr.insert(dr.end(), {1, 1});
  dr.resize(dr.size() + 8, 0);
  const auto replies = rig.client->batch({{Command::scanIR, ir}, {Command::scanDR, dr}});
  ASSERT_TRUE(replies) << replies.error().message();
  ASSERT_EQ(replies->size(), 2u);
  EXPECT_EQ((*replies)[1].command, 0x13);
  // One status byte, then 64 captured bits in 8 bytes. The two registers therefore start at
  // offsets 1 and 5.
  ASSERT_EQ((*replies)[1].bytes.size(), 9u);
  EXPECT_EQ((*replies)[1].bytes[0], 0);
  EXPECT_EQ(VXJTAG::readLE32((*replies)[1].bytes, 1), 0x0362D093u);
  EXPECT_EQ(VXJTAG::readLE32((*replies)[1].bytes, 5), 0x41111043u);
  // Info, TCK, chain detection and the batch used one number apiece; the two scans inside the
  // batch share number 3.
  EXPECT_EQ(rig.adapter->counters().sequences, (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

TEST(VXJTAGClient, RepliesGoneWrong) {
  struct Case {
    Fault fault;
    std::uint8_t status;
    std::optional<VXJTAGClientFailure> failure;
  };
  // Split and garbage replies must still give a result. A refusal keeps the status byte and the
  // command, and a failed write surfaces as a link error with the IOReturn text.
  const Case cases[] = {
      {Fault::split, 0, std::nullopt},
      {Fault::garbage, 0, std::nullopt},
      {Fault::refuse, 4, VXJTAGClientFailure{VXJTAG::ProtocolError{VXJTAG::ProtocolError::Refused{Command::getInfo, 4}}}},
      {Fault::refuse, 6, VXJTAGClientFailure{VXJTAG::ProtocolError{VXJTAG::ProtocolError::Refused{Command::getInfo, 6}}}},
      {Fault::failWrite, 0, VXJTAGClientFailure{VXJTAGClientFailure::Link{"The vxJTAG didn't answer: IOReturn 0xe00002d6"}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.adapter->injectNext(c.fault, c.status);
    const auto info = rig.client->info();
    if (c.failure) {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error(), *c.failure) << info.error().message();
    } else {
      EXPECT_TRUE(info) << info.error().message();
    }
    // The client goes on after any of these.
    EXPECT_TRUE(rig.client->setTCK(1'000'000));
  }
}

// A reply with the wrong command code doesn't complete the request, so it ends just like a lost
// one. The limit is exact: still waiting at 1999 ms, failed at 2000 ms.
TEST(VXJTAGClient, WrongCodeOrLostRepliesRunIntoTheTimeLimit) {
  for (const auto fault : {Fault::wrongCode, Fault::lost}) {
    Rig rig;
    rig.adapter->injectNext(fault);
    auto info = rig.later([&] { return rig.client->info(); });
    // Without this wait the clock could move before the request exists, and its 2 s would then run
    // from the later time.
    rig.awaitRequests(1);
    rig.clock->advance(1999ms);
    // These 20 ms are real time, giving a request that ended too early the chance to show it.
    EXPECT_EQ(info.wait_for(20ms), std::future_status::timeout);
    rig.clock->advance(1ms);
    EXPECT_EQ(info.get().error(), VXJTAGClientFailure{VXJTAGClientFailure::Timeout{Command::getInfo}});
  }
}

// After a timeout the number stays reserved: once the numbers wrap, the
// late reply cannot be taken for a newer request's.
TEST(VXJTAGClient, LateReplyAfterWrapIsCountedAndDropped) {
  Rig rig;
  rig.adapter->injectNext(Fault::late);
  auto first = rig.later([&] { return rig.client->info(); });
  rig.awaitRequests(1);
  rig.clock->advance(2s);
  EXPECT_FALSE(first.get());
  // The first request took number 0, so these 255 take 1 to 255 and the counter wraps back to 0.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(rig.client->setTCK(1000));
  // Number 0 is still reserved: the next request takes 1.
  rig.adapter->injectNext(Fault::lost);
  // The new request is again getInfo, the same command as the late reply, so only the number can
  // tell them apart. Its own reply is lost to keep it waiting while the late one arrives.
  auto next = rig.later([&] { return rig.client->info(); });
  // 1 timed-out request, 255 TCK settings and this one make 257.
  rig.awaitRequests(257);
  EXPECT_EQ(rig.adapter->counters().sequences.back(), 1);
  rig.adapter->releaseLateReplies();
  while (rig.client->lateReplies() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(next.wait_for(20ms), std::future_status::timeout);
  rig.clock->advance(2s);
  EXPECT_EQ(next.get().error(), VXJTAGClientFailure{VXJTAGClientFailure::Timeout{Command::getInfo}});
  EXPECT_EQ(rig.client->lateReplies(), 1);
  EXPECT_TRUE(rig.client->info());
}

TEST(VXJTAGClient, GracePeriodFreesAReservedNumber) {
  Rig rig;
  rig.adapter->injectNext(Fault::lost);
  auto first = rig.later([&] { return rig.client->info(); });
  rig.awaitRequests(1);
  rig.clock->advance(2s);
  EXPECT_FALSE(first.get());
  // The grace period runs out here, so after 255 more requests the wrap lands on number 0 again
  // instead of skipping it.
  rig.clock->advance(10s);
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(rig.client->setTCK(1000));
  EXPECT_TRUE(rig.client->info());
  EXPECT_EQ(rig.adapter->counters().sequences.back(), 0);
}

TEST(VXJTAGClient, StreamFramesAreRoutedAndDropsReported) {
  Rig rig;
  // Twelve bytes is the shortest payload a stream frame can have; the tag fills it so that
  // payload[0] identifies the frame.
  const auto stream = [](std::uint8_t tag) { return VXJTAG::Frame{0x32, 0, 0, Bytes(12, tag)}; };
  rig.client->setDroppingStreamFrames(true);
  rig.adapter->push(stream(1));
  EXPECT_TRUE(rig.client->info());  // the frame has been read by now
  rig.client->setDroppingStreamFrames(false);
  // The start reply (one byte) answers the request even with stream frames around.
  rig.adapter->push(stream(2));
  EXPECT_TRUE(rig.client->request(Command::bsrStreamStart, VXJTAG::streamStartPayload(0, 0, {}, 8)));
  const auto first = rig.client->nextStreamFrame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame.payload[0], 2);
  // Frame 1 was discarded on request, which doesn't count as a drop.
  EXPECT_EQ(first->droppedBefore, 0);

  // The queue discards its oldest frames when full: with three too many, tags 0, 1 and 2 go and
  // tag 3 is the first one left.
  for (std::size_t i = 0; i < VXJTAGClient::streamCapacity + 3; ++i) rig.adapter->push(stream(std::uint8_t(i)));
  // The reply comes after the pushed frames, so the overflow is complete before the first frame is
  // taken out.
  EXPECT_TRUE(rig.client->info());
  const auto afterDrop = rig.client->nextStreamFrame();
  ASSERT_TRUE(afterDrop);
  EXPECT_EQ(afterDrop->droppedBefore, 3);
  EXPECT_EQ(afterDrop->frame.payload[0], 3);
  // The count is handed out once, with the first frame after the gap.
  EXPECT_EQ(rig.client->nextStreamFrame()->droppedBefore, 0);
}

TEST(VXJTAGClient, EndOfTheLinkFailsEveryWaitingRequest) {
  struct Case {
    bool unplug;
    VXJTAGClientFailure failure;
  };
  for (const auto& c : {Case{false, VXJTAGClientFailure{VXJTAGClientFailure::Closed{}}},
                        Case{true, VXJTAGClientFailure{VXJTAGClientFailure::Link{"The vxJTAG was unplugged."}}}}) {
    Rig rig;
    // With its reply lost and the clock standing still, the request can end only through the link.
    rig.adapter->injectNext(Fault::lost);
    auto waiting = rig.later([&] { return rig.client->info(); });
    rig.awaitRequests(1);
    if (c.unplug) rig.adapter->unplug();
    else rig.adapter->close();
    EXPECT_EQ(waiting.get().error(), c.failure);
    EXPECT_EQ(rig.client->nextStreamFrame(), std::nullopt);
    // The first reason for the end is kept: a later finish() doesn't replace it, and new requests
    // fail with it too.
    rig.client->finish(VXJTAGClientFailure{VXJTAGClientFailure::Cancelled{}});
    EXPECT_EQ(rig.client->ended(), c.failure);
    EXPECT_EQ(rig.client->setTCK(1000).error(), c.failure);
  }
}

TEST(VXJTAGClient, OversizedBatchIsRefusedBeforeAnythingIsWritten) {
  Rig rig;
  // A batch entry has a 16-bit length, so 70000 bytes can't be expressed.
  const auto result = rig.client->batch({{Command::scanDR, Bytes(70000, 0)}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            (VXJTAGClientFailure{VXJTAG::ProtocolError{VXJTAG::ProtocolError::PayloadTooLong{Command::scanDR, 70000}}}));
  EXPECT_EQ(rig.adapter->counters().writes, 0);
}

// Payload of a scan: 32-bit bit count, end state, flag, then the data rounded up to whole bytes.
// 4096 bits give 4 + 2 + 512 = 518 bytes, or 526 with the 8-byte frame header.
Bytes scanPayload(std::uint32_t bits, std::uint8_t fill) {
  Bytes payload = littleEndianBytes32(bits);
  payload.insert(payload.end(), {std::uint8_t(VXJTAG::EndState::idle), 0});
  payload.resize(payload.size() + (bits + 7) / 8, fill);
  return payload;
}

TEST(VXJTAGClient, PipelinedScansWriteWholeBlocksAndEndWithOneBarrier) {
  Rig rig;
  const std::vector<Bytes> payloads(40, scanPayload(4096, 0x5A));
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const auto written = rig.client->writeScans(
      payloads, 16384, [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); }, 20000, 512);
  ASSERT_TRUE(written) << written.error().message();
  const auto counters = rig.adapter->counters();
  // A block closes with the frame that reaches 16384 bytes: 31 frames are 16306, 32 are 16832. The
  // other 8 frames form the second block, and the last 8 bytes are the barrier, a header without
  // payload.
  EXPECT_EQ(counters.writeSizes, (std::vector<std::int64_t>{32 * 526, 8 * 526, 8}));
  // Progress counts 512 data bytes per scan and stops at the total: 40 scans are 20480 but are
  // reported as 20000.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{16384, 20000}, {20000, 20000}}));
  // Only the barrier waits for its reply; it is also the 41st request.
  EXPECT_EQ(counters.roundTrips, 1);
  EXPECT_EQ(counters.requests, 41);
  EXPECT_EQ(counters.sequences[39], 39);
}

TEST(VXJTAGClient, PipelinedScanEdges) {
  {
    Rig rig;
    ASSERT_TRUE(rig.client->writeScans(std::vector<Bytes>(300, scanPayload(8, 1)), 16384, {}, 0, 0));
    const auto sequences = rig.adapter->counters().sequences;
    EXPECT_EQ(sequences[255], 255);
    EXPECT_EQ(sequences[256], 0);
    // Numbers wrap within one call: the scan at index 299 gets 299 - 256 = 43.
    EXPECT_EQ(sequences[299], 43);
  }
  {
    Rig rig;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(rig.client->writeScans({scanPayload(8, 1)}, 16384, {}, 0, 0, stop.get_token()).error(),
              VXJTAGClientFailure{VXJTAGClientFailure::Cancelled{}});
    rig.client->close();
    EXPECT_EQ(rig.client->writeScans({scanPayload(8, 1)}, 16384, {}, 0, 0).error(), VXJTAGClientFailure{VXJTAGClientFailure::Closed{}});
    // Covers both attempts: a stop requested beforehand and a closed client are noticed before the
    // first block goes out.
    EXPECT_EQ(rig.adapter->counters().writes, 0);
  }
}

// A few rounds, since the reader may meet the earlier frame before
// prepare() has a chance to say it drops.
TEST(VXJTAGClient, PrepareStopsAnEarlierStreamAndDropsItsFrames) {
  for (int round = 0; round < 8; ++round) {
    Rig rig;
    rig.adapter->push(VXJTAG::Frame{0x32, 0, 0, Bytes(12, 9)});
    rig.client->prepare();
    EXPECT_EQ(rig.adapter->counters().requests, 1);
    // Closing first lets nextStreamFrame() return instead of waiting for a frame that shouldn't be
    // there.
    rig.client->close();
    EXPECT_EQ(rig.client->nextStreamFrame(), std::nullopt) << "round " << round;
    EXPECT_EQ(rig.client->ended(), VXJTAGClientFailure{VXJTAGClientFailure::Closed{}});
  }
}

}  // namespace
}  // namespace quarnel
