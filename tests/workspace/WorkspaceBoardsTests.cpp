// Which connected device is the project's board, the user's answer for a
// shared adapter, the chip identification of a window, and what the
// Programmer panel and the toolbar's board status show of it all.

#include "workspace/WorkspaceTestSupport.hpp"
#include "workspace/BoardStatus.hpp"
#include "workspace/BuiltRun.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"
#include "workspace/ConnectedBoardsPrompt.hpp"
#include "workspace/ProgrammerPanel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// Every device made here has the same vendor and product IDs, so two of them differ only in
// location and session. The session is derived from the location, which gives each port its own:
// 0x01200000 gets session 0x01200001.
USBDevice ftdi(std::uint32_t location) {
  USBDevice device;
  device.vendorID = 0x0403;
  device.productID = 0x6010;
  device.locationID = location;
  device.sessionID = location + 1;
  return device;
}

// Imitates the tool's table for one chip. The ID is printed as eight small hex digits, so
// 0x0362D093 becomes 0x0362d093, while the board library below is given it in capitals.
std::string detectTable(std::uint32_t idcode) {
  return fmt::format("index 0:\n\tidcode 0x{:08x}\n\tmanufacturer xilinx\n\tmodel xc7a35\n\tirlength 6\n", idcode);
}

// The members are the outside world the window sees: devices, network boards, adapters, stored
// secrets and the detection tool's answer. The services read them through lambdas when called, so
// a test plugs something in by assigning a member, with no need to rebuild the model.
class WorkspaceBoards : public test::InUSEnglish {
 protected:
  std::vector<USBDevice> devices;
  std::vector<NetworkBoard> uploadBoards;
  std::vector<NetworkJTAGAdapter> adapters;
  std::map<std::string, std::string> secrets;
  std::vector<Runner::Request> runs;
  // This is the chip ID given for "arty", so an identification settles on that board unless a test
  // replaces the output.
  std::string detectOutput = detectTable(0x0362D093);
  // The two boards share a USB adapter but not a chip ID. That is what makes a connected device
  // ambiguous until the user or the chip itself answers.
  std::shared_ptr<const BoardLibrary> boards = std::make_shared<const BoardLibrary>(
      BoardLibrary{{test::digilentBoard("arty", "Arty A7-35", "0x0362D093", "arty"),
                    test::digilentBoard("nexys", "Nexys A7-100", "0x13631093", "nexys_a7_100")},
                   {}});
  test::TempFolder tools;
  std::filesystem::path openFPGALoader = test::writeTool(tools, "openFPGALoader", "exit 0");
  // Members are built in the order they are declared, and the services use those above. Keep the
  // fixture below them: it is then built after the data it reads and destroyed before that data
  // goes.
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;

