// The workspace's logic analyzer: why no capture can be taken, the adapter
// on the analyzer's pins, one capture (arming, the trigger time-out, the
// read, the save under build/.reports/la, the refusals while busy or
// programming), the serial monitor giving its port up, the probe actions
// and the panel's figures, and the JTAG session lent to the virtual inputs.
#include "workspace/WorkspaceTestSupport.hpp"

#include "common/TestSupport.hpp"
#include "instruments/InstrumentConstants.hpp"
#include "jtag/OpenOCD.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "readout/LAJTAGTransport.hpp"
#include "readout/SimulatedAnalyzer.hpp"
#include "readout/UARTBoard.hpp"
#include "workspace/AnalyzerRig.hpp"
#include "workspace/LivePinsModel.hpp"
#include "boards/BoardLibrary.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/VirtualInputRig.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using AnalyzerReason = LAUnavailable::Reason;
using AnalyzerPhase = LogicAnalyzerActivity::Phase;
using CaptureOutcome = LogicAnalyzerModel::LACaptureOutcome;

// The IDCODE a setup must ask for when the project names the XC7A35T. The top four bits of a JTAG
// IDCODE are the silicon version and don't count in the comparison: further down 0x1362D093 is
// accepted as this chip, while 0x0364C093 differs in the part number and is refused.
constexpr std::uint32_t analyzerChipIDCODE = 0x0362D093;

// The location ties a device to its serial ports: a SerialPortInfo carries the same number, and
// the setups below find a port through it.
USBDevice analyzerDevice(std::uint16_t vendor, std::uint16_t product, std::uint32_t location) {
  USBDevice device;
  device.vendorID = vendor;
  device.productID = product;
  device.locationID = location;
  return device;
}
// The two-channel adapter in a later test has the same vendor and product, so only the location
// 0x01100000 marks this one as the board.
USBDevice analyzerBoard() { return analyzerDevice(0x0403, 0x6010, 0x01100000); }

// Turns the JTAG layout into one read over a UART. No baud rate is set, which is why a setup made
// from it is expected to read at 115200. Twelve address bits reach 4096 samples, enough for the
// UART read's check for more than 4000. With `onPins` the readout leaves the board's own serial
// port, and a separate adapter is looked for instead.
LogicAnalyzerLayout uartLayout(bool onPins = false) {
  auto layout = test::jtagLayout();
  layout.transport = LogicAnalyzerLayout::Transport::uart;
  layout.addressBits = 12;
  layout.jtag.reset();
  if (onPins) layout.uartPins = std::vector<std::string>{"pmod1", "pmod2"};
  return layout;
}

/// An Artix-7 project whose core counts; the analyzer on the board is a
/// model behind a fake connect unless a test uses the real one.
struct AnalyzerFixture {
  // The services read these four members anew at each call, so a test changes the surroundings by
  // assigning to them, without loading the project again. They stand above `fixture` because
  // members are destroyed in reverse order: what the services reach through `this` must exist for
  // as long as the model does.
  std::optional<DetectedBoard> board = DetectedBoard{std::nullopt, analyzerBoard()};
  std::vector<USBDevice> devices;
  std::vector<SerialPortInfo> ports;
  bool openocd = true;
  std::shared_ptr<rigs::SimulatedAnalyzer> analyzer = test::countingAnalyzer();
  // Guards the model analyzer while a capture's thread polls it. A test that changes the analyzer
  // during a running capture has to hold it.
  std::shared_ptr<std::mutex> sessionLock = std::make_shared<std::mutex>();
  // Counts the links that were closed. One close after two requests shows that the second never
  // opened a link.
  std::shared_ptr<std::atomic<int>> closes = std::make_shared<std::atomic<int>>(0);
  /// What others sent through the capture's lent session.
  std::shared_ptr<std::vector<std::string>> lent = std::make_shared<std::vector<std::string>>();
  test::WorkspaceFixture fixture;
  // This reference and the next are bound through `fixture`, so both have to stay below it.
  WorkspaceModel& model = *fixture.model;
  LogicAnalyzerActivity& activity = *model.logicAnalyzer().logicAnalyzer;

  AnalyzerFixture() : fixture(services()) {
    activity.connect = test::modelConnect(analyzer, sessionLock, closes, lent);
  }

