// Chain discovery, register measurement, batched sampling and streamed
// loads of the MPSSE driver, on the simulated FTDI chip.
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/simulated/DriverRig.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Variant = MPSSE::Variant;
using State = SimulatedTAP::State;

// Position 0 in the chain is the device next to TDO. The expected reading pairs the IDCODEs in
// that order with the sum of the instruction lengths, and a device without an IDCODE stands in the
// list as 0.
struct DetectCase {
  const char* name;
  std::vector<SimulatedTAP> chain;
  JTAGScanning::ChainReading expected;
};

class MPSSEJTAGDetect : public testing::TestWithParam<DetectCase> {};

// The parameter is const, so its TAPs keep the instruction they were built with and serve as the
// reference after the driver has scanned the rig's chain. Two round trips are expected whatever
// the variant or the chain length, 17 devices included.
TEST_P(MPSSEJTAGDetect, ReadsIDCODEsAndTheTotalIRLength) {
  for (auto variant : {Variant::highSpeed, Variant::fullSpeed}) {
    DriverRig rig(variant, GetParam().chain);
    rig.opened();
    EXPECT_EQ(rig.driver->detectChain(), GetParam().expected);
    EXPECT_EQ(rig.chip->counters().roundTrips, 2);
    // The reset at the end gave every device its IDCODE instruction back.
    for (std::size_t i = 0; i < GetParam().chain.size(); ++i) {
      EXPECT_EQ(rig.chip->tap(i).instruction(), GetParam().chain[i].instruction());
      EXPECT_EQ(rig.chip->tap(i).state(), State::idle);
    }
    EXPECT_TRUE(rig.chip->violations().empty());
  }
}

std::vector<SimulatedTAP> seventeen() {
  std::vector<SimulatedTAP> chain;
  for (int i = 0; i < 17; ++i) chain.push_back(deviceTAP("xilinx7", "XC7A35T"));
  return chain;
}

// The second case adds 5 and 6 instruction bits to 11. In the third the list of IDCODEs stops at
// 16, while the instruction length still covers the whole chain, 17 * 6 = 102 bits.
INSTANTIATE_TEST_SUITE_P(
    Chains, MPSSEJTAGDetect,
    testing::Values(
        DetectCase{"OneGowin", {deviceTAP("gowin", "GW1NSR-4C")}, {{0x0100981B}, 8}},
        DetectCase{"BypassOnlyNextToTDO",
                   {SimulatedTAP::bypassOnly(5), deviceTAP("xilinx7", "XC7A35T")},
                   {{0, 0x0362D093}, 11}},
        DetectCase{"SeventeenReportsSixteen", seventeen(),
                   {std::vector<std::uint32_t>(16, 0x0362D093), 17 * 6}}),
    [](const auto& info) { return info.param.name; });