  // The panel is a value computed from the state at the moment of the call. After changing a
  // device, a route or a secret, a test has to ask for it again.
  ProgrammerPanel programmerPanel() {
    return ProgrammerPanel::of(model, model.projectBoard(), model.programming(), model.builds());
  }

  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.boards = [this] { return boards; };
    services.connectedDevices = [this] { return devices; };
    services.networkBoards = [this] { return uploadBoards; };
    services.networkJTAGAdapters = [this] { return adapters; };
    // The tool's path is read each time a resolver is made, so a test can make the tool disappear
    // by assigning another path.
    services.makeResolver = [this] { return test::resolverOf({{"openFPGALoader", openFPGALoader}}); };
    services.networkPasswords = test::secretsIn(secrets);
    // No process starts here: the request is recorded for the test to inspect and the prepared
    // table is returned as the tool's output.
    services.runDetect = [this](const Runner::Request& request,
                                std::stop_token) -> std::expected<ChipIdentifier::ToolRun, std::string> {
      runs.push_back(request);
      return ChipIdentifier::ToolRun{0, false, detectOutput};
    };
    return services;
  }

  /// A CMSIS-DAP cable: Wi-Fi JTAG adapters can stand in for it.
  static ProgrammerSettings cmsisDAP() { return ProgrammerSettings{.tool = "openFPGALoader", .args = {"-c", "cmsisdap"}}; }
  void SetUp() override { project(std::nullopt, cmsisDAP()); }
  // Writes a project with this board and programmer and loads it into the same model. Called a
  // second time within a test it changes the project, while devices, adapters and secrets stay as
  // they were.
  void project(std::optional<std::string> board, std::optional<ProgrammerSettings> programmer) {
    auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "csg324", "1"}, ConstraintFormat::xdc,
                                       "blinky", std::nullopt);
    project.boardId = std::move(board);
    project.programmer = std::move(programmer);
    // Saving never replaces a project file: a test's second project goes in its place.
    std::filesystem::remove(fixture.folder.path() / "blinky.quarnel");
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    ASSERT_TRUE(fixture.load());
  }
  // Runs the main queue until no device is being identified. This is also true when nothing has
  // started, so a test that needs proof of a run has to check `runs` or the notice as well.
  bool identified() { return test::pumpUntil(fixture.main, [&] { return !model.projectBoard().identifyingDevice.get(); }); }
  static NetworkJTAGAdapter adapter(bool needsToken) {
    return NetworkJTAGAdapter{.name = "bench", .host = "10.0.0.7%en0.", .port = 80, .xvcPort = 2542,
                              .needsToken = needsToken};
  }
};

// An answer for a device without a serial number is tied to the port and its session; one with a
// serial number follows the device to another port.
TEST_F(WorkspaceBoards, ASharedAdapterWaitsForAnAnswerThatHoldsItsSerialOrItsPort) {
  devices = {ftdi(0x01200000)};
  ASSERT_EQ(model.projectBoard().detectedBoards().size(), 1u);
  EXPECT_EQ(model.projectBoard().detectedBoards().front().candidates, (std::vector<std::string>{"arty", "nexys"}));
  EXPECT_EQ(model.projectBoard().boardsAwaitingIdentification(), std::vector<std::uint32_t>{0x01200000});
  ASSERT_TRUE(model.projectBoard().detectedProjectBoard()) << "the one device there";
  EXPECT_FALSE(model.projectBoard().detectedProjectBoard()->board) << "two boards fit it";

  // The revision is compared with its value before the choice, so the test depends on the step of
  // one and not on the starting number.
  const auto before = model.projectBoard().boardChoiceRevision.get();
  model.projectBoard().chooseBoardDevice("nexys", devices.front());
  EXPECT_EQ(model.projectBoard().boardChoiceRevision.get(), before + 1);
  EXPECT_EQ(model.projectBoard().detectedBoards().front().board, "nexys");
  EXPECT_TRUE(model.projectBoard().boardsAwaitingIdentification().empty());
  // A new session at the same location stands for unplugging and plugging in again. Another board
  // may be there now, so the two candidates are open once more.
  devices.front().sessionID = 99;
  EXPECT_FALSE(model.projectBoard().detectedBoards().front().board) << "plugged in again: the port answer no longer holds";

  devices.front().serial = "210319A";
  model.projectBoard().chooseBoardDevice("arty", devices.front());
  // Only the location changes after the answer; the serial number stays the same and is enough to
  // find it again.
  devices.front().locationID = 0x01300000;
  EXPECT_EQ(model.projectBoard().detectedBoards().front().board, "arty") << "a serial number's answer holds on every port";
}

