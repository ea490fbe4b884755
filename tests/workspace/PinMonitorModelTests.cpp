// The window's pin monitor over scripted sources: its states, the IDCODE
// check, publication, stops, captures and the choice of source.
#include "workspace/PinMonitorModel.hpp"

#include "jtag/BSDLParser.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Kind = PinMonitorModel::Status::Kind;
using Chip = SimulatedPinChip;

/// Hands out the simulated chip's levels, one a millisecond, and fails
/// after `failAfter` readings when set.
class ScriptedSource final : public PinSource {
 public:
  // `closed` is shared with the fixture because the source itself is handed over in a unique_ptr,
  // and the test still has to see that it was closed.
  ScriptedSource(std::optional<std::uint32_t> idcode, std::optional<std::int64_t> failAfter,
                 std::shared_ptr<std::atomic<bool>> closed)
      : idcode_(idcode), failAfter_(failAfter), closed_(std::move(closed)) {}
  std::optional<std::uint32_t> foundIDCODE() const override { return idcode_; }
  // The stop token isn't looked at: a call ends by itself after its short sleep, so a stop takes
  // effect between two samples.
  std::expected<PinReading, PinSourceFailure> nextSample(std::stop_token) override {
    std::this_thread::sleep_for(1ms);
    // With `failAfter` at 40, the counts 0 to 39 give readings and the 41st call fails, which lets
    // a test expect exactly 40 scans. The count stays put on a failure, so further calls fail too.
    if (failAfter_ && count_ >= *failAfter_)
      return std::unexpected(PinSourceFailure{JTAGSession::Failure{JTAGSession::Failure::Closed{}}});
    // The reading's number sets both its levels and its time: reading 20 is at 0.02 s however long
    // the sleeps really took.
    const auto n = count_++;
    return PinReading{Chip::levels(std::uint64_t(n)), double(n) * 0.001, 0, 1};
  }
  void close() override { *closed_ = true; }

 private:
  std::optional<std::uint32_t> idcode_;
  std::optional<std::int64_t> failAfter_;
  std::shared_ptr<std::atomic<bool>> closed_;
  std::int64_t count_ = 0;
};

// Builds the setup from the simulated chip's own BSDL text, so the signals, input cells and
// expected IDCODE fit the levels the source delivers. Each pin of the boundary register becomes
// one signal.
PinMonitorSetup chipSetup() {
  PinMonitorSetup setup;
  // `value()` throws when the text can't be parsed, so a broken description ends the test here and
  // not in a later expectation.
  setup.bsdl = BSDLParser::parse(Chip::bsdlText()).value();
  setup.boundaryRegister = BoundaryRegister::read(setup.bsdl, std::string(Chip::package), BoundaryRegister::ScanOrder::standard);
  for (const auto& pin : setup.boundaryRegister.pins)
    setup.signals.push_back({.name = pin.port, .pin = pin.packagePin.value_or(""), .inputCell = pin.inputCell});
  setup.expectedIDCODE = Chip::idcode;
  return setup;
}

class PinMonitorModelTest : public testing::Test {
 protected:
  // Declared before `monitor`, which is created with it: members are destroyed in reverse order,
  // so the fixture lets go of its monitor before the executor goes.
  ManualExecutor main;
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::uint32_t> idcode = Chip::idcode;
  std::optional<std::int64_t> failAfter;
  std::optional<PinSourceFailure> openFailure;
  // The opener reads the fixture's fields when it is called, not when the monitor is created. A
  // test therefore sets `idcode`, `failAfter` or `openFailure` before `start`.
  std::shared_ptr<PinMonitorModel> monitor = PinMonitorModel::create(main, [this](const PinMonitorSetup&, std::stop_token)
                                                                         -> std::expected<PinMonitorModel::Source, PinSourceFailure> {
    if (openFailure) return std::unexpected(*openFailure);
    return std::make_unique<ScriptedSource>(idcode, failAfter, closed);
  });
  bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(main, done); }
};

