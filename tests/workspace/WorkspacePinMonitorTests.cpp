// The workspace's pin monitor: why it can't run, the set-up it builds, the
// probe it gives back to programming, the agent's timed reading and saved
// captures, against the simulated chip behind the real openocd.
#include "workspace/WorkspaceTestSupport.hpp"

#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "simulation/VCDParser.hpp"
#include "support/Sha256.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProgrammingModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reason = PinMonitorUnavailable::Reason;
using Kind = PinMonitorModel::Status::Kind;
using Chip = SimulatedPinChip;

constexpr std::string_view ecp5Target = R"({"family":"ecp5","device":"85k","package":"CABGA381"})";

/// An ECP5 85k project whose constraints place four pins of the simulated
/// chip and one it can't read, with its BSDL file in the store when asked.
struct MonitorFixture {
  // The order of the members matters: the initializer of fixture calls services(), which uses the
  // store and fills the server, so those come first. Destruction runs the other way, which keeps
  // the server and the store folder alive until the model is gone.
  test::TempFolder storeFolder;
  BSDLStore store{storeFolder.path() / "BSDL"};
  std::optional<DetectedBoard> board = DetectedBoard{std::nullopt, ftdiDevice()};
  std::optional<SimulatedJTAGServer> server;
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;

  static USBDevice ftdiDevice() {
    USBDevice device;
    device.vendorID = 0x0403;
    device.productID = 0x6010;
    device.locationID = 0x01100000;
    return device;
  }

  // Runs while fixture is being initialized. The detectBoard closure reads the board member anew
  // on each call, so a test can swap or clear the board later; as it captures this, the fixture
  // can't be moved. The server has to be running before the adapter commands are put together,
  // because they carry its port. With those commands openocd talks to the simulated chip over a
  // local socket, whatever USB device the board names.
  WorkspaceModel::Services services() {
    auto services = test::installedToolServices();
    services.bsdlStore = store;
    services.detectBoard = [this](const ProjectFile&) { return board; };
    server.emplace(SimulatedJTAGServer::Protocol::remoteBitbang, std::vector<SimulatedTAP>{Chip::tap()});
    PinMonitorModel::Openers openers;
    openers.openocdAdapter = std::vector<std::string>{"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                                      "remote_bitbang port " + std::to_string(server->port()),
                                                      "adapter speed 1000"};
    services.pinSources = openers;
    return services;
  }