TEST_F(WorkspaceBoards, IdentifyingTheChipRemembersTheBoardForThePortAndTellsTheUser) {
  devices = {ftdi(0x01200000)};
  const auto detected = model.projectBoard().detectedBoards().front();
  const auto revision = model.projectBoard().boardChoiceRevision.get();
  model.projectBoard().identifyChip(detected);
  // The device is marked before the main queue has run. The second call relies on that mark to see
  // that an identification is under way, and the single recorded run confirms it.
  EXPECT_EQ(model.projectBoard().identifyingDevice.get(), 0x01200000u);
  model.projectBoard().identifyChip(detected);  // a second click while one runs does nothing
  ASSERT_TRUE(identified());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].executable, openFPGALoader);
  EXPECT_EQ(runs[0].arguments.back(), "--detect");
  ASSERT_TRUE(model.projectBoard().identifyNotice.get());
  EXPECT_EQ(model.projectBoard().identifyNotice.get()->title, "It's a Arty A7-35");
  // One identification raises the revision once, just as an answer given by hand does.
  EXPECT_EQ(model.projectBoard().boardChoiceRevision.get(), revision + 1);
  EXPECT_EQ(model.projectBoard().detectedBoards().front().board, "arty");
  EXPECT_EQ(model.projectBoard().detectedBoards().front().reason, BoardDetection::Reason::identified);

  // Never while the board is being programmed.
  model.setProgramming(true);
  model.projectBoard().identifyChip(detected);
  // The request is dropped and not put off: nothing is marked as being identified, and no run is
  // waiting for programming to end.
  EXPECT_FALSE(model.projectBoard().identifyingDevice.get());
  model.setProgramming(false);

  // A failed run is told, naming the tool, and nothing is remembered.
  openFPGALoader = tools.path() / "missing";
  model.projectBoard().identifyNotice.set(std::nullopt);
  // A location not used before in this test has no remembered board, so the earlier answer can't
  // stand in for this run.
  devices = {ftdi(0x01400000)};
  model.projectBoard().identifyChip(model.projectBoard().detectedBoards().front());
  ASSERT_TRUE(identified());
  ASSERT_TRUE(model.projectBoard().identifyNotice.get());
  EXPECT_EQ(model.projectBoard().identifyNotice.get()->message,
            "openFPGALoader wasn't found. Install the toolchain in Settings \u25B8 Toolchains.");
}

// Each call to autoIdentifyBoards takes at most one device, and the set of locations already taken
// keeps a device from being tried again.
TEST_F(WorkspaceBoards, AutomaticIdentificationTakesOneNewDeviceAtATimeOncePerWindow) {
  devices = {ftdi(0x01200000), ftdi(0x01300000)};
  model.projectBoard().autoIdentifyBoards();
  EXPECT_TRUE(model.projectBoard().autoIdentified.empty()) << "the switch is off";
  model.projectBoard().setIdentifyBoardsAutomatically(true);
  model.projectBoard().autoIdentifyBoards();
  // The location is entered as soon as its turn comes, before the result is known. Only the first
  // of the two devices is taken.
  EXPECT_EQ(model.projectBoard().autoIdentified, (std::set<std::uint32_t>{0x01200000}));
  // Pending work has to run before the wait, because identified() is already true while nothing
  // has started.
  fixture.main.runPending();
  ASSERT_TRUE(identified());
  EXPECT_FALSE(model.projectBoard().identifyNotice.get()) << "automatic identifications show no alert";
  EXPECT_EQ(model.projectBoard().detectedBoards().front().board, "arty");
  model.projectBoard().autoIdentifyBoards();
  // The first location is in the set by now, so this call moves on to 0x01300000.
  EXPECT_EQ(model.projectBoard().autoIdentified.size(), 2u);
  fixture.main.runPending();
  ASSERT_TRUE(identified());
  // Both locations are in the set, so a third call finds nothing to do and the count of runs stays
  // at two.
  model.projectBoard().autoIdentifyBoards();
  EXPECT_EQ(runs.size(), 2u) << "each location once";
}

