/*
 * Runs the driver against a simulated chip and compares what the chip saw, its USB writes,
 * counters and TAP states, with what the driver returned. Tests build a DriverRig, open it, act
 * through the driver and then look at the chip. Opening through opened() leaves the write log
 * empty, so the expected writes belong to the operation under test. The later tests break the link
 * by silence, delay or unplugging, and check which error comes back and whether the next operation
 * can still be believed.
 */
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/simulated/DriverRig.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Variant = MPSSE::Variant;
using State = SimulatedTAP::State;

// One element of writes is one USB write, so the grouping of the commands is checked along with
// their order. The divisor is the raw value the chip holds, not a frequency.
struct OpenCase {
  const char* name;
  Variant variant;
  std::vector<Bytes> writes;
  std::uint16_t divisor;
};

class MPSSEJTAGOpen : public testing::TestWithParam<OpenCase> {};

// Calls open() directly instead of using opened(), because the opening traffic itself is compared.
// Both variants must end at exactly 1 MHz although their divisors differ: 30 MHz / (29 + 1) and 6
// MHz / (5 + 1).
TEST_P(MPSSEJTAGOpen, SetsTheChipUpInOrder) {
  const auto& c = GetParam();
  DriverRig rig(c.variant, {deviceTAP("gowin", "GW1NR-9")});
  ASSERT_TRUE(rig.driver->open());
  using R = SimulatedFTDI::ControlRequest;
  EXPECT_EQ(rig.chip->controlRequests(),
            (std::vector<R>{{0, 0}, {0, 1}, {0, 2}, {9, 2}, {0x0B, 0}, {0x0B, 0x0200}}));
  EXPECT_EQ(rig.chip->writes(), c.writes);
  EXPECT_EQ(rig.chip->divisor(), c.divisor);
  EXPECT_EQ(rig.driver->hertz(), 1'000'000u);
  EXPECT_EQ(rig.chip->tap(0).state(), State::idle);
  EXPECT_TRUE(rig.chip->violations().empty());
}

// After the lone first byte come the setup command, the divisor with its low byte first (0x1D =
// 29), and the TAP reset: five clocks with TMS high and one low, ending in idle. Full speed needs
// two commands for those six clocks.
INSTANTIATE_TEST_SUITE_P(
    Variants, MPSSEJTAGOpen,
    testing::Values(
        OpenCase{"HighSpeed",
                 Variant::highSpeed,
                 {{0xAA}, {0x8A, 0x97, 0x8D, 0x85, 0x80, 0x08, 0x0B}, {0x86, 0x1D, 0x00},
                  {0x4B, 0x05, 0x1F}},
                 29},
        OpenCase{"FullSpeed",
                 Variant::fullSpeed,
                 {{0xAA}, {0x85, 0x80, 0x08, 0x0B, 0x82, 0x08, 0x0B}, {0x86, 0x05, 0x00},
                  {0x4B, 0x04, 0x9F, 0x4B, 0x00, 0x80}},
                 5}),
    [](const auto& info) { return info.param.name; });

// A wrong echo and a missing one are told apart: the first puts the received bytes into the error
// as hex, the second is a plain timeout. The 100 ms allowance keeps the silent case short.
TEST(MPSSEJTAG, OpenChecksTheSyncEcho) {
  DriverRig garbled(Variant::highSpeed, {});
  garbled.chip->setGarbledEcho(true);
  EXPECT_EQ(garbled.driver->open().error(),
            JTAGScanFailure::unexpectedAnswer("sync answered 0000"));
  DriverRig silent(Variant::highSpeed, {}, 100ms);
  silent.chip->setSilent(true);
  EXPECT_EQ(silent.driver->open().error(), JTAGScanFailure::timeout());
}