TEST_F(PinMonitorModelTest, StartsRunsPublishesAndStops) {
  monitor->start(chipSetup());
  // The status changes within `start` itself; nothing has been pumped yet.
  EXPECT_EQ(monitor->status->kind, Kind::starting);
  const auto setupBefore = monitor->setup.get();
  auto other = chipSetup();
  // Without its signals the second setup differs from the first, so taking it over would show in
  // the comparison.
  other.signals.clear();
  monitor->start(other);
  EXPECT_EQ(monitor->setup.get(), setupBefore) << "a start while starting is ignored";
  ASSERT_TRUE(pumpUntil([&] { return monitor->state.get() && monitor->state.get()->scans >= 20; }));
  EXPECT_EQ(monitor->status->kind, Kind::running);
  EXPECT_EQ(monitor->foundIDCODE.get(), Chip::idcode);
  const auto* led = monitor->state.get()->reading("LED(0)");
  ASSERT_TRUE(led);
  // At the minimum of 20 scans there are 19 steps between neighbours, so more than 10 toggles
  // needs a level that changes in over half of them.
  EXPECT_GT(led->toggles, 10);
  bool stopped = false;
  // Stopping finishes later, through the callback; the status and the closed flag are checked
  // after it has run.
  monitor->stop([&] { stopped = true; });
  ASSERT_TRUE(pumpUntil([&] { return stopped; }));
  EXPECT_EQ(monitor->status->kind, Kind::idle);
  EXPECT_TRUE(*closed);
  EXPECT_TRUE(monitor->state.get()) << "the last state stays after a stop";
}

TEST_F(PinMonitorModelTest, TheIDCODECheckIgnoresOnlyTheVersionBits) {
  // Flips the top four bits, the version field of a JTAG IDCODE: 0x41113043 becomes 0xB1113043 and
  // must still be accepted.
  idcode = Chip::idcode ^ 0xF0000000u;
  monitor->start(chipSetup());
  ASSERT_TRUE(pumpUntil([&] { return monitor->status->kind == Kind::running; }));
  // Unlike `stop`, this makes the status idle before it returns, while the source may be closed
  // later; hence the pumping for `closed`.
  monitor->stopNow();
  EXPECT_EQ(monitor->status->kind, Kind::idle);
  ASSERT_TRUE(pumpUntil([&] { return closed->load(); }));

  *closed = false;
  // Bit 4 is outside the version field: 0x41113043 becomes 0x41113053 and must be refused. The
  // flag is reset above because both runs share it.
  idcode = Chip::idcode ^ 0x10u;
  monitor->start(chipSetup());
  ASSERT_TRUE(pumpUntil([&] { return monitor->status->kind == Kind::failed; }));
  EXPECT_EQ(monitor->status->message,
            "The chip answered with IDCODE 0x41113053, but the project's device has 0x41113043. Is the right board "
            "connected?");
  EXPECT_EQ(monitor->agentFailure.get(),
            "The chip answered with IDCODE 0x41113053, but the project's device has 0x41113043: a different board is "
            "connected.");
  EXPECT_TRUE(pumpUntil([&] { return closed->load(); })) << "closed before the status changed";
}

TEST_F(PinMonitorModelTest, FailuresKeepTheLastStateAndAStartClearsThem) {
  failAfter = 40;
  monitor->start(chipSetup());
  ASSERT_TRUE(pumpUntil([&] { return monitor->status->kind == Kind::failed; }));
  EXPECT_EQ(monitor->status->message, "openocd stopped. Is the board still connected?");
  EXPECT_EQ(monitor->agentFailure.get(), "openocd stopped; the board may be disconnected.");
  ASSERT_TRUE(monitor->state.get());
  EXPECT_EQ(monitor->state.get()->scans, 40) << "every reading was published before the failure";
  bool stopped = false;
  // The callback has to run even though the monitor has already failed, or a caller waiting for it
  // would hang.
  monitor->stop([&] { stopped = true; });
  ASSERT_TRUE(pumpUntil([&] { return stopped; }));
  EXPECT_EQ(monitor->status->kind, Kind::failed) << "a stop leaves a failure";

  // The opener returns this before it makes a source, so the leftover `failAfter` plays no part in
  // this run.
  openFailure = PinSourceFailure{JTAGSession::Failure{JTAGSession::Failure::Launch{"openocd isn't installed"}}};
  monitor->start(chipSetup());
  // Checked before any pumping: `start` itself clears the old failure and state, so they can't be
  // taken for results of the new run.
  EXPECT_FALSE(monitor->agentFailure.get());
  EXPECT_FALSE(monitor->state.get());
  ASSERT_TRUE(pumpUntil([&] { return monitor->status->kind == Kind::failed; }));
  EXPECT_EQ(monitor->status->message, "openocd couldn't be started: openocd isn't installed");
}