// The project names its board here, so the chip is read to confirm that board and not to pick one
// out of several.
TEST_F(WorkspaceBoards, TheWifiAdapterIsIdentifiedThroughItsXVCPort) {
  project("arty", cmsisDAP());
  adapters = {adapter(false)};
  model.projectBoard().identifyOverWiFi();
  EXPECT_FALSE(model.projectBoard().identifyingOverWiFi.get()) << "an adapter is used only once chosen";
  // The same request that did nothing a moment ago starts a run once this adapter is the chosen
  // route.
  model.projectBoard().chooseNetworkRoute(NetworkRoute{adapters.front()});
  model.projectBoard().identifyOverWiFi();
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !model.projectBoard().identifyingOverWiFi.get(); }));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].timeout, std::chrono::seconds(15));
  // The cable from the project's own arguments, cmsisdap, gives way to xvc-client. The port is the
  // adapter's xvcPort, 2542, and not its port 80, and the address has lost its suffix and dot.
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"-c", "xvc-client", "--ip", "10.0.0.7", "--port", "2542",
                                                         "--detect"}));
  ASSERT_TRUE(model.projectBoard().identifyNotice.get());
  EXPECT_EQ(model.projectBoard().identifyNotice.get()->title, "It's the Arty A7-35");
}

// One panel is followed through three situations: nothing connected, a Wi-Fi adapter, and a USB
// board beside that adapter. The steps build on each other, so their order matters.
TEST_F(WorkspaceBoards, ThePanelFollowsHowTheBoardIsReached) {
  auto panel = programmerPanel();
  ASSERT_TRUE(panel.hasProgrammer);
  EXPECT_EQ(panel.connected, (ProgrammerPanel::Connected{"No board detected on USB or on the network", true}));
  EXPECT_FALSE(panel.connectionTitle);
  ASSERT_EQ(panel.targets.size(), 2u);
  EXPECT_TRUE(panel.targets[0].isDefault);
  // Targets are listed even without a build, but disabled, and their preview shows a placeholder
  // where the bitstream's name would go.
  EXPECT_FALSE(panel.targets[0].enabled) << "nothing built yet";
  EXPECT_EQ(panel.targets[0].preview, "openFPGALoader -c cmsisdap build/<bitstream>");
  EXPECT_FALSE(panel.bitstream);

  // One Wi-Fi JTAG adapter: it must be chosen before anything is programmed.
  adapters = {adapter(true)};
  panel = programmerPanel();
  EXPECT_EQ(panel.connectionTitle, "Wi-Fi Connection");
  EXPECT_EQ(panel.connected.text, "A Wi-Fi JTAG adapter was found: choose it below if it's wired to this board");
  ASSERT_EQ(panel.routes.size(), 1u);
  EXPECT_EQ(panel.routes[0].title, "bench: Wi-Fi JTAG adapter (10.0.0.7)");
  EXPECT_FALSE(panel.routes[0].selected);
  // With the adapter found but not chosen there is no way to the board, so no targets are offered,
  // not even disabled ones.
  EXPECT_TRUE(panel.targets.empty());
  // The route is taken from the panel's own row, as a click on it would do.
  model.projectBoard().chooseNetworkRoute(panel.routes[0].route);
  panel = programmerPanel();
  EXPECT_TRUE(panel.routes[0].selected);
  EXPECT_EQ(panel.connected.text, "Through bench, Wi-Fi JTAG (10.0.0.7)");
  ASSERT_EQ(panel.targets.size(), 2u);
  EXPECT_NE(panel.targets[0].preview->find("xvc-client"), std::string::npos) << *panel.targets[0].preview;
  ASSERT_TRUE(panel.adapterToken);
  EXPECT_FALSE(panel.adapterToken->stored);
  // A token is stored under "jtag:" followed by the adapter's name, so the adapter called bench
  // has the key jtag:bench.
  secrets["jtag:bench"] = "token";
  EXPECT_TRUE(programmerPanel().adapterToken->stored);
  // Forgetting removes the stored entry itself, which is why the secrets are empty afterwards and
  // a new panel shows no token.
  model.projectBoard().forgetAdapterToken(adapters.front());
  EXPECT_TRUE(secrets.empty());
  EXPECT_FALSE(programmerPanel().adapterToken->stored);

  // A USB board beside the adapter: USB is taken until the adapter is chosen again.
  auto clocked = cmsisDAP();
  // A clock below 1000 Hz is shown in whole kHz, rounded down: 999 Hz reads "0 kHz". An offset of
  // 0 that has been set still gets its row, as 0x0.
  clocked.frequencyHz = 999;
  clocked.flashOffset = 0;
  project("arty", clocked);
  devices = {ftdi(0x01200000)};
  // The adapter was chosen earlier in this test. Without clearing that choice the USB row would
  // not be the one taken by default.
  model.projectBoard().chooseNetworkRoute(std::nullopt);
  panel = programmerPanel();
  EXPECT_EQ(panel.connectionTitle, "Connection");
  ASSERT_EQ(panel.routes.size(), 2u);
  EXPECT_EQ(panel.routes[0].title, "USB: 0x0403:0x6010");
  EXPECT_TRUE(panel.routes[0].selected);
  // Two boards fit this adapter and no answer was given for it here; the text names the one the
  // project is set to.
  EXPECT_EQ(panel.connected.text, "Arty A7-35 (0x0403:0x6010)");
  EXPECT_EQ(panel.settings, (std::vector<ProgrammerPanel::Setting>{
                                {"Tool", "openFPGALoader"}, {"JTAG Clock", "0 kHz"}, {"Flash Offset", "0x0"},
                                {"Verify Flash", "Off"}}));
}