// Bits go out lowest first, and the first ones end up in the device next to TDO. Four ones for
// device 0, then 0x2A at bit 4, then eight ones for device 2 give 0x3FEAF, which is AF FE 03 in 18
// bits. The offset 4 is where the target's bits start.
TEST(MPSSEJTAG, ScanIRIsPaddedForTheChain) {
  DriverRig rig(Variant::highSpeed, {SimulatedTAP(0x11, 4), SimulatedTAP(0x22, 6), SimulatedTAP(0x33, 8)});
  rig.opened().driver->setChain(JTAGChain{{{0x11, 4}, {0x22, 6}, {0x33, 8}}, 1});
  const Bytes data{0x2A};
  EXPECT_EQ(rig.driver->padForChain(data, 6, true), (MPSSEJTAG::Padded{{0xAF, 0xFE, 0x03}, 18, 4}));
  ASSERT_EQ(rig.driver->scanIR(data, 6, false), Bytes{});
  // One write holds the whole scan. TMS 1, 1, 0, 0 enters Shift-IR, two whole bytes and one bit
  // follow, and the 18th bit goes out in the TMS command 0x81: bit 7 is its data, bit 0 raises TMS
  // to leave the shift state. TMS 1, 0 then returns to idle.
  EXPECT_EQ(rig.chip->writes(),
            (std::vector<Bytes>{{0x4B, 0x03, 0x03, 0x19, 0x01, 0x00, 0xAF, 0xFE, 0x1B, 0x00, 0x03,
                                 0x4B, 0x00, 0x81, 0x4B, 0x01, 0x01}}));
  // Each TAP took its own piece: BYPASS around the target's instruction.
  EXPECT_EQ(rig.chip->tap(0).instruction(), 0x0Fu);
  EXPECT_EQ(rig.chip->tap(1).instruction(), 0x2Au);
  EXPECT_EQ(rig.chip->tap(2).instruction(), 0xFFu);
  EXPECT_EQ(rig.chip->tap(1).state(), State::idle);

  // A chain of one device and no chain at all both leave the data unpadded, with offset 0.
  rig.driver->setChain(JTAGChain{{{0x11, 4}}, 0});
  EXPECT_EQ(rig.driver->padForChain(data, 6, true), (MPSSEJTAG::Padded{{0x2A}, 6, 0}));
  rig.driver->setChain(std::nullopt);
  EXPECT_EQ(rig.driver->padForChain(data, 6, false), (MPSSEJTAG::Padded{{0x2A}, 6, 0}));
}