  // Each service captures `this`, so an AnalyzerFixture must stay where it was constructed; a copy
  // or a move would leave the model asking the old object.
  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.makeResolver = [this] {
      return test::resolverOf(openocd ? std::map<std::string, std::filesystem::path>{{"openocd", "/usr/bin/openocd"}}
                                      : std::map<std::string, std::filesystem::path>{});
    };
    services.detectBoard = [this](const ProjectFile&) { return board; };
    services.connectedDevices = [this] { return devices; };
    services.serialPorts = [this] { return ports; };
    return services;
  }

  // An empty argument leaves the key out altogether, which differs from settings that say
  // disabled. The text is pasted in just before the closing brace, so a caller can close the
  // object itself and add another top-level key, as the virtual input tests do with
  // `},"virtualInputs":{`. `core` is instantiated twice and `unused` not at all, which the probe
  // candidates depend on.
  void project(std::string_view analyzerSettings = R"({"enabled":true,"probes":[{"path":"u_core.count"}]})") {
    fixture.folder.write("p.quarnel",
                         R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
                         R"("top":"top","sources":["src/*.v"])" +
                             (analyzerSettings.empty() ? std::string() : ",\"logicAnalyzer\":" + std::string(analyzerSettings)) +
                             "}");
    fixture.folder.write("src/top.v",
                         "module top(input clk, output [3:0] led);\n"
                         "  core u_core(.clk(clk), .led(led));\n  core u_spare(.clk(clk), .led());\nendmodule\n");
    fixture.folder.write("src/core.v",
                         "module core(input clk, output [3:0] led);\n"
                         "  reg [7:0] count;\n  reg [7:0] table_ [0:3];\n  assign led = count[3:0];\nendmodule\n"
                         "module unused(input a);\n  wire count;\nendmodule\n");
    ASSERT_TRUE(fixture.load());
  }
  // Records a build in the project's folder without running any tool. It needs `project` first, as
  // the folder is the loaded model's root; `std::nullopt` records a build that has no analyzer.
  void built(std::optional<LogicAnalyzerLayout> layout = test::jtagLayout()) { test::recordAnalyzerBuild(model.rootURL, layout); }

  // `outcome` is held by reference until the capture answers, so the caller must keep it alive and
  // wait for a value before leaving its scope. It stays empty while the capture runs, which is how
  // the tests tell waiting from finished.
  void start(bool arm, std::chrono::milliseconds timeout, std::optional<CaptureOutcome>& outcome) {
    model.logicAnalyzer().captureLogicAnalyzer(arm, timeout, true,
                                               [&outcome](CaptureOutcome result) { outcome = std::move(result); });
  }
  // Pumps the main loop until the capture answers. `timeout` is the time allowed for the trigger,
  // whereas the 20 s limit the test itself. If no answer comes, a failure is returned in its
  // place, so callers can still read `error()`.
  CaptureOutcome capture(bool arm = true, std::chrono::milliseconds timeout = 5s) {
    std::optional<CaptureOutcome> outcome;
    start(arm, timeout, outcome);
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }, 20s));
    return outcome.value_or(std::unexpected(LACaptureFailure{"no answer", "no answer"}));
  }
  std::filesystem::path captures() const { return model.rootURL / "build" / ".reports" / "la"; }
  // A folder that doesn't exist yet counts as zero files; iterating over it directly would throw.
  std::size_t captureFiles() const {
    std::error_code error;
    return std::filesystem::exists(captures(), error)
               ? std::size_t(std::distance(std::filesystem::directory_iterator(captures()), {}))
               : 0;
  }
};

TEST(WorkspaceLogicAnalyzerSetup, NamesWhyNoCaptureCanBeTaken) {
  {
    AnalyzerFixture f;
    const auto none = f.model.logicAnalyzer().laCaptureSetup().error();
    EXPECT_EQ(none.reason, AnalyzerReason::noProject);
    EXPECT_EQ(none.message(), "Open a project to use the logic analyzer.");
    EXPECT_EQ(none.agentMessage(), "No project is open.");
  }
  // One fixture walks through the states from here on, and each step changes just what the next
  // reason depends on. Whatever was set earlier stays in force, so the steps also fix which reason
  // wins when several apply.
  AnalyzerFixture f;
  f.project("");
  // A build with an analyzer is recorded and the board is connected, so only the missing settings
  // are left to refuse the capture.
  f.built();
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::notEnabled)
      << "no settings read as switched off";
  f.project();
  f.built(std::nullopt);
  const auto notBuilt = f.model.logicAnalyzer().laCaptureSetup().error();
  EXPECT_EQ(notBuilt.reason, AnalyzerReason::notBuilt) << "with the board connected too";
  EXPECT_EQ(notBuilt.agentMessage(),
            "The newest build has no logic analyzer: build with the analyzer enabled and program the board first.");

  f.built();
  const auto jtag = f.model.logicAnalyzer().laCaptureSetup();
  // The text after `<<` is evaluated only when the assertion fails, so `error()` isn't called on a
  // setup that holds a value. The same holds for the other messages of this kind.
  ASSERT_TRUE(jtag) << jtag.error().message();
  const auto* readout = std::get_if<LACaptureSetup::JTAG>(&jtag->readout);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->openocd, "/usr/bin/openocd");
  EXPECT_EQ(jtag->device, analyzerBoard());
  EXPECT_EQ(jtag->top, "top");
  EXPECT_EQ(jtag->expectedIDCODE, analyzerChipIDCODE) << "the chip's own TAP is checked before the first scan";

  // openocd stays missing for the next checks, yet they expect other reasons. The board is looked
  // at first, then whether its probe is supported, and openocd last, so the user hears first about
  // what is nearest to hand.
  f.openocd = false;
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::noOpenOCD);
  f.board = DetectedBoard{std::nullopt, analyzerDevice(0x1234, 0x5678, 7)};
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::unsupportedProbe);
  f.board.reset();
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::noBoardConnected)
      << "and no Wi-Fi adapter either";

  // openocd is still absent here, and the setup at the end succeeds all the same: a readout over
  // the UART doesn't need it.
  f.built(uartLayout());
  const auto noUSB = f.model.logicAnalyzer().laCaptureSetup().error();
  EXPECT_EQ(noUSB.reason, AnalyzerReason::noBoardOnUSB) << "a Wi-Fi JTAG adapter can't carry the board's UART";
  EXPECT_EQ(noUSB.message(),
            "Connect the project's board via USB: the analyzer is read through the board's USB serial port.");
  f.board = DetectedBoard{std::nullopt, analyzerBoard()};
  const auto noPort = f.model.logicAnalyzer().laCaptureSetup().error();
  EXPECT_EQ(noPort.reason, AnalyzerReason::noSerialPort);
  EXPECT_EQ(noPort.agentMessage(), noPort.message());
  // The port has the board's location, and that match is what turns noSerialPort into a usable
  // setup.
  f.ports = {{"/dev/ttyUSB1", analyzerBoard().locationID, 1}};
  const auto uart = f.model.logicAnalyzer().laCaptureSetup();
  ASSERT_TRUE(uart) << uart.error().message();
  EXPECT_EQ(uart->readout, (decltype(uart->readout){LACaptureSetup::UART{"/dev/ttyUSB1", 115200}}))
      << "a layout without a baud rate reads at 115200";
}

TEST(WorkspaceLogicAnalyzerSetup, FindsTheAdapterOnTheAnalyzersPins) {
  AnalyzerFixture f;
  f.project();
  f.built(uartLayout(true));
  f.board.reset();
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::noSerialAdapter);
  const auto first = analyzerDevice(0x0403, 0x6001, 0x01300000), second = analyzerDevice(0x10C4, 0xEA60, 0x01400000);
  f.devices = {first};
  // Both ports are listed although only the first device is connected. The one at 0x01300000
  // belongs to that device, so ttyUSB3 is taken and ttyUSB4 is ignored.
  f.ports = {{"/dev/ttyUSB3", first.locationID, 0}, {"/dev/ttyUSB4", second.locationID, 0}};
  const auto alone = f.model.logicAnalyzer().laCaptureSetup();
  ASSERT_TRUE(alone) << "the UART on pins needs no board: " << alone.error().message();
  EXPECT_EQ(alone->device, first);
  EXPECT_EQ(std::get<LACaptureSetup::UART>(alone->readout).path, "/dev/ttyUSB3");

  f.devices = {first, second};
  const auto several = f.model.logicAnalyzer().laCaptureSetup().error();
  EXPECT_EQ(several.reason, AnalyzerReason::chooseSerialAdapter);
  EXPECT_EQ(several.message(), "Several USB serial devices are connected. Choose the adapter wired to the analyzer's pins.");
  // The pick is remembered by location and stays set for the next check, where the picked device
  // is gone. A single remaining device is then taken without asking again.
  f.activity.serialAdapter.set(second.locationID);
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup()->device, second);
  f.devices = {first};
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup()->device, first) << "an unplugged pick is passed over";

  // The analyzer now has a TAP of its own on four board pins, so it needs a JTAG adapter besides
  // the board's built-in probe. The lambda is called on the spot, just to adjust a copy of the
  // layout.
  f.built([] {
    auto layout = test::jtagLayout();
    layout.jtag = LogicAnalyzerLayout::JTAG::ownTapOnBoardPins({"p1", "p2", "p3", "p4"});
    return layout;
  }());
  f.board = DetectedBoard{std::nullopt, analyzerBoard()};
  f.devices = {analyzerBoard()};
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::noJTAGAdapter)
      << "the board itself isn't the adapter";
  // Three devices are connected, but the board doesn't count, which leaves two candidates and
  // therefore a question. With one candidate picked, no IDCODE is expected, since the project's
  // chip isn't on this chain.
  const auto dap = analyzerDevice(0x0D28, 0x0204, 0x01500000), other = analyzerDevice(0x0403, 0x6014, 0x01600000);
  f.devices = {analyzerBoard(), dap, other};
  EXPECT_EQ(f.model.logicAnalyzer().laCaptureSetup().error().reason, AnalyzerReason::chooseJTAGAdapter);
  f.activity.adapter.set(dap.locationID);
  const auto picked = f.model.logicAnalyzer().laCaptureSetup();
  ASSERT_TRUE(picked) << picked.error().message();
  EXPECT_EQ(picked->device, dap);
  EXPECT_EQ(picked->expectedIDCODE, std::nullopt) << "the analyzer's own TAP isn't the chip";
}

TEST(WorkspaceLogicAnalyzerSetup, ATwoChannelAdapterOpensTheChannelTheSerialMonitorOpens) {
  // An FT2232H: channel A (interface 0) is usually JTAG, channel B the UART.
  const auto ft2232 = analyzerDevice(0x0403, 0x6010, 0x01300000);
  // Both ports have the same location, so the interface number has to decide. Interface 1 is the
  // UART, hence ttyUSB1. The capture and the serial monitor must agree on it, or one of them would
  // open the JTAG channel.
  const std::vector<SerialPortInfo> ports{{"/dev/ttyUSB0", ft2232.locationID, 0}, {"/dev/ttyUSB1", ft2232.locationID, 1}};
  AnalyzerFixture f;
  f.project();
  f.built(uartLayout(true));
  f.board.reset();
  f.devices = {ft2232};
  f.ports = ports;
  const auto onPins = f.model.logicAnalyzer().laCaptureSetup();
  ASSERT_TRUE(onPins) << onPins.error().message();

  // The Serial Monitor's port of the same adapter as a board's UART.
  const auto serial = f.model.serialModel().serialPortForBoard(ft2232, std::nullopt);
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->path, "/dev/ttyUSB1");
  EXPECT_EQ(std::get<LACaptureSetup::UART>(onPins->readout).path, serial->path);
}

TEST(WorkspaceLogicAnalyzerCapture, ArmsWaitsReadsSavesAndOpensTheCapture) {
  AnalyzerFixture f;
  f.project();
  f.built();
  // The trigger comes after three polls, not at once, so the waiting phase really occurs and the
  // observer can record it.
  f.analyzer->triggerAfterPolls = 3;
  // The panel is opened first so that the later check has something to prove: revealing the
  // capture has to close it.
  f.model.logicAnalyzer().showLogicAnalyzer();
  std::vector<AnalyzerPhase> phases;
  // Every change of phase is noted because the phases pass too quickly to be caught by looking
  // between pumps. The last reading step is 16 of 16, the sample count of the model's capture.
  const auto watch = f.activity.phase.observe([&] { phases.push_back(f.activity.phase.get()); });
  const auto captured = f.capture();
  ASSERT_TRUE(captured) << captured.error().message;
  EXPECT_EQ(phases.front(), AnalyzerPhase::connecting());
  EXPECT_NE(std::ranges::find(phases, AnalyzerPhase::waitingForTrigger()), phases.end());
  EXPECT_EQ(std::ranges::find(phases, AnalyzerPhase::reading(16, 16)) != phases.end(), true);
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::idle());
  EXPECT_FALSE(f.activity.sharedJTAG);
  EXPECT_EQ(*f.closes, 1);

  EXPECT_EQ(captured->capture.triggerIndex, 4);
  EXPECT_EQ(captured->url.parent_path(), f.captures());
  EXPECT_TRUE(captured->url.filename().string().starts_with("capture-"));
  EXPECT_EQ(f.activity.lastCapture.get(), captured->url);
  EXPECT_EQ(f.activity.lastSampleCount.get(), 16);
  EXPECT_FALSE(f.model.showsLogicAnalyzer.get()) << "the capture is revealed";
  EXPECT_EQ(f.model.selection.get(), captured->url);
  std::ifstream vcd(captured->url);
  const std::string text((std::istreambuf_iterator<char>(vcd)), {});
  EXPECT_NE(text.find("JTAG (model)"), std::string::npos) << "the VCD names where it was read";
  EXPECT_NE(text.find("count"), std::string::npos);
}

TEST(WorkspaceLogicAnalyzerCapture, ATriggerThatDoesntComeLeavesTheAnalyzerArmedForARead) {
  AnalyzerFixture f;
  f.project();
  f.built();
  // Nothing has told the model's trigger to come, so 200 ms are enough to run into the time-out.
  const auto late = f.capture(true, 200ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message,
            "The trigger didn't come in time. The analyzer stays armed: Read Last Capture gets the samples once it fires.");
  EXPECT_EQ(late.error().agentMessage,
            "The trigger didn't come within the time; the analyzer stays armed (read the capture later without arming).");
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::idle());
  EXPECT_EQ(f.captureFiles(), 0u) << "nothing was saved";
  EXPECT_EQ(f.activity.lastCapture.get(), std::nullopt);
  EXPECT_EQ(f.activity.failure.get(), std::nullopt) << "an agent's capture leaves the panel's failure alone";

  // Set without the session lock, which is fine here as the earlier capture has ended and nothing
  // polls the model.
  f.analyzer->triggerAfterPolls = 1;  // it fires at last
  // Read without arming: arming again would discard the wait that the message above promised to
  // keep.
  const auto read = f.capture(false);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->capture.sampleCount(), 16);
  EXPECT_EQ(f.captureFiles(), 1u);
}

TEST(WorkspaceLogicAnalyzerCapture, RefusesWhileProgrammingOrBusyAndTheCancelledCaptureEnds) {
  AnalyzerFixture f;
  f.project();
  f.built();
  std::optional<CaptureOutcome> running;
  f.start(true, 60s, running);
  // The checks that follow only mean something once the capture is under way. Waiting for this
  // phase keeps them from running while it is still connecting.
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.activity.phase.get() == AnalyzerPhase::waitingForTrigger(); }));
  EXPECT_TRUE(f.model.serialModel().analyzerReadsUART.get()) << "the serial monitor keeps off the board";

  const auto busy = f.capture();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), (LACaptureFailure{"A capture is already running.", "A capture is already running."}));
  // A capture is still running, so both refusals apply, and the message shows which of them is
  // checked first.
  f.model.isProgramming.set(true);
  EXPECT_EQ(f.capture().error().agentMessage, "The board is being programmed; try again when it's done.")
      << "programming wins over every other reason";
  f.model.isProgramming.set(false);
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::waitingForTrigger()) << "the running capture is untouched";

  // Cancelling only asks the capture to stop. Its answer arrives later through the main loop, so
  // the phase and the serial monitor's flag are checked after the outcome is there.
  f.activity.cancel();
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return running.has_value(); }, 10s));
  EXPECT_EQ(running->error().message, "The capture was cancelled.");
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::idle());
  EXPECT_FALSE(f.model.serialModel().analyzerReadsUART.get());
  // Active virtual inputs use the same probe, so a new capture is refused with the words for a
  // running one although the phase is idle.
  f.model.virtualInputs().virtualInputs->isActive.set(true);
  EXPECT_EQ(f.capture().error().message, "A capture is already running.") << "while the virtual inputs are active";
  f.model.virtualInputs().virtualInputs->isActive.set(false);
}

TEST(WorkspaceLogicAnalyzerCapture, ThePanelsCaptureIsOneTaskAndItsFailureIsShown) {
  AnalyzerFixture f;
  f.project();
  f.built();
  f.model.logicAnalyzer().startLogicAnalyzerCapture(true);
  EXPECT_TRUE(f.activity.hasTask());
  // A second press while the first task exists is ignored, not queued. Otherwise the panel would
  // run another capture after the cancel, and the close count below would not stay at one.
  f.model.logicAnalyzer().startLogicAnalyzerCapture(false);
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.activity.phase.get() == AnalyzerPhase::waitingForTrigger(); }));
  f.activity.cancel();
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return !f.activity.hasTask(); }, 10s));
  // The panel's own capture leaves its failure in the activity for the panel to show, unlike the
  // capture by an agent in the time-out test, which left this empty.
  EXPECT_EQ(f.activity.failure.get(), "The capture was cancelled.");
  EXPECT_EQ(*f.closes, 1) << "the second press started nothing";

  f.model.logicAnalyzer().startLogicAnalyzerCapture(false);
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return !f.activity.hasTask(); }, 10s));
  EXPECT_EQ(f.activity.failure.get(), std::nullopt) << "an accepted capture clears the failure";
  EXPECT_TRUE(f.activity.lastCapture.get());
}

TEST(WorkspaceLogicAnalyzerCapture, ASaveThatFailsKeepsTheLastCapture) {
  AnalyzerFixture f;
  f.project();
  f.built();
  const auto first = f.capture(false);
  ASSERT_TRUE(first) << first.error().message;
  std::filesystem::remove_all(f.captures());
  // A plain file now stands where the folder has to be, so creating the folder fails whatever
  // rights the tests run with. Taking away permissions would not stop root.
  f.fixture.folder.write("build/.reports/la", "a file where the folder goes");
  const auto failed = f.capture(false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().agentMessage.starts_with("The capture couldn't be saved: ")) << failed.error().agentMessage;
  EXPECT_EQ("The capture couldn't be saved: " + failed.error().message, failed.error().agentMessage);
  // The failed save must not touch this. It still names the first capture, even though the test
  // has removed that file.
  EXPECT_EQ(f.activity.lastCapture.get(), first->url);
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::idle());
}

TEST(WorkspaceLogicAnalyzerCapture, TwoCapturesInOneSecondKeepBothFiles) {
  AnalyzerFixture f;
  f.project();
  LACapture capture{test::jtagLayout(), {1, 2, 3, 4}, 1, 0};
  // One date serves both saves, so their names collide for certain and don't depend on two calls
  // to the clock falling in the same second. The second file gets "-2" before its extension.
  const auto date = std::chrono::system_clock::now();
  const auto one = LogicAnalyzerModel::saveLACapture(f.model.rootURL, f.captures(), capture, "top", date, "JTAG (a)").value();
  capture.data = {9, 9, 9, 9};
  const auto two = LogicAnalyzerModel::saveLACapture(f.model.rootURL, f.captures(), capture, "top", date, "JTAG (b)").value();
  EXPECT_NE(one, two);
  EXPECT_EQ(two.filename(), LivePinsModel::captureStem(date) + "-2.vcd");
  std::ifstream earlier(one);
  const std::string text((std::istreambuf_iterator<char>(earlier)), {});
  EXPECT_NE(text.find("JTAG (a)"), std::string::npos) << "the earlier capture wasn't replaced";
}

TEST(WorkspaceLogicAnalyzerCapture, AUARTReadTakesTheSerialMonitorsPortAndGivesItBack) {
  AnalyzerFixture f;
  f.project();
  f.built(uartLayout());
  rigs::UARTBoard uart;
  f.ports = {{uart.path, analyzerBoard().locationID, 1}};
  // The real link is opened here in place of the fake connect, since the handover of an actual
  // port is what is being tested.
  f.activity.connect = [](const LACaptureSetup& setup, std::stop_token stop) {
    return LogicAnalyzerActivity::openLink(setup, stop, {});
  };
  // The monitor holds the port before the capture starts. The capture has to close it for the read
  // and open it again afterwards, whether the read succeeds or not.
  ASSERT_TRUE(f.model.serialModel().serial->open(uart.path));
  const auto read = f.capture(false);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_GT(read->capture.sampleCount(), 4000);
  EXPECT_EQ(read->capture.data[5], 5) << "sample i holds its address";
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.model.serialModel().serial->state->isOpen(); }))
      << "the monitor has its port again";

  // The board's UART still exists and opens but no longer replies, so the failure comes from the
  // missing answer and not from the port.
  uart.silent = true;
  const auto silent = f.capture(false);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message,
            "The analyzer didn't answer. Is the board programmed with the last build, and is this the board's UART?");
  EXPECT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.model.serialModel().serial->state->isOpen(); })) << "also after a failure";
}

TEST(WorkspaceLogicAnalyzer, ProgrammingTakesTheProbeBackFromAWaitingCapture) {
  AnalyzerFixture f;
  f.project();
  f.built();
  std::optional<CaptureOutcome> running;
  f.start(true, 60s, running);
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.activity.phase.get() == AnalyzerPhase::waitingForTrigger(); }));
  bool programmed = false;
  f.model.programming().takeProbeBack([&] { programmed = true; });
  // The callback may run only after the capture has ended and its link is closed. That is why
  // `running` is checked next without any more pumping: programming that started earlier would
  // meet a probe still in use.
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return programmed; }, 10s));
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->error().message, "The capture was cancelled.");
  EXPECT_EQ(*f.closes, 1) << "the readout link was closed before programming";
}

TEST(WorkspaceLogicAnalyzer, ProgrammingDoesntStartWhileAStuckCaptureHoldsTheProbe) {
  AnalyzerFixture f;
  f.project();
  f.built();
  std::promise<void> release;
  // Shared because the connect function keeps a copy of it; a plain future can't be copied.
  auto released = release.get_future().share();
  f.activity.connect = [released](const LACaptureSetup&, std::stop_token) {
    released.wait();  // a link that ignores the stop
    // What the link finally returns doesn't matter. The failure merely ends the capture once it is
    // released.
    return std::expected<LAConnection, LAConnectFailure>(std::unexpected(LAConnectFailure{LAConnectFailure::OtherChip{1, 2}}));
  };
  std::optional<CaptureOutcome> running;
  f.start(false, 1s, running);
  bool programmed = false;
  std::optional<std::string> refused;
  f.model.programming().takeProbeBack([&] { programmed = true; }, [&](std::string sentence) { refused = sentence; });
  // Steps the main loop's clock by hand, 10 ms at a time, through all the polls allowed for
  // stopping and two more. The link stays blocked throughout, so the refusal has to come from
  // running out of polls. The loop ends as soon as it arrives.
  for (int i = 0; i < LogicAnalyzerActivity::stopPolls + 2 && !refused; ++i) f.fixture.main.advance(10ms);
  EXPECT_EQ(refused, std::string(ProgrammingModel::logicAnalyzerStillHoldsText));
  EXPECT_FALSE(programmed);
  // The link has to be released, and the outcome awaited, before the locals go: the waiting
  // capture still refers to `running`.
  release.set_value();
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return running.has_value(); }));
}

TEST(WorkspaceLogicAnalyzer, TheVirtualInputsBorrowTheSessionOfAWaitingCapture) {
  AnalyzerFixture f;
  f.project(R"({"enabled":true,"probes":[{"path":"u_core.count"}]},"virtualInputs":{"enabled":true,"inputs":[{"path":"u_core.go"}]})");
  test::recordAnalyzerBuild(f.model.rootURL, test::jtagLayout(), test::coreInputLayout());
  std::optional<CaptureOutcome> running;
  f.start(true, 60s, running);
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.activity.phase.get() == AnalyzerPhase::waitingForTrigger(); }));
  // The session is on offer only while a capture holds it; a finished capture leaves this empty
  // again.
  ASSERT_TRUE(f.activity.sharedJTAG);
  std::optional<VirtualInputsModel::VirtualInputResult> access;
  // With neither argument given nothing is written, but the access still has to scan, and that is
  // all this test needs. It fails in the end for want of a core, which is a different answer from
  // being refused as busy.
  f.model.virtualInputs().accessVirtualInputs(std::nullopt, std::nullopt, [&](auto result) { access = std::move(result); });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return access.has_value(); }, 10s));
  ASSERT_FALSE(*access) << "the model analyzer has no virtual-input core";
  EXPECT_NE(access->error().message, VirtualInputUnavailable{VirtualInputUnavailable::Reason::busy}.message())
      << "not refused as busy";
  ASSERT_FALSE(f.lent->empty()) << "the access scanned through the analyzer's session";
  // The two users need different instructions in the same TAP. The borrowed scan loads its own
  // first and puts the analyzer's back last, all in one command, so the capture's next poll can't
  // land in the wrong register.
  EXPECT_TRUE(f.lent->front().starts_with(OpenOCD::irscanInstruction(test::coreInputLayout().instruction)))
      << "its own instruction first: " << f.lent->front();
  EXPECT_NE(f.lent->front().find(OpenOCD::irscanInstruction(0x32)), std::string::npos)
      << "and the analyzer's loaded again after it";
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::waitingForTrigger()) << "the capture goes on waiting";

  {
    const std::scoped_lock hold(*f.sessionLock);  // the capture's thread polls the model under it
    f.analyzer->triggerAfterPolls = 1;
  }
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return running.has_value(); }, 10s));
  EXPECT_TRUE(*running) << "the analyzer's instruction was loaded again after the borrowed scans: "
                        << running->error().message;
}

TEST(WorkspaceLogicAnalyzerSettings, ProbesSavesAndShowsThePanel) {
  AnalyzerFixture f;
  f.project("");
  bool shown = false;
  f.model.logicAnalyzer().probeInLogicAnalyzer("u_core.count", [&] { shown = true; });
  // The callback tells that the settings are saved and the panel is shown; before it, the project
  // could still hold the old settings.
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return shown; }));
  auto expected = LogicAnalyzerSettings{};
  expected.enabled = true;
  expected.probes = {{"u_core.count"}};
  EXPECT_EQ(f.model.project.get()->project.logicAnalyzer, expected) << "the defaults, the probe, switched on";
  EXPECT_TRUE(f.model.showsLogicAnalyzer.get());

  auto off = expected;
  off.enabled = false;
  // Two levels of optional: the outer one tells whether the callback has come, the inner one holds
  // the error text. An inner `std::nullopt` therefore means the save succeeded.
  std::optional<std::optional<std::string>> saved;
  f.model.logicAnalyzer().saveLogicAnalyzerSettings(off, [&](auto text) { saved = text; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return saved.has_value(); }));
  EXPECT_EQ(*saved, std::nullopt);
  // The other panel is opened so that probing has to replace it; the two are not shown together.
  f.model.virtualInputs().showVirtualInputsPanel();
  shown = false;
  f.model.logicAnalyzer().probeInLogicAnalyzer("u_core.count", [&] { shown = true; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return shown; }));
  EXPECT_EQ(f.model.project.get()->project.logicAnalyzer, expected) << "probed again: only switched on";
  EXPECT_TRUE(f.model.showsLogicAnalyzer.get());
  EXPECT_FALSE(f.model.showsVirtualInputs.get());
}

TEST(WorkspaceLogicAnalyzerSettings, OffersTheProbesOfAnIdentifierAndTheCost) {
  AnalyzerFixture f;
  f.project();
  const auto core = f.model.rootURL / "src" / "core.v";
  EXPECT_EQ(f.model.logicAnalyzer().analyzerProbeCandidates("count", 1, core),
            (std::vector<std::string>{"u_core.count", "u_spare.count"}))
      << "both instances, in collection order";
  EXPECT_EQ(f.model.logicAnalyzer().analyzerProbeCandidates("table_", 1, core), std::vector<std::string>{})
      << "memories aren't probed";
  EXPECT_EQ(f.model.logicAnalyzer().analyzerProbeCandidates("count", 6, core), std::vector<std::string>{})
      << "a module the design never instantiates";
  // The same file now has a second path through a directory link. An editor may open it that way,
  // and the probes must be found all the same.
  std::filesystem::create_directory_symlink(f.model.rootURL / "src", f.model.rootURL / "linked");
  EXPECT_EQ(f.model.logicAnalyzer().analyzerProbeCandidates("count", 2, f.model.rootURL / "linked" / "core.v").size(), 2u)
      << "a file reached through a link";

  const auto cost = f.model.logicAnalyzer().laCost();
  ASSERT_TRUE(cost);
  // `count` is declared as [7:0], so one probe makes 8 bits. The depth isn't in the project's
  // settings, so 1024 is the default.
  EXPECT_EQ(cost->bits, 8);
  EXPECT_EQ(cost->depth, 1024);
  EXPECT_GE(cost->memory.needed, 1);
  EXPECT_GT(cost->memory.available, cost->memory.needed);
  EXPECT_EQ(f.model.logicAnalyzer().laSettingsIssues(), std::vector<LogicAnalyzerSettings::Issue>{});

  // One good probe next to an unknown one: a cost worked out from the 8 known bits alone would be
  // too low, so none is given, and the issue names the probe at fault.
  f.project(R"({"enabled":true,"probes":[{"path":"u_core.count"},{"path":"u_core.nothing"}]})");
  EXPECT_EQ(f.model.logicAnalyzer().laCost(), std::nullopt) << "a probe of no known width hides the figures";
  EXPECT_EQ(f.model.logicAnalyzer().laSettingsIssues().front(),
            (LogicAnalyzerSettings::Issue{LogicAnalyzerSettings::Issue::UnknownProbe{"u_core.nothing"}}));
}

// The first instrumented build of a design that drives the board's UART
// itself is refused: the Problem and the console offer the move to free
// pins that the panel offers, and the fix makes it, ending the refusal.
TEST(WorkspaceLogicAnalyzerSettings, ARefusalForTheBoardsUARTOffersFreePinsAsItsFix) {
  // A board made up for this test. Its UART group carries the names the design uses for its own
  // ports, which causes the refusal, and its PMOD group has exactly the two free pins that the fix
  // can offer.
  BoardLibrary::Entry stick;
  stick.board.id = "stick";
  stick.board.name = "Stick";
  stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
  stick.board.clocks = {{.name = "clk", .pin = "21", .frequencyMHz = 12}};
  stick.board.signals = {{.name = "uart_tx", .pin = "8", .group = "UART"},
                         {.name = "uart_rx", .pin = "9", .group = "UART"},
                         {.name = "pmod[0]", .pin = "78", .group = "PMOD"},
                         {.name = "pmod[1]", .pin = "79", .group = "PMOD"}};
  WorkspaceModel::Services services;
  services.boards = [boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}})] { return boards; };
  test::WorkspaceFixture fixture(services);
  // An AnalyzerFixture won't do here as it writes a Xilinx project. The probe is plain `count`,
  // without an instance in front, because the register sits in the top module itself.
  fixture.folder.write("p.quarnel",
                       R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                       R"("top":"top","sources":["src/*.v"],"boardId":"stick",)"
                       R"("logicAnalyzer":{"enabled":true,"probes":[{"path":"count"}]}})");
  fixture.folder.write("src/top.v", "module top(input clk, input uart_rx, output uart_tx);\n  reg [7:0] count;\n"
                                    "  always @(posedge clk) count <= count + 1'b1;\n  assign uart_tx = uart_rx;\nendmodule\n");
  ASSERT_TRUE(fixture.load());
  auto& model = *fixture.model;
  ASSERT_TRUE(model.builds().build());
  // Both conditions are needed: an error must be there, and the build must be over, before the fix
  // is asked for.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !model.isBuilding.get() && model.buildError.get(); }, 20s));
  EXPECT_NE(model.buildError.get()->find("The design already uses uart_rx, uart_tx"), std::string::npos)
      << *model.buildError.get();
  const auto fix = model.problems().lastRunErrorFix();
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->label(), "Read Through Free Pins pmod[0], pmod[1] Instead");
  EXPECT_NE(model.console.buffer().plainText().find(
                "Read Through Free Pins pmod[0], pmod[1] Instead: Problems offers it as the fix."),
            std::string::npos)
      << model.console.buffer().plainText();

  // The fix changes the project's settings, and the new transport shows up only once the main loop
  // has run, hence the wait.
  EXPECT_TRUE(model.problems().performFix(*fix));
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] {
    return model.logicAnalyzer().logicAnalyzerSettings().transport == LogicAnalyzerSettings::Transport::uartPins;
  }));
  EXPECT_EQ(model.logicAnalyzer().logicAnalyzerSettings().uartPins, (std::vector<std::string>{"pmod[0]", "pmod[1]"}));
  EXPECT_TRUE(model.logicAnalyzer().laSettingsIssues().empty());
  EXPECT_FALSE(model.buildError.get()) << "the refusal went with the settings that caused it";
  EXPECT_FALSE(model.problems().lastRunErrorFix());
}

class WorkspaceLogicAnalyzerRealTools : public ::testing::Test {
 protected:
  void SetUp() override { QUARNEL_NEEDS_PROGRAMS("openocd"); }

  /// The chip: the analyzer's register and the virtual inputs' on one TAP
  /// behind openocd's remote_bitbang; `release` lets the trigger come.
  void connectThroughOpenOCD(AnalyzerFixture& f, std::uint32_t idcode) {
    namespace C = InstrumentConstants;
    const auto layout = test::jtagLayout();
    // The TAP carries the IDCODE the test chooses, so the same setup can play the right chip or a
    // wrong one.
    SimulatedTAP tap(idcode, layout.jtag->irLength);
    tap.addRegister(std::uint32_t(layout.jtag->instruction),
                    [a = f.analyzer, release = release] {
                      // `exchange` takes the flag back as it reads it, so the trigger is set off
                      // once per release. The analyzer is changed here, in the thread that serves
                      // the scan, and the test never has to touch it while it is being polled.
                      if (release->exchange(false)) a->triggerAfterPolls = 1;
                      return a->captureRegister();
                    },
                    [a = f.analyzer, scans = scans](const std::vector<bool>& bits) {
                      // Counts the scans shifted into the analyzer's register. A count of zero
                      // proves that a wrong chip was turned away before anything reached it.
                      ++*scans;
                      a->updateRegister(bits);
                    });
    tap.addRegister(C::user2Instruction, [v = inputs] { return v->capture(); },
                    [v = inputs](const std::vector<bool>& bits) { v->update(bits); });
    // Started before the options below are put together, because they need the port it listens on.
    server.emplace(SimulatedJTAGServer::Protocol::remoteBitbang, std::vector<SimulatedTAP>{tap});
    PinMonitorModel::Openers openers;
    openers.openocdAdapter = std::vector<std::string>{"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                                      "remote_bitbang port " + std::to_string(server->port()),
                                                      "adapter speed 1000"};
    // Copied into the function, as `openers` is a local of this method while the connect function
    // is called much later.
    f.activity.connect = [openers](const LACaptureSetup& setup, std::stop_token stop) {
      return LogicAnalyzerActivity::openLink(setup, stop, openers);
    };
  }

  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<rigs::VirtualInputCoreModel> inputs =
      std::make_shared<rigs::VirtualInputCoreModel>(test::coreInputLayout().inputs);
  // As a member of the test class it outlives the AnalyzerFixture, a local of each test body, so
  // the model and its openocd are gone before the server they talk to.
  std::optional<SimulatedJTAGServer> server;
};

TEST_F(WorkspaceLogicAnalyzerRealTools, CapturesThroughOpenOCDWhileTheVirtualInputsShareItsSession) {
  AnalyzerFixture f;
  f.project(R"({"enabled":true,"probes":[{"path":"u_core.count"}]},"virtualInputs":{"enabled":true,"inputs":[{"path":"u_core.go"},{"path":"u_core.speed"}]})");
  test::recordAnalyzerBuild(f.model.rootURL, test::jtagLayout(), test::coreInputLayout());
  // Only the version digit differs from the expected IDCODE, 1 in place of 0, so the chip has to
  // be accepted.
  connectThroughOpenOCD(f, 0x1362D093);  // another version of the project's chip

  std::optional<CaptureOutcome> running;
  f.start(true, 60s, running);
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return f.activity.phase.get() == AnalyzerPhase::waitingForTrigger(); }, 30s))
      << (running && !*running ? running->error().message : "");
  std::optional<VirtualInputsModel::VirtualInputResult> written;
  // Sent while the capture is polling, so the write and the polls take turns on one openocd. The
  // value read back, 9, shows that the write reached the virtual inputs' register and not the
  // analyzer's.
  f.model.virtualInputs().accessVirtualInputs(VirtualInputsModel::VirtualInputValues{{"u_core.speed", 9}}, std::set<std::string>{},
                                              [&](auto result) { written = std::move(result); });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return written.has_value(); }, 30s));
  ASSERT_TRUE(*written) << written->error().message;
  EXPECT_EQ((*written)->values.at("u_core.speed"), 9u) << "written through the analyzer's openocd";

  // The trigger is let through only after the write has been answered, so the write is certain to
  // have fallen inside the wait.
  release->store(true);
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return running.has_value(); }, 30s));
  ASSERT_TRUE(*running) << "the analyzer's polls found its register again: " << running->error().message;
  EXPECT_EQ((*running)->capture.triggerIndex, 4);
  EXPECT_EQ((*running)->capture.data[4], 2 * 3);
  std::ifstream vcd((*running)->url);
  const std::string text((std::istreambuf_iterator<char>(vcd)), {});
  EXPECT_NE(text.find("JTAG ("), std::string::npos);
}

TEST_F(WorkspaceLogicAnalyzerRealTools, AnotherChipIsNeverScanned) {
  AnalyzerFixture f;
  f.project();
  f.built();
  // Differs from the expected IDCODE below the version digit, so this is another part and not
  // another revision of the same one.
  connectThroughOpenOCD(f, 0x0364C093);  // an Artix-7 100T answers
  const auto refused = f.capture();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().agentMessage,
            "The chip answered with IDCODE 0x0364c093, but the project's device has 0x0362d093: a different board "
            "is connected.");
  EXPECT_NE(refused.error().message.find("0x0364c093"), std::string::npos) << refused.error().message;
  EXPECT_EQ(*scans, 0) << "nothing was shifted into the analyzer";
  EXPECT_EQ(f.activity.phase.get(), AnalyzerPhase::idle());
}

}  // namespace
}  // namespace quarnel