// A board that takes uploads is used without being chosen when it is alone, unlike a JTAG adapter,
// which could be wired to anything.
TEST_F(WorkspaceBoards, ALoneUploadBoardIsProgrammedOverWifiWithItsPasswordRow) {
  project("arty", ProgrammerSettings{.tool = "openFPGALoader"});
  uploadBoards = {NetworkBoard{.name = "card", .host = "card.local.", .port = 80, .boardID = "arty",
                               .uploadPath = "/upload", .needsPassword = true}};
  // The panel gets a bitstream to offer: a file on disk and a finished run that names it.
  fixture.folder.write("build/top.bit", "bits");
  model.setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  const auto panel = programmerPanel();
  EXPECT_FALSE(panel.connectionTitle) << "a lone upload board needs no choice";
  EXPECT_EQ(panel.connected.text, "card on Wi-Fi (card.local)");
  // The board is reached by upload, so there are no tool targets; the upload row takes their
  // place.
  EXPECT_TRUE(panel.targets.empty());
  ASSERT_TRUE(panel.upload);
  EXPECT_TRUE(panel.upload->enabled);
  // The closing dot of "card.local." is gone, and port 80 is left out because it is the default
  // for HTTP.
  EXPECT_EQ(panel.upload->preview, "POST http://card.local/upload");
  ASSERT_TRUE(panel.uploadPassword);
  EXPECT_EQ(panel.uploadPassword->askedText, "Asked for at the next upload");
  EXPECT_EQ(panel.bitstream, "build/top.bit");
}

