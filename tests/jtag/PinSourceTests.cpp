// The FTDI and vxJTAG pin sources against the simulated chip of live pins,
// behind the simulated FTDI chip and the simulated vxJTAG adapter.
#include "jtag/JTAGSessionSource.hpp"
#include "jtag/MPSSEPinSource.hpp"
#include "jtag/NativePinSource.hpp"
#include "jtag/PinSourceFailure.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"
#include "jtag/BSDLParser.hpp"
#include "support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Chip = SimulatedPinChip;

// Builds a setup that matches the simulated chip in every respect, so a test can spoil a single
// field and see the failure it causes. It names no openocd program, which the last test relies on.
PinMonitorSetup chipSetup() {
  PinMonitorSetup setup;
  setup.bsdl = BSDLParser::parse(Chip::bsdlText()).value();
  setup.boundaryRegister = BoundaryRegister::read(setup.bsdl, std::string(Chip::package), BoundaryRegister::ScanOrder::standard);
  // A port without a package pin is kept, with an empty pin name.
  for (const auto& pin : setup.boundaryRegister.pins)
    setup.signals.push_back({.name = pin.port, .pin = pin.packagePin.value_or(""), .inputCell = pin.inputCell});
  setup.probe.speedKHz = 6000;
  setup.device = USBDevice{};
  setup.ftdiRoute = FTDIRoute{0, 0x08, 0x0B};
  setup.expectedIDCODE = Chip::idcode;
  return setup;
}

// The chip's levels depend only on the number of the capture, so a test can work out the exact
// bits of any reading in advance.
std::vector<bool> expectedLevels(std::uint64_t capture) { return Chip::levels(capture); }

TEST(MPSSEPinSource, SamplesBatchesOfSixteenFromTheLiveRegister) {
  auto chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {Chip::tap()});
  auto source = MPSSEPinSource::sample(chipSetup(), chip->opener());
  ASSERT_TRUE(source) << source.error().message();
  auto& s = **source;
  EXPECT_EQ(s.foundIDCODE(), Chip::idcode);
  EXPECT_EQ(s.chipLength(), Chip::length);
  // A high-speed chip clocks at 60 MHz / ((1 + divisor) * 2), so divisor 4 gives 6 MHz.
  EXPECT_EQ(chip->divisor(), 4) << "6 MHz from the probe's speed";
  // The count is taken after the source has opened, so captures made while setting up don't shift
  // the expected levels.
  const auto before = chip->tap(0).sampleCaptures();
  double last = 0;
  for (std::uint64_t i = 0; i < 16; ++i) {
    const auto reading = s.nextSample({});
    ASSERT_TRUE(reading) << reading.error().message();
    EXPECT_EQ(reading->bits, expectedLevels(before + i)) << i;
    EXPECT_GT(*reading->time, last);
    last = *reading->time;
    // The first reading fetches all sixteen captures and the other fifteen come from memory, so
    // the count is the same at every turn of the loop.
    EXPECT_EQ(chip->tap(0).sampleCaptures(), before + 16) << "one batch for sixteen readings";
  }
  // The seventeenth reading finds the batch used up and fetches the next one.
  ASSERT_TRUE(s.nextSample({}));
  EXPECT_EQ(chip->tap(0).sampleCaptures(), before + 32);
  s.close();
  EXPECT_TRUE(chip->violations().empty());
}

TEST(MPSSEPinSource, AlignsRegistersOfAnotherLength) {
  // Read from the lowest bit, the first byte is 1 0 1 0 1 1 0 1 and the second begins 1 0 1 1.
  const Bytes capture{0b10110101, 0b00001101};
  // Registers are lined up at their last bits. Eight bits in a register of ten get two false bits
  // in front.
  const auto bits8 = MPSSEPinSource::alignedBits(capture, 8, 10);
  EXPECT_EQ(bits8, (std::vector<bool>{false, false, true, false, true, false, true, true, false, true}));
  // Twelve bits for a register of ten lose their first two, 1 and 0.
  const auto bits12 = MPSSEPinSource::alignedBits(capture, 12, 10);
  EXPECT_EQ(bits12, (std::vector<bool>{true, false, true, true, false, true, true, false, true, true}));
  EXPECT_TRUE(MPSSEPinSource::alignedBits(capture, 12, 0).empty());
}