// The target sits next to TDI, so its answer comes out behind one bypass bit from each of the
// other two devices. That is the offset 2 which the driver has to cut off before packing the 11
// bits.
TEST(MPSSEJTAG, ScanDRReadsTheTargetsBitsOnly) {
  for (auto variant : {Variant::highSpeed, Variant::fullSpeed}) {
    SimulatedTAP target(0x0100581B, 8, 0x11);
    target.addRegister(0x42, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1});  // 0x5CD
    DriverRig rig(variant, {SimulatedTAP(0x0362D093, 6), SimulatedTAP::bypassOnly(5), target});
    rig.opened().driver->setChain(JTAGChain{{{0x0362D093, 6}, {0, 5}, {0x0100581B, 8}}, 2});
    EXPECT_EQ(rig.driver->padForChain(Bytes{0, 0}, 11, false).offset, 2);
    ASSERT_TRUE(rig.driver->scanIR(Bytes{0x42}, 8, false));
    EXPECT_EQ(rig.driver->scanDR(Bytes{0x00, 0x00}, 11, true), (Bytes{0xCD, 0x05}));
    // The same value is read again although the scan before shifted zeros in, because the
    // simulated register captures its preset bits. The data 0x555 makes the padding visible below:
    // two ones ahead of the alternating bits.
    EXPECT_EQ(rig.driver->scanDRThroughPause(Bytes{0x55, 0x05}, 11, true), (Bytes{0xCD, 0x05}));
    // The target, next to TDI, sees the two bypass bits go through first.
    EXPECT_EQ(rig.chip->tap(2).lastDRShift(),
              (std::vector<bool>{1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    ASSERT_TRUE(rig.driver->idle(100));
    EXPECT_EQ(rig.chip->tap(2).state(), State::idle);
    EXPECT_TRUE(rig.chip->violations().empty());
  }
}

TEST(MPSSEJTAG, RunSendsOneWriteAndReadsOnlyWhatItCaptures) {
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")}, 100ms);
  rig.opened();
  EXPECT_EQ(rig.driver->run(MPSSE::Program(Variant::highSpeed)), std::vector<Bytes>{});
  EXPECT_TRUE(rig.chip->writes().empty());

  // 1,000 answer bytes at 1 MHz add 8 ms to the fixed allowance.
  rig.chip->setSilent(true);
  MPSSE::Program program(Variant::highSpeed);
  // TMS 1, 0, 0 leads from idle through Select-DR and Capture-DR into Shift-DR.
  program.clockTMS({true, false, false});
  program.shift(Bytes(1000, 0xFF), 8000, true, true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.driver->run(program).error(), JTAGScanFailure::timeout());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 108ms);
  // The timeout caused no second write: the failed call neither repeats its commands nor repairs
  // the link itself.
  EXPECT_EQ(rig.chip->counters().bulkOuts, 1);
}

TEST(MPSSEJTAG, RunScansBatchesWithoutReading) {
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  rig.opened();
  // An empty list succeeds without touching USB.
  ASSERT_TRUE(rig.driver->runScans({}));
  EXPECT_EQ(rig.chip->counters().bulkOuts, 0);

  const std::vector<JTAGScan> small{JTAGScan::ir(Bytes{0x15}, 8), JTAGScan::dr(Bytes{1, 2}, 16),
                                    JTAGScan::drThroughPause(Bytes{3}, 8), JTAGScan::idle(10)};
  ASSERT_TRUE(rig.driver->runScans(small));
  EXPECT_EQ(rig.chip->counters().bulkOuts, 1);
  EXPECT_EQ(rig.chip->tap(0).instruction(), 0x15u);
  EXPECT_EQ(rig.chip->tap(0).state(), State::idle);

  // Three 40 KB scans: the second pushes the batch past 64 KiB.
  rig.chip->resetCounters();
  // The limit is checked after a scan has been added, and a scan is not split between batches. The
  // first batch therefore grows to 80,000 data bytes, and the third scan goes out alone.
  const std::vector<JTAGScan> large(3, JTAGScan::dr(Bytes(40'000, 0xA5), 320'000));
  ASSERT_TRUE(rig.driver->runScans(large));
  EXPECT_EQ(rig.chip->counters().bulkOuts, 2 + 1);  // 80 KB goes out in two USB requests
  EXPECT_EQ(rig.chip->counters().inBytes, 0);

  // With the stop requested beforehand, the call must fail before its first write, which leaves
  // the TAP where it was.
  std::stop_source stop;
  stop.request_stop();
  rig.chip->resetCounters();
  EXPECT_EQ(rig.driver->runScans(small, stop.get_token()).error(), JTAGScanFailure::cancelled());
  EXPECT_EQ(rig.chip->counters().bulkOuts, 0);
}

// Empty shifts are outside the contract; they must still not strand the TAP
// in a shift state or loop for ever.
TEST(MPSSEJTAG, EmptyShiftsSendNothing) {
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  rig.opened();
  EXPECT_EQ(rig.driver->scanDR(Bytes{}, 0, true), Bytes{});
  // Three samples of zero bits are three empty captures, not an empty list: the result keeps one
  // entry for each sample asked for.
  EXPECT_EQ(rig.driver->sampleDR(0, 3), std::vector<Bytes>(3));
  ASSERT_TRUE(rig.driver->streamDR(Bytes{}, 0, {}, 0));
  ASSERT_TRUE(rig.driver->runScans({JTAGScan::dr(Bytes{}, 0), JTAGScan::idle(0)}));
  EXPECT_EQ(rig.chip->counters().bulkOuts, 0);
  EXPECT_EQ(rig.chip->tap(0).state(), State::idle);
}

// close() has to release the chip even when the link is gone and commands fail. On a working link
// it also takes the chip out of MPSSE mode, and later operations report the link as closed.
TEST(MPSSEJTAG, CloseAfterUnplugStillReleasesTheChip) {
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  rig.opened().chip->unplug();
  EXPECT_EQ(rig.driver->resetTAP().error(), JTAGScanFailure::link("the board was unplugged"));
  rig.driver->close();
  EXPECT_TRUE(rig.chip->released());

  DriverRig clean(Variant::highSpeed, {});
  clean.opened().driver->close();
  EXPECT_EQ(clean.chip->controlRequests().back(), (SimulatedFTDI::ControlRequest{0x0B, 0}));
  EXPECT_FALSE(clean.chip->inMPSSEMode());
  EXPECT_EQ(clean.driver->resetTAP().error(), JTAGScanFailure::link("closed"));
}

// The scan carries 1,000 data bytes, so the link is lost partway through the write. The error must
// surface although the scan reads nothing back.
TEST(MPSSEJTAG, UnplugMidTransferFailsTheOperation) {
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")});
  rig.opened().chip->unplugAfterOutBytes(100);
  EXPECT_EQ(rig.driver->runScans({JTAGScan::dr(Bytes(1000, 0), 8000)}).error(),
            JTAGScanFailure::link("the board was unplugged"));
}

// Answer bytes that come after a read gave up must not become the next
// operation's answer.
TEST(MPSSEJTAG, LateAnswerAfterATimeoutIsNotTakenForTheNextOne) {
  SimulatedTAP device(0x0100581B, 8, 0x11);
  device.addRegister(0x42, std::vector<bool>(64, true));
  DriverRig rig(Variant::highSpeed, {device}, 100ms);
  rig.opened();
  ASSERT_TRUE(rig.driver->scanIR(Bytes{0x42}, 8, false));
  // The delay outlasts the rig's 100 ms allowance, so the scan gives up while its answer is still
  // to come.
  rig.chip->setAnswerDelay(150ms);
  EXPECT_EQ(rig.driver->scanDR(Bytes(8, 0), 64, true).error(), JTAGScanFailure::timeout());
  rig.chip->setAnswerDelay(0ms);
  // The IR captures ...01; the late all-ones answer would read 0xFF.
  EXPECT_EQ(rig.driver->scanIR(Bytes{0x11}, 8, true), Bytes{0x01});
  // Instruction 0x11 selected the IDCODE register, so the bytes are 0x0100581B, lowest byte first.
  // A data scan after the instruction scan shows that the link stays in step.
  EXPECT_EQ(rig.driver->scanDR(Bytes(4, 0), 32, true), (Bytes{0x1B, 0x58, 0x00, 0x01}));
  EXPECT_TRUE(rig.chip->violations().empty());
}

// The first scan times out, and the one after it reports the link as out of step. That error
// sticks: once the chip answers again, resetTAP still returns the same one, until open() starts
// afresh.
TEST(MPSSEJTAG, ALinkThatCannotBeBroughtBackInStepIsReportedBroken) {
  DriverRig rig(Variant::highSpeed, {deviceTAP("gowin", "GW1NR-9")}, 50ms);
  rig.opened().chip->setSilent(true);
  EXPECT_EQ(rig.driver->scanDR(Bytes(4, 0), 32, true).error(), JTAGScanFailure::timeout());
  const auto broken = rig.driver->scanDR(Bytes(4, 0), 32, true);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().text().find("out of step"), std::string::npos);
  rig.chip->setSilent(false);
  EXPECT_EQ(rig.driver->resetTAP().error(), broken.error());
  // A new open starts from a reset channel.
  ASSERT_TRUE(rig.driver->open());
  EXPECT_TRUE(rig.driver->resetTAP());
}

}  // namespace
}  // namespace quarnel