TEST_F(WorkspaceBoards, TheFlashDataSummarySaysWhereEachFileLands) {
  auto settings = cmsisDAP();
  // The three entries cover a file that starts on a 64 KiB boundary, one that starts in the middle
  // of a block, and one that is never written to disk.
  settings.flashData = {{"data/font.bin", 0x100000, std::nullopt}, {"data/rom.bin", 0x1F000, "ROM"},
                        {"data/missing.bin", 0x200000, std::nullopt}};
  project(std::nullopt, settings);
  fixture.folder.write("data/font.bin", std::string(10, 'f'));
  fixture.folder.write("data/rom.bin", std::string(0x2000, 'r'));
  auto flash = *programmerPanel().flashData;
  // Ranges are widened to whole 64 KiB blocks. The 10 bytes at 0x100000 take the block up to
  // 0x10FFFF. The ROM's 0x2000 bytes at 0x1F000 end at 0x20FFF, so its range runs from 0x010000 to
  // 0x02FFFF. A missing file has no size and therefore no range.
  EXPECT_EQ(flash.rows, (std::vector<ProgrammerPanel::FlashRow>{
                            {"font.bin", "data/font.bin", "0x100000\u20130x10FFFF"},
                            {"ROM", "data/rom.bin", "0x010000\u20130x02FFFF"},
                            {"missing.bin", "data/missing.bin", std::nullopt}}));
  EXPECT_FALSE(flash.bitstreamRange) << "nothing built";
  EXPECT_EQ(flash.writesText, "Program Flash leaves these files alone.");
  EXPECT_TRUE(flash.status) << "the orange sentence takes the preview's place";
  EXPECT_FALSE(flash.preview);
  EXPECT_FALSE(flash.canWrite);
  // 65537 bytes are one more than a 64 KiB block holds, so the bitstream's range covers two blocks
  // and ends at 0x01FFFF.
  fixture.folder.write("build/top.bit", std::string(65537, 'b'));
  model.setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  EXPECT_EQ(programmerPanel().flashData->bitstreamRange, "0x000000\u20130x01FFFF");
}

// The status is computed afresh for each situation, from nothing connected to a board that can be
// reached in two ways.
TEST_F(WorkspaceBoards, TheToolbarStatusAsksWhatIsOpen) {
  auto status = BoardStatus::of(model, model.projectBoard(), model.livePins());
  EXPECT_EQ(status.kind, BoardStatus::Kind::nothing);
  EXPECT_EQ(status.title, "No board connected");

  devices = {ftdi(0x01200000)};
  status = BoardStatus::of(model, model.projectBoard(), model.livePins());
  EXPECT_EQ(status.kind, BoardStatus::Kind::whichBoard);
  EXPECT_EQ(status.help, "Several boards use this USB adapter (0x0403:0x6010). Choose which one is connected, or let "
                         "Quarnel read the chip's ID over JTAG; Quarnel remembers it.");
  ASSERT_EQ(status.candidates.size(), 2u);
  EXPECT_TRUE(status.canIdentify);
  // The answer settles which board the device is, and the project loaded next is set to the same
  // board. The status then has nothing left to ask.
  model.projectBoard().chooseBoardDevice("arty", devices.front());
  project("arty", ProgrammerSettings{.tool = "openFPGALoader"});
  status = BoardStatus::of(model, model.projectBoard(), model.livePins());
  EXPECT_EQ(status.kind, BoardStatus::Kind::usbBoard);
  EXPECT_EQ(status.title, "Arty A7-35");
  // With a single way to the board there is no choice to list.
  EXPECT_TRUE(status.through.empty());

  // The upload board has the same board ID as the USB device, so it counts as a second way to one
  // board and not as another board.
  uploadBoards = {NetworkBoard{.name = "card", .host = "10.0.0.9", .boardID = "arty", .uploadPath = "/upload"}};
  status = BoardStatus::of(model, model.projectBoard(), model.livePins());
  EXPECT_EQ(status.kind, BoardStatus::Kind::usbBoard);
  ASSERT_EQ(status.through.size(), 2u);
  EXPECT_TRUE(status.through[0].checked);
  // The second entry is the network route. Choosing it moves the check mark and changes the kind
  // of status, although the USB board stays connected.
  model.projectBoard().chooseNetworkRoute(status.through[1].route);
  status = BoardStatus::of(model, model.projectBoard(), model.livePins());
  EXPECT_EQ(status.kind, BoardStatus::Kind::networkBoard);
  EXPECT_TRUE(status.isMenu) << "the USB board is another way";
  EXPECT_TRUE(status.through[1].checked);
}