TEST(MPSSEPinSource, RefusesWithTheTextsOfEachCase) {
  auto setup = chipSetup();
  setup.ftdiRoute.reset();
  bool opened = false;
  // This opener notes that it was called and then reports the channel as in use, so one function
  // serves both the case without a route and the busy one.
  const FTDIUSBLink::Opener never = [&](const USBDevice&, std::int64_t) -> std::expected<std::unique_ptr<MPSSELink>, FTDIUSBLink::Failure> {
    opened = true;
    return std::unexpected(FTDIUSBLink::Failure{FTDIUSBLink::Failure::InUse{}});
  };
  auto noRoute = MPSSEPinSource::sample(setup, never);
  ASSERT_FALSE(noRoute);
  EXPECT_FALSE(opened) << "no route: refused before any USB access";
  EXPECT_EQ(noRoute.error().agentMessage(), "The FTDI chip's JTAG channel wasn't found (unplugged?).");

  setup = chipSetup();
  auto busy = MPSSEPinSource::sample(setup, never);
  EXPECT_EQ(busy.error().agentMessage(), "Another program is using the FTDI chip's JTAG channel.");

  // The simulated chip still answers with its own IDCODE, so the wrong expectation is what fails.
  setup.expectedIDCODE = 0xA;
  auto chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {Chip::tap()});
  auto wrong = MPSSEPinSource::sample(setup, chip->opener());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(),
            "The JTAG chain has 0x41113043, but not the project's chip 0x0000000a. Is the right board connected?");
  // The agent text prints the IDCODEs in decimal: 0xA is 10 and 0x41113043 is 1091645507.
  EXPECT_EQ(PinSourceFailure{wrong.error()}.agentMessage(),
            "The JTAG chain couldn't be set up: targetMissing(expected: 10, found: [1091645507])");

  setup = chipSetup();
  setup.bsdl.instructions.erase("SAMPLE");
  // One X makes the opcode undecided, and such a SAMPLE is reported as if there were none.
  setup.bsdl.instructions["SAMPLE"] = {"000X1100"};
  EXPECT_EQ(MPSSEPinSource::sample(setup, chip->opener()).error().message(), "The BSDL file has no SAMPLE instruction.");

  auto stuck = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {Chip::tap()});
  stuck->setStuckTDO(true);
  auto dead = MPSSEPinSource::sample(chipSetup(), stuck->opener());
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error().message(), "TDO is stuck at 1: no chip answers. Is the board switched on?");
}

// Holds a simulated adapter and the executor for request limits. Bit 5 of the capabilities, set by
// default, makes the adapter send change frames with capture counts; 0 makes it send whole
// registers.
struct NativeRig {
  std::shared_ptr<SimulatedVXJTAG> adapter;
  std::shared_ptr<Executor> timers = std::make_shared<SerialQueue>("vxJTAG request limits");
  explicit NativeRig(std::uint32_t capabilities = 1u << 5)
      : adapter(std::make_shared<SimulatedVXJTAG>(std::vector<SimulatedTAP>{Chip::tap()}, capabilities)) {}
  NativePinSource::Open open() {
    // The lambda holds its own reference to the adapter, so it doesn't depend on the rig. The
    // source and the test work on the same object, which lets the test push captures and watch the
    // streaming state.
    return [adapter = adapter](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
      return adapter;
    };
  }
};

TEST(NativePinSource, StreamsChangesWithCaptureCounts) {
  NativeRig rig;
  auto source = NativePinSource::sample(chipSetup(), rig.open(), rig.timers);
  ASSERT_TRUE(source) << source.error().message();
  auto& s = **source;
  EXPECT_EQ(s.foundIDCODE(), Chip::idcode);
  ASSERT_TRUE(rig.adapter->isStreaming());
  // One full frame, then a change frame for every capture in which a
  // watched cell moved (LED[0] moves at every one).
  EXPECT_EQ(rig.adapter->streamCaptures(5, 3), 5);
  auto first = s.nextSample({});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->bits, expectedLevels(0));
  EXPECT_EQ(first->time, 0.0);
  EXPECT_EQ(first->captures, 1);
  // The 3 given to streamCaptures arrives as the dropped count of the first reading.
  EXPECT_EQ(first->dropped, 3);
  for (std::uint64_t i = 1; i < 5; ++i) {
    const auto next = s.nextSample({});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bits, expectedLevels(i));
    // Captures are 1 ms apart and time starts at 0 with the first, so reading 4 is at 0.004 s.
    EXPECT_DOUBLE_EQ(*next->time, double(i) * 0.001);
    EXPECT_EQ(next->captures, 1);
  }
  s.close();
  EXPECT_FALSE(rig.adapter->isStreaming());
  // After close() a reading fails at once instead of waiting for a frame.
  const auto ended = s.nextSample({});
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().agentMessage(), "The vxJTAG failed: closed");
}