// The failure carries the level the line is stuck at, so both levels are tried, with a fresh rig
// for each. TDO is forced after opening, so the error comes from detectChain itself.
TEST(MPSSEJTAG, DetectChainWithStuckTDO) {
  DriverRig high(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  high.opened();
  high.chip->setStuckTDO(true);
  EXPECT_EQ(high.driver->detectChain().error(), JTAGScanFailure::tdoStuck(true));
  DriverRig low(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  low.opened();
  low.chip->setStuckTDO(false);
  EXPECT_EQ(low.driver->detectChain().error(), JTAGScanFailure::tdoStuck(false));
}

// The generator restarts from the same seed on each call, so runs are repeatable and a shorter
// pattern is the beginning of a longer one.
std::vector<bool> pattern(std::size_t bits) {
  std::vector<bool> out(bits);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < bits; ++i) out[i] = random() & 1;
  return out;
}

TEST(MPSSEJTAG, MeasureDRLength) {
  SimulatedTAP device(0x0100581B, 8, 0x11);
  device.addRegister(0x01, pattern(300));  // a boundary register
  for (auto variant : {Variant::highSpeed, Variant::fullSpeed}) {
    DriverRig rig(variant, {device});
    rig.opened();
    // Instruction 0x01 selects the 300-bit register. Without this scan the measurement would run
    // through whichever register was selected before.
    ASSERT_TRUE(rig.driver->scanIR(Bytes{0x01}, 8, false));
    rig.chip->resetCounters();
    EXPECT_EQ(rig.driver->measureDRLength(5000).value(), 300);
    // On full speed the pattern is capped at 2,048 bits a side (c = 256):
    // 4,096 bits come back in 511 whole bytes, 7 bits and the exit bit.
    if (variant == Variant::fullSpeed) {
      EXPECT_EQ(rig.chip->counters().inBytes, 513);
    }
    // A stuck line is not an error here, unlike in detectChain: the call succeeds and returns no
    // length.
    rig.chip->setStuckTDO(false);
    EXPECT_EQ(rig.driver->measureDRLength(5000).value(), std::nullopt);  // first zero at bit 8c
    rig.chip->setStuckTDO(true);
    EXPECT_EQ(rig.driver->measureDRLength(5000).value(), std::nullopt);
  }
}

TEST(MPSSEJTAG, SampleDRBatchesCaptures) {
  const auto cells = pattern(300);
  SimulatedTAP device(0x0100581B, 8, 0x11);
  device.addRegister(0x01, cells);
  DriverRig rig(Variant::fullSpeed, {device});
  rig.opened();
  ASSERT_TRUE(rig.driver->scanIR(Bytes{0x01}, 8, false));
  rig.chip->resetCounters();
  // A count of zero succeeds with an empty list and sends nothing over USB.
  EXPECT_EQ(rig.driver->sampleDR(300, 0), std::vector<Bytes>{});
  EXPECT_EQ(rig.chip->counters().bulkOuts, 0);

  const auto samples = rig.driver->sampleDR(300, 20);
  ASSERT_TRUE(samples);
  EXPECT_EQ(*samples, std::vector<Bytes>(20, packBits(cells)));
  // 512 bytes of shift data per batch over 38-byte captures: 13, then 7.
  EXPECT_EQ(rig.chip->counters().roundTrips, 2);
  // 300 bits pack into 38 bytes, but the last bit is clocked together with the TMS change and
  // comes back in a byte of its own. One capture therefore costs 39 answer bytes, and 20 cost 780.
  EXPECT_EQ(rig.chip->counters().inBytes, 20 * 39);  // 37 bytes, 3 bits, the exit bit
  EXPECT_TRUE(rig.chip->violations().empty());
}

// The chain must be set before the instruction scan, which then puts BYPASS around the target's 8
// bits. In a data scan the two neighbours add a bit each, one on either side of the 21 cells.
// sampleDR cuts them off, whereas measureDRLength reports the whole path, 21 + 2 = 23.
TEST(MPSSEJTAG, SampleDRTakesTheTargetOutOfAPaddedChain) {
  const auto cells = pattern(21);
  SimulatedTAP target(0x0100581B, 8, 0x11);
  target.addRegister(0x01, cells);
  DriverRig rig(Variant::highSpeed, {deviceTAP("xilinx7", "XC7A35T"), target, SimulatedTAP::bypassOnly(4)});
  rig.opened();
  rig.driver->setChain(JTAGChain{{{0x0362D093, 6}, {0x0100581B, 8}, {0, 4}}, 1});
  ASSERT_TRUE(rig.driver->scanIR(Bytes{0x01}, 8, false));
  EXPECT_EQ(rig.driver->sampleDR(21, 3), std::vector<Bytes>(3, packBits(cells)));
  EXPECT_EQ(rig.driver->measureDRLength(100).value(), 23);
}

// Undoes packBits as far as the given bit count, so a long stream can be compared with a shorter
// shift.
std::vector<bool> unpacked(const Bytes& data, std::int64_t bits) {
  std::vector<bool> out(static_cast<std::size_t>(bits));
  for (std::int64_t i = 0; i < bits; ++i) out[std::size_t(i)] = bitAt(data, i);
  return out;
}

// A million bits are 125,000 bytes, cut into pieces of 65,536 and 59,464. Progress is counted in
// bytes, not bits, and runs up to the total.
TEST(MPSSEJTAG, StreamDRInPiecesWithProgress) {
  const std::int64_t bits = 1'000'000;
  const Bytes stream = packBits(pattern(bits));
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  rig.opened();
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  ASSERT_TRUE(rig.driver->streamDR(
      stream, bits, [&](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); },
      bits));
  EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{65'536, 125'000},
                                                                          {125'000, 125'000}}));
  EXPECT_EQ(rig.chip->tap(0).lastDRShift(), unpacked(stream, bits));
  EXPECT_EQ(rig.chip->tap(0).state(), State::idle);
  EXPECT_EQ(rig.chip->counters().inBytes, 0);
  const auto writes = rig.chip->writes();
  ASSERT_EQ(writes.size(), 1u + 2u + 1u);  // into Shift-DR; a 64 KiB piece in two requests; the rest
  // The three extra bytes are the opcode and the 16-bit length in front of the piece.
  EXPECT_EQ(writes[1].size() + writes[2].size(), 3u + 65'536);  // no send-immediate: nothing is read

  DriverRig small(Variant::fullSpeed, {deviceTAP("gowin", "GW1NR-9")});
  small.opened();
  // The buffer is longer than the 1,000 bits asked for, so the bit count decides where the shift
  // ends. An empty progress callback is accepted.
  ASSERT_TRUE(small.driver->streamDR(stream, 1000, {}, 1000));
  EXPECT_EQ(small.chip->tap(0).lastDRShift(), unpacked(stream, 1000));
  EXPECT_EQ(small.chip->tap(0).state(), State::idle);
  EXPECT_TRUE(small.chip->violations().empty());
}