// This identification works without a project: it has its own identifier and its own remembered
// choices, which the prompt is given each time it is computed.
TEST_F(WorkspaceBoards, TheConnectedBoardsIdentificationRunsOneAtATimeAndRemembersThePort) {
  BoardChoices memory;
  ChipIdentifier identifier;
  identifier.run = [this](const Runner::Request& request, std::stop_token) -> std::expected<ChipIdentifier::ToolRun, std::string> {
    runs.push_back(request);
    return ChipIdentifier::ToolRun{0, false, detectOutput};
  };
  // The first function supplies the tool's path; the second returns none.
  ConnectedBoardsIdentification identification(fixture.main, nullptr, identifier, [this] { return std::optional(openFPGALoader); },
                                               [] { return std::optional<std::filesystem::path>(); });
  devices = {ftdi(0x01200000)};
  auto prompt = ConnectedBoardsPrompt::of(devices, *boards, identification.choices());
  ASSERT_EQ(prompt.ambiguousDevices.size(), 1u);
  EXPECT_TRUE(prompt.knownBoards.empty());
  identification.identify(prompt.ambiguousDevices[0], boards, nullptr);
  // The repeated call comes before the main queue has run, so the first is still under way and
  // this one is ignored: one run and one revision step follow.
  identification.identify(prompt.ambiguousDevices[0], boards, nullptr);
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !identification.identifying.get(); }));
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(identification.revision.get(), 1);
  EXPECT_FALSE(identification.notice.get());
  // The same device is sorted again with the new choices and moves from the ambiguous devices to
  // the known boards.
  prompt = ConnectedBoardsPrompt::of(devices, *boards, identification.choices());
  ASSERT_EQ(prompt.knownBoards.size(), 1u);
  EXPECT_EQ(prompt.knownBoards[0].id, "arty");

  // From here the tool answers without a chip. The device sits on another port, so the remembered
  // answer doesn't apply and it is ambiguous again.
  detectOutput = "no chip\n";
  devices = {ftdi(0x01300000)};
  identification.identify(ConnectedBoardsPrompt::of(devices, *boards, identification.choices()).ambiguousDevices.at(0),
                          boards, nullptr);
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !identification.identifying.get(); }));
  ASSERT_TRUE(identification.notice.get());
  EXPECT_EQ(identification.notice.get()->title, "No Chip Answered");
  // A failed identification remembers nothing, so the revision stays at 1 and only the notice
  // appears.
  EXPECT_EQ(identification.revision.get(), 1);
}

// The application's end stops an identification under way and waits
// for it, so that none still runs while the process exits.
TEST_F(WorkspaceBoards, TheEndStopsTheConnectedBoardsIdentificationAndWaitsForIt) {
  // The flags are atomic because the identification sets them on another thread while the test
  // reads them on its own.
  std::atomic<bool> listening = false;
  std::atomic<bool> ended = false;
  ChipIdentifier identifier;
  // The fake run ends only when asked to stop, and then takes another 200 ms. If stopWork returned
  // after merely asking, `ended` would still be false at the check below.
  identifier.run = [&](const Runner::Request&, std::stop_token stop) -> std::expected<ChipIdentifier::ToolRun, std::string> {
    listening = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);  // slow to let the adapter go
    ended = true;
    return std::unexpected("stopped");
  };
  ConnectedBoardsIdentification identification(fixture.main, nullptr, identifier, [this] { return std::optional(openFPGALoader); },
                                               [] { return std::optional<std::filesystem::path>(); });
  devices = {ftdi(0x01200000)};
  identification.identify(ConnectedBoardsPrompt::of(devices, *boards, identification.choices()).ambiguousDevices.at(0),
                          boards, nullptr);
  // The stop has to meet a run that has really begun; stopping one that hadn't started yet would
  // prove nothing about waiting.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return listening.load(); }, 20s));
  EXPECT_TRUE(identification.stopWork(20s));
  EXPECT_TRUE(ended) << "the identification has ended once the wait returns";
  // Whatever the ended run has left on the main queue is carried out before the check, so a late
  // notice would be caught.
  fixture.main.runPending();
  EXPECT_FALSE(identification.notice.get()) << "a stopped identification tells nothing";
}

}  // namespace
}  // namespace quarnel