TEST_F(PinMonitorModelTest, CapturesRecordTheChangesOfTheAskedTime) {
  // The outer optional tells whether the callback ran, the inner one whether there is a capture. A
  // refused request still calls back, with an empty inner value.
  std::optional<std::optional<PinMonitor::Capture>> idle;
  monitor->captureFor(1, [&](auto capture) { idle = std::move(capture); });
  main.runPending();
  ASSERT_TRUE(idle);
  EXPECT_FALSE(*idle) << "no capture while idle";

  // Puts the monitor on the executor's time, so the half second asked for below isn't measured by
  // the real clock.
  monitor->clock = [this] { return std::chrono::steady_clock::time_point(main.now()); };
  monitor->start(chipSetup());
  ASSERT_TRUE(pumpUntil([&] { return monitor->status->kind == Kind::running; }));
  std::optional<std::optional<PinMonitor::Capture>> recorded, second;
  monitor->captureFor(0.5, [&](auto capture) { recorded = std::move(capture); });
  EXPECT_EQ(monitor->captureProgress.get(), (PinMonitorModel::CaptureProgress{0, 0.5}));
  monitor->captureFor(0.5, [&](auto capture) { second = std::move(capture); });
  main.runPending();
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "one capture at a time";
  ASSERT_TRUE(pumpUntil([&] { return recorded.has_value(); }));
  ASSERT_TRUE(*recorded);
  const auto& capture = **recorded;
  EXPECT_GE(capture.scans, 1);
  EXPECT_EQ(capture.signals.size(), 5u);
  ASSERT_FALSE(capture.changes.empty());
  EXPECT_EQ(capture.changes.front().time, 0.0);
  EXPECT_FALSE(monitor->captureProgress.get());
  monitor->stopNow();
}

// Calls `openSource` directly, without a model. The openers fail on purpose, each with its own
// failure type, so the error that comes back shows which way was tried last.
TEST(PinMonitorSources, NativeLinksFallBackToOpenOCDOnlyWhenItIsThere) {
  auto setup = chipSetup();
  setup.device = USBDevice{};
  setup.ftdiRoute = FTDIRoute{};
  PinMonitorModel::Openers openers;
  openers.ftdi = [](const USBDevice&, std::int64_t) -> std::expected<std::unique_ptr<MPSSELink>, FTDIUSBLink::Failure> {
    return std::unexpected(FTDIUSBLink::Failure{FTDIUSBLink::Failure::InUse{}});
  };
  auto busy = PinMonitorModel::openSource(setup, {}, openers);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().agentMessage(), "Another program is using the FTDI chip's JTAG channel.") << "no openocd";
  // Nothing can be launched from this path, so a JTAGSession failure in place of the FTDI one
  // proves that the fallback was tried.
  setup.openocd = "/nonexistent/openocd";
  auto fellBack = PinMonitorModel::openSource(setup, {}, openers);
  ASSERT_FALSE(fellBack);
  EXPECT_TRUE(std::holds_alternative<JTAGSession::Failure>(fellBack.error().value)) << fellBack.error().message();

  // With the route gone, the device's IDs and interface text lead to the native opener. Clearing
  // `openocd` as well keeps the native failure from being replaced by a fallback's.
  setup.ftdiRoute.reset();
  setup.device->vendorID = 0x1209;
  setup.device->productID = 0x5306;
  setup.device->interfaces = {"vxjtag native"};
  setup.openocd.reset();
  bool nativeOpened = false;
  openers.native = [&](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
    nativeOpened = true;
    return std::unexpected(ByteLink::Failure{ByteLink::Failure::NotFound{}});
  };
  auto missing = PinMonitorModel::openSource(setup, {}, openers);
  EXPECT_TRUE(nativeOpened);
  EXPECT_TRUE(std::holds_alternative<NativePinSource::Failure>(missing.error().value));
  setup.bsdl.boundaryLength = 1889;
  // Reset, since the call before left it true and the next check would fail whatever `openSource`
  // did.
  nativeOpened = false;
  auto tooLong = PinMonitorModel::openSource(setup, {}, openers);
  EXPECT_FALSE(nativeOpened) << "a register beyond the adapter goes to openocd at once";
  // `openocd` is still unset, so the choice shows in the error: it is the launch failure, not the
  // native link's.
  EXPECT_EQ(tooLong.error().message(), "openocd couldn't be started: openocd isn't installed");
}

}  // namespace
}  // namespace quarnel