  // Writes the project, its source and its constraints, then loads them and pumps the main queue
  // until a pin report has arrived. The spare port sits on A2, the one site the chip gives no
  // input cell for, so its signal is expected without one.
  void project(std::string_view target = ecp5Target) {
    fixture.folder.write("p.quarnel", R"({"schema":1,"name":"p","target":)" + std::string(target) +
                                          R"(,"top":"top","sources":["src/*.v"],"constraints":["constraints/*"]})");
    fixture.folder.write("src/top.v",
                         "module top(input btn, input sw, input clkin, output [1:0] led, output spare);\nendmodule\n");
    fixture.folder.write("constraints/top.lpf",
                         "LOCATE COMP \"btn\" SITE \"P4\";\nLOCATE COMP \"sw\" SITE \"R1\";\n"
                         "LOCATE COMP \"led[0]\" SITE \"E16\";\nLOCATE COMP \"led[1]\" SITE \"D17\";\n"
                         "LOCATE COMP \"spare\" SITE \"A2\";\nLOCATE COMP \"clkin\" SITE \"G2\";\n");
    EXPECT_TRUE(fixture.load());
    bool done = false;
    model.pins().refreshPinReport([&] { done = true; });
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return done; }));
  }
  // Files the text under the same entity, device and package each time, so a later call takes the
  // place of an earlier one. The set-up test relies on this when it stores a broken text first and
  // the good one afterwards. The hash is taken from the text actually passed, broken or not.
  void storeBSDL(std::string text = Chip::bsdlText()) {
    ASSERT_TRUE(store.ensureFolder());
    ASSERT_TRUE(store.add(text, {Chip::entity, "ecp5/85k", std::string(Chip::package), BSDLStore::Entry::Origin::imported,
                                 Sha256::of(text), "file:///sim.bsd", std::chrono::floor<std::chrono::seconds>(
                                                                          std::chrono::system_clock::now())}));
  }
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return test::pumpUntil(fixture.main, done, limit);
  }
};

TEST(WorkspacePinMonitorSetup, NamesWhyThePinsCantBeRead) {
  {
    MonitorFixture f;
    EXPECT_EQ(f.model.livePins().pinMonitorSetup().error().reason, Reason::noProject);
    EXPECT_EQ(f.model.livePins().pinMonitorSetup().error().agentText(), "No project is open.");
  }
  {
    MonitorFixture f;
    f.project(R"({"family":"ice40","device":"up5k"})");
    f.storeBSDL();
    const auto ice40 = f.model.livePins().pinMonitorSetup().error();
    EXPECT_EQ(ice40.reason, Reason::noJTAG) << "even with a BSDL file stored";
    EXPECT_EQ(ice40.agentText(), "This FPGA family has no JTAG (iCE40 is configured over SPI), so pins can't be read.");
  }
  {
    MonitorFixture f;
    f.project(R"({"family":"ecp5","device":"99k"})");
    EXPECT_EQ(f.model.livePins().pinMonitorSetup().error().reason, Reason::noProject) << "a device the database lacks";
  }
  // From here one fixture is mended step by step, and the reason moves on with it: no BSDL file,
  // an unreadable one, no board, a probe that can't be used, then a set-up. A reason shows only
  // once those before it are gone, so the order of the steps can't be changed freely.
  MonitorFixture f;
  f.project();
  const auto missing = f.model.livePins().pinMonitorSetup().error();
  EXPECT_EQ(missing, (PinMonitorUnavailable{Reason::noBSDL, std::nullopt, false, "LFE5U-85F", "Lattice"}));
  EXPECT_EQ(missing.text(), "The live pin view needs the BSDL file of the LFE5U-85F, which Lattice publishes on its "
                            "website: download it there, then import it here.");
  f.storeBSDL("entity BROKEN is\nend;");
  const auto broken = f.model.livePins().pinMonitorSetup().error();
  EXPECT_EQ(broken.reason, Reason::unreadableBSDL);
  EXPECT_TRUE(broken.text().starts_with("The BSDL file can't be used: The file isn't a usable BSDL file: "))
      << broken.text();
  f.storeBSDL();
  f.board.reset();
  EXPECT_EQ(f.model.livePins().pinMonitorSetup().error().reason, Reason::noBoard);
  EXPECT_EQ(f.model.livePins().pinMonitorSetup().error().text(),
            "Connect the project's board via USB or through a Wi-Fi JTAG adapter.");
  f.board = DetectedBoard{std::nullopt, USBDevice{.vendorID = 0x1234, .productID = 0x5678}};
  EXPECT_EQ(f.model.livePins().pinMonitorSetup().error().reason, Reason::unsupportedProbe);

  f.board = DetectedBoard{std::nullopt, MonitorFixture::ftdiDevice()};
  const auto setup = f.model.livePins().pinMonitorSetup();
  ASSERT_TRUE(setup) << setup.error().text();
  EXPECT_EQ(setup->expectedIDCODE, Chip::idcode);
  EXPECT_EQ(setup->boundaryRegister.length, Chip::length);
  ASSERT_TRUE(setup->openocd);
  // The optional keeps two cases apart: a signal missing from the set-up has no entry at all,
  // while one that can't be read, such as spare, has an entry without a cell. Six entries are
  // expected, five of them with a cell.
  std::map<std::string, std::optional<std::int64_t>> cells;
  for (const auto& signal : setup->signals) cells[signal.name] = signal.inputCell;
  EXPECT_EQ(cells, (std::map<std::string, std::optional<std::int64_t>>{
                       {"btn", 0}, {"sw", 5}, {"clkin", 7}, {"led[0]", 1}, {"led[1]", 3}, {"spare", std::nullopt}}));
}

class WorkspacePinMonitorRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("openocd");
    f.project();
    f.storeBSDL();
  }
  // GoogleTest builds a new fixture object for each test, so the tests share neither a simulated
  // server nor a running monitor.
  MonitorFixture f;
};

TEST_F(WorkspacePinMonitorRealTools, MonitorsCapturesAndGivesTheProbeBack) {
  auto& model = f.model;
  model.livePins().startPinMonitor();
  EXPECT_FALSE(model.livePins().pinMonitorUnavailable.get());
  // The state is empty until scans have come in, so it is tested before it is dereferenced.
  // Waiting for more than 30 scans gives the blinking LED time for the more than 10 toggles
  // expected below, while the button has to show none.
  ASSERT_TRUE(f.pump([&] { return model.livePins().pinMonitor->state.get() && model.livePins().pinMonitor->state.get()->scans > 30; }))
      << model.livePins().pinMonitor->status->message;
  EXPECT_EQ(model.livePins().pinMonitor->foundIDCODE.get(), Chip::idcode);
  EXPECT_TRUE(model.livePins().pinMonitorHoldsProbe());
  const auto* led = model.livePins().pinMonitor->state.get()->reading("led[0]");
  ASSERT_TRUE(led);
  EXPECT_GT(led->toggles, 10);
  EXPECT_EQ(model.livePins().pinMonitor->state.get()->reading("btn")->toggles, 0);

  // Both captures get this same start, so their names would clash. The second therefore has to end
  // in "-2.vcd" instead of replacing the first file.
  const auto start = parseISO8601("2026-12-19T10:00:00Z").value();
  // The outer optional tells whether the callback has run, the inner one whether it brought a
  // path. The waits look at the outer one, and the assertion after them at the inner one.
  std::optional<std::optional<fs::path>> first, second;
  model.livePins().capturePins(0.3, start, [&](auto path) { first = path; });
  ASSERT_TRUE(f.pump([&] { return first.has_value(); }));
  model.livePins().capturePins(0.3, start, [&](auto path) { second = path; });
  ASSERT_TRUE(f.pump([&] { return second.has_value(); }));
  ASSERT_TRUE(*first && *second);
  EXPECT_NE(**first, **second) << "a capture of the same second gets a name of its own";
  EXPECT_TRUE((*second)->filename().string().ends_with("-2.vcd")) << **second;
  EXPECT_EQ((*first)->parent_path(), model.rootURL / "build" / ".reports" / "pins");
  EXPECT_EQ(model.livePins().lastPinCapture.get(), **second);
  EXPECT_EQ(model.selection.get(), **second) << "opened in the waveform viewer";
  const auto waveform = VCDParser::load(**first, 1 << 20);
  ASSERT_TRUE(waveform) << waveform.error().message();
  // The project has six signals, but spare has no input cell and so gets no trace.
  EXPECT_EQ(waveform->traces.size(), 5u) << "the five readable pins";
  EXPECT_NE(f.fixture.folder.read("build/.reports/pins/" + (*first)->filename().string()).find("IDCODE 0x41113043"),
            std::string::npos);

  // Programming takes the probe back.
  bool taken = false;
  // The probe is given back asynchronously: the callback reports when it is free, and by then the
  // monitor has to be idle.
  model.programming().takeProbeBack([&] { taken = true; });
  ASSERT_TRUE(f.pump([&] { return taken; }));
  EXPECT_EQ(model.livePins().pinMonitor->status->kind, Kind::idle);
}

TEST_F(WorkspacePinMonitorRealTools, TheAgentsReadingStartsAndStopsTheMonitor) {
  auto& model = f.model;
  std::optional<std::expected<LivePinsModel::AgentPinReading, std::string>> reading;
  model.livePins().pinsForAgent(0.01, [&](auto answer) { reading = std::move(answer); });
  // The request has started the monitor by the time it returns, but its answer needs the main
  // queue to be pumped.
  EXPECT_EQ(model.livePins().pinMonitor->status->kind, Kind::starting);
  std::optional<std::expected<LivePinsModel::AgentPinReading, std::string>> meanwhile;
  model.livePins().pinsForAgent(1, [&](auto answer) { meanwhile = std::move(answer); });
  // Nothing was pumped since the second request, so this also proves that it is turned down within
  // the call itself instead of being queued behind the first.
  ASSERT_TRUE(meanwhile);
  EXPECT_EQ(meanwhile->error(), LivePinsModel::pinsStartingText);
  ASSERT_TRUE(f.pump([&] { return reading.has_value(); }));
  ASSERT_TRUE(*reading) << reading->error();
  EXPECT_GE((*reading)->capture.scans, 1);
  // Unlike a saved capture with its five traces, the agent's reading also lists the signal that
  // can't be read.
  EXPECT_EQ((*reading)->signals.size(), 6u);
  // The answer may arrive before the monitor has finished stopping, hence a wait of its own.
  ASSERT_TRUE(f.pump([&] { return model.livePins().pinMonitor->status->kind == Kind::idle; }))
      << "a monitor the reading started is stopped again";

  model.isProgramming.set(true);
  // Clears the earlier answer, so that the assertion below can only be met by the refusal, which
  // again comes without pumping.
  reading.reset();
  model.livePins().pinsForAgent(1, [&](auto answer) { reading = std::move(answer); });
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->error(), LivePinsModel::pinsProgrammingText);
}

}  // namespace
}  // namespace quarnel