TEST(NativePinSource, SetsUpTheSamplerAndRefusesLongRegisters) {
  // The numbers are little-endian: 12 takes two bytes and the four values after it take four bytes
  // each. Two zero bytes bring the total to 20.
  EXPECT_EQ(NativePinSource::registerSetup(12, 0x1C, 0x1C, 0, 0xFF),
            (Bytes{12, 0, 0x1C, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}));
  auto setup = chipSetup();
  bool opened = false;
  const NativePinSource::Open open = [&](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
    opened = true;
    return std::unexpected(ByteLink::Failure{ByteLink::Failure::NotFound{}});
  };
  // One cell above the limit must be refused before the adapter is opened; exactly 1888 goes on to
  // the opener, whose NotFound then shows.
  setup.bsdl.boundaryLength = 1889;
  const auto tooLong = NativePinSource::sample(setup, open, std::make_shared<ManualExecutor>());
  ASSERT_FALSE(tooLong);
  EXPECT_FALSE(opened);
  EXPECT_EQ(tooLong.error().message(), "The chip's boundary register has 1889 cells; the vxJTAG streams at most 1888.");
  setup.bsdl.boundaryLength = 1888;
  const auto missing = NativePinSource::sample(setup, open, std::make_shared<ManualExecutor>());
  EXPECT_TRUE(opened);
  EXPECT_EQ(missing.error().agentMessage(), "The vxJTAG's native interface wasn't found (older firmware?).");
}

TEST(NativePinSource, WithoutCountsStreamsWholeRegisters) {
  // Without the capability each capture arrives as a complete register, so every reading stands
  // for one capture.
  NativeRig rig(0);
  auto source = NativePinSource::sample(chipSetup(), rig.open(), rig.timers);
  ASSERT_TRUE(source) << source.error().message();
  rig.adapter->streamCaptures(3);
  for (std::uint64_t i = 0; i < 3; ++i) {
    const auto reading = (*source)->nextSample({});
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->bits, expectedLevels(i));
    EXPECT_EQ(reading->captures, 1);
  }
  // Closing while a reading waits ends the wait with `closed`.
  std::jthread closer([&] {
    // The pause gives the main thread time to start waiting in nextSample. The thread is declared
    // after the source and joins when it is destroyed, so the source outlives it even if an
    // assertion returns early.
    std::this_thread::sleep_for(50ms);
    (*source)->close();
  });
  const auto waited = (*source)->nextSample({});
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "The vxJTAG stopped answering. Is it still connected?");
}

// Checks the wording for each kind of failure. When openocd's problem has no text of its own, the
// last three output lines are joined with spaces: a b c d becomes "b c d", and a shorter output is
// used whole.
TEST(PinSourceFailure, OpenOCDTextsForUserAndAgent) {
  using F = JTAGSession::Failure;
  using P = OpenOCD::StartProblem;
  EXPECT_EQ(PinSourceFailure(F{F::Launch{"openocd isn't installed"}}).message(),
            "openocd couldn't be started: openocd isn't installed");
  EXPECT_EQ(PinSourceFailure(F{F::Start{{P::PortInUse{}}, {}}}).agentMessage(), "openocd couldn't open a local port.");
  EXPECT_EQ(PinSourceFailure(F{F::Start{{P::Other{""}}, {"a", "b"}}}).message(), "openocd stopped: a b");
  EXPECT_EQ(PinSourceFailure(F{F::Start{{P::Other{""}}, {"a", "b", "c", "d"}}}).message(), "openocd stopped: b c d");
  EXPECT_EQ(PinSourceFailure(F{F::Closed{}}).agentMessage(), "openocd stopped; the board may be disconnected.");
  EXPECT_EQ(PinSourceFailure(F{F::BadReply{"0x12 0x34"}}).message(), "A scan failed: 0x12 0x34");
}

TEST(JTAGSessionStart, RetriesOnlyWhileThePortIsTaken) {
  using F = JTAGSession::Failure;
  const F portInUse{F::Start{{OpenOCD::StartProblem::PortInUse{}}, {}}};
  int attempts = 0;
  const auto taken = JTAGSession::startRetryingPort([&]() -> JTAGSession::Started {
    ++attempts;
    return std::unexpected(portInUse);
  });
  // A taken port is tried three times in all, and the last failure is then passed on.
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(taken.error(), portInUse);
  attempts = 0;
  const auto other = JTAGSession::startRetryingPort([&]() -> JTAGSession::Started {
    ++attempts;
    return std::unexpected(F{F::Timeout{}});
  });
  // Any other failure, here a timeout, returns after the first attempt.
  EXPECT_EQ(attempts, 1);
  PinMonitorSetup noOpenOCD = chipSetup();
  // Without an openocd program in the setup, opening fails as a launch problem.
  EXPECT_EQ(JTAGSessionSource::open(noOpenOCD).error(), (F{F::Launch{"openocd isn't installed"}}));
}

}  // namespace
}  // namespace quarnel