TEST(MPSSEJTAG, StreamDRThroughAChainCountsBypassBits) {
  const Bytes stream = packBits(pattern(100));
  DriverRig rig(Variant::highSpeed, {deviceTAP("xilinx7", "XC7A35T"), deviceTAP("gowin", "GW1NR-9")});
  rig.opened();
  rig.driver->setChain(JTAGChain{{{0x0362D093, 6}, {0x0100581B, 8}}, 1});
  std::int64_t last = 0;
  ASSERT_TRUE(rig.driver->streamDR(stream, 100, [&](std::int64_t done, std::int64_t) { last = done; }, 100));
  // The 100 stream bits and one bypass bit make 101, and the last report counts whole bytes: 101 /
  // 8 = 12.
  EXPECT_EQ(last, 101 / 8);
  const auto& shifted = rig.chip->tap(1).lastDRShift();
  // The target next to TDI keeps the last 100 bits shifted: the stream.
  EXPECT_EQ(std::vector<bool>(shifted.end() - 100, shifted.end()), unpacked(stream, 100));
}

// The stop is requested from inside a progress report while data is still left, so the driver has
// to leave Shift-DR before the stream is complete.
TEST(MPSSEJTAG, CancelledStreamReturnsToIdleAndKeepsTheLinkUsable) {
  for (auto variant : {Variant::highSpeed, Variant::fullSpeed}) {
    DriverRig rig(variant, {deviceTAP("gowin", "GW1NR-9")});
    rig.opened();
    std::stop_source stop;
    const Bytes stream(200'000, 0x5A);
    const auto result = rig.driver->streamDR(
        stream, 1'600'000, [&](std::int64_t, std::int64_t) { stop.request_stop(); }, 1'600'000,
        stop.get_token());
    EXPECT_EQ(result.error(), JTAGScanFailure::cancelled());
    // TMS clocks 1, 1, 0, packed lowest bit first as 0x03, lead from Shift-DR through Exit1-DR and
    // Update-DR to idle. The middle byte is the number of clocks minus one. On full speed bit 7 is
    // set as well, which holds TDI high.
    const Bytes exit = variant == Variant::highSpeed ? Bytes{0x4B, 0x02, 0x03}
                                                     : Bytes{0x4B, 0x02, 0x83};
    EXPECT_EQ(rig.chip->writes().back(), exit);
    EXPECT_EQ(rig.chip->tap(0).state(), State::idle);
    // Detecting the chain again shows that commands and answers still line up after the cancel.
    EXPECT_EQ(rig.driver->detectChain(), (JTAGScanning::ChainReading{{0x0100581B}, 8}));
  }
}

}  // namespace
}  // namespace quarnel
