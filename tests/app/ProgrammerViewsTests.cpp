// The Programmer panel, the confirmation of an agent's programming, the
// board status of the toolbar, the welcome view's connected boards and the
// board detail view: driven with QTest on the offscreen platform over
// models whose devices, routes and keyring the tests hand in.

#include "boards/BoardDetailView.hpp"
#include "build/BoardStatusButton.hpp"
#include "build/BuildToolbar.hpp"
#include "configuration/GowinBitstream.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/SimulatedGowinBoard.hpp"
#include "packs/BoardStore.hpp"
#include "programmer/ProgrammerPanelView.hpp"
#include "programmer/ProgrammingSheets.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "usb/USBMonitor.hpp"
#include "window/ConnectedBoardsPromptView.hpp"
#include "workspace/BuiltRun.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"
#include "common/TestSupport.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectCommands.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <fmt/format.h>

#include <cstdlib>
#include <set>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The name is the widget's object name, not its caption, and the search goes through all
// descendants. The result is null when nothing matches, which the tests read as "this control is
// not offered".
QPushButton* buttonNamed(QWidget* root, const QString& name) { return root->findChild<QPushButton*>(name); }

// Matches a substring within a single label, so a text split over two labels is not found, and
// neither is the caption of a button. Hidden labels count as well.
bool showsText(QWidget* root, const QString& text) {
  for (auto* label : root->findChildren<QLabel*>())
    if (label->text().contains(text)) return true;
  return false;
}

// The model runs over a temporary folder with an empty board library. Adapters and secrets are
// read through the services, so a test can fill them in after SetUp. Members are destroyed in
// reverse order: the window goes first, with the views it owns, while the model they refer to is
// still alive.
class ProgrammerViews : public testing::Test {
 protected:
  std::map<std::string, std::string> secrets;
  std::vector<NetworkJTAGAdapter> adapters;
  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;
  QWidget window;

  // Creates the model only; no project is loaded until a test calls project(). A test that needs
  // other services replaces the model before that call.
  void SetUp() override {
    WorkspaceModel::Services services;
    services.boards = [] { return std::make_shared<const BoardLibrary>(); };
    // Captures the fixture and returns the list as it stands at each call, so adapters assigned
    // later in a test are seen.
    services.networkJTAGAdapters = [this] { return adapters; };
    services.networkPasswords = test::secretsIn(secrets);
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    window.resize(700, 800);
  }
  // Saves a project file into the folder and has the model load it, with or without programmer
  // settings. It returns void because the ASSERT macros leave a function with a plain return.
  void project(std::optional<ProgrammerSettings> programmer) {
    auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "csg324", "1"}, ConstraintFormat::xdc,
                                       "blinky", std::nullopt);
    project.programmer = std::move(programmer);
    ASSERT_TRUE(ProjectFile::save(project, folder.path() / "blinky.quarnel"));
    bool loaded = false;
    // The reload reports its end through a callback, so the helper waits for it; views built after
    // this call then start from the loaded project.
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
  }
};

TEST_F(ProgrammerViews, WithoutAProgrammerThePanelOffersItsSetUp) {
  project(std::nullopt);
  // A local with a parent: it is destroyed at the end of the test, before the fixture's window,
  // and takes itself out of the window's children, so it is deleted once.
  ProgrammerPanelView panel(*model, model->projectBoard(), model->programming(), model->builds(), &window);
  auto* setUp = buttonNamed(&panel, "setUpProgrammer");
  ASSERT_TRUE(setUp);
  EXPECT_TRUE(showsText(&panel, "No Programmer"));
  // The click is delivered within the call, so the two model values can be read right after it
  // without waiting.
  QTest::mouseClick(setUp, Qt::LeftButton);
  EXPECT_TRUE(model->isProjectSettingsPresented.get());
  EXPECT_EQ(model->projectSettingsTab.get(), ProjectSettingsTab::programmer);
}

TEST_F(ProgrammerViews, ChoosingTheAdapterShowsProgramAndForgetEmptiesItsToken) {
  // A CMSIS-DAP cable, for which a Wi-Fi JTAG adapter can stand in.
  project(ProgrammerSettings{.tool = "openFPGALoader", .args = {"-c", "cmsisdap"}});
  // Set before the panel is built, so that its first display already finds the adapter. The
  // adapter needs a token, which the next line stores under "jtag:" followed by the adapter's
  // name; the route button's object name contains the same key.
  adapters = {NetworkJTAGAdapter{.name = "bench", .host = "10.0.0.7", .port = 80, .xvcPort = 2542, .needsToken = true}};
  secrets["jtag:bench"] = "t0ken";
  window.show();
  // Owned by the window, which deletes it when the fixture is destroyed.
  auto* panel = new ProgrammerPanelView(*model, model->projectBoard(), model->programming(), model->builds(), &window);
  panel->resize(700, 800);
  panel->show();
  EXPECT_TRUE(showsText(panel, "A Wi-Fi JTAG adapter was found: choose it below if it's wired to this board"));
  // Finding an adapter on the network does not select it: the button is absent here, not merely
  // disabled, because the adapter may be wired to another board.
  EXPECT_FALSE(buttonNamed(panel, "programSRAM")) << "nothing is programmed until the adapter is chosen";
  auto* route = buttonNamed(panel, "route jtag:bench");
  ASSERT_TRUE(route);
  QTest::mouseClick(route, Qt::LeftButton);
  // The programming buttons appear only after the choice has reached the panel, so this waits for
  // the button to exist. Buttons are looked up by name at each use and no pointer is kept across
  // such a change.
  ASSERT_TRUE(waitFor([&] { return buttonNamed(panel, "programSRAM") != nullptr; }));
  EXPECT_TRUE(showsText(panel, "Through bench, Wi-Fi JTAG (10.0.0.7)"));
  EXPECT_TRUE(showsText(panel, "In the keyring"));
  // The button now exists, yet no build outcome has been set, so there is no bitstream to program.
  // Existence and enabling are two separate conditions.
  EXPECT_FALSE(buttonNamed(panel, "programSRAM")->isEnabled()) << "nothing built yet";
  test::saveForReview(panel, "programmer-panel-adapter");
  QTest::mouseClick(buttonNamed(panel, "forget"), Qt::LeftButton);
  // The secret is gone as soon as the click returns, while the panel's text follows later and has
  // to be waited for.
  EXPECT_TRUE(secrets.empty());
  ASSERT_TRUE(waitFor([&] { return showsText(panel, "Asked for at the next programming"); }));

  // Program Flash asks first, once per window; SRAM never does.
  fs::create_directories(folder.path() / "build");
  folder.write("build/top.bit", "bits");
  // Stands in for a finished build: the outcome names the bitstream just written, and with it
  // Program Flash becomes enabled.
  model->setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  ASSERT_TRUE(waitFor([&] { return buttonNamed(panel, "programFlash") && buttonNamed(panel, "programFlash")->isEnabled(); }));
  QTest::mouseClick(buttonNamed(panel, "programFlash"), Qt::LeftButton);
  // The click leaves a request in the model and starts nothing; isProgramming stays false until
  // the question is answered. That dataOnly is false says that the bitstream is part of the
  // request.
  ASSERT_TRUE(model->programming().flashRequest.get());
  EXPECT_FALSE(model->programming().flashRequest.get()->dataOnly);
  EXPECT_FALSE(model->isProgramming.get());
}

// A restricted project, with a bitstream from before: nothing that its
// refusal would answer looks enabled, found by the rule (each control
// whose action a restricted project refuses): the panel's Program Flash
// and Program SRAM, the toolbar's Build, Simulate and Program and its
// menu's targets, and the Project menu's commands that build, simulate or
// program, each saying why; asked for all the same, programming is
// refused before the flash question, with the refusal in Problems.
TEST_F(ProgrammerViews, ARestrictedProjectShowsNothingEnabledThatItRefuses) {
  project(ProgrammerSettings{.tool = "openFPGALoader", .args = {"-c", "ft2232", "--probe-firmware", "fw.bin"}});
  // The test rests on this precondition. The plain cable arguments of the test before leave
  // programming enabled, while these arguments make the project a restricted one.
  ASSERT_TRUE(model->isRestricted());
  folder.write("build/top.bit", "bits");
  model->setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  window.show();
  auto* toolbar = new BuildToolbar(model, model->builds(), model->problems(), model->programming(), model->simulation(),
                                   model->projectBoard(), model->livePins(), &window);
  auto* panel = new ProgrammerPanelView(*model, model->projectBoard(), model->programming(), model->builds(), &window);
  panel->resize(700, 800);
  panel->show();
  // Both buttons must exist and be disabled. A missing button would not do, as the user could then
  // not see what is refused.
  for (const char* name : {"programFlash", "programSRAM"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(waitFor([&] { return buttonNamed(panel, name) != nullptr; }));
    EXPECT_FALSE(buttonNamed(panel, name)->isEnabled());
  }
  // The optional holds a text only while the project is restricted, which was asserted above, so
  // it can be dereferenced. Each action has its own text: the Build button is compared with the
  // one for building, the Program button and its menu with this one.
  const auto programming = QString::fromStdString(*model->restriction(ProjectTrust::Action::programming));
  EXPECT_FALSE(toolbar->buildButton()->isEnabled());
  EXPECT_EQ(toolbar->buildButton()->toolTip(), QString::fromStdString(*model->restriction(ProjectTrust::Action::build)));
  EXPECT_FALSE(toolbar->simulateButton()->isEnabled());
  EXPECT_FALSE(toolbar->programButton()->isEnabled());
  EXPECT_EQ(toolbar->programButton()->toolTip(), programming);
  ASSERT_TRUE(toolbar->programButton()->menu());
  // Goes through whatever the menu holds rather than a list of names, so a target added later
  // without the restriction fails here.
  for (auto* action : toolbar->programButton()->menu()->actions()) {
    SCOPED_TRACE(action->text().toStdString());
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->toolTip(), programming);
  }
  using Item = ProjectCommands::Item;
  // Only entries in this set are checked; the Project menu's other commands may stay enabled in a
  // restricted project. A new command that builds, simulates or programs has to be added here to
  // be covered.
  const std::set<Item> refused{Item::build,          Item::seedSweep,      Item::simulate,     Item::simulateTestbench,
                               Item::buildAndProgram, Item::programDefault, Item::programOther, Item::writeFlashData};
  for (const auto& entry : ProjectCommands::entries(model.get()))
    if (refused.contains(entry.item)) {
      EXPECT_FALSE(entry.enabled) << entry.title;
    }

  // Cleared first, so that the error found below can only come from the call that follows.
  model->programmingError.set(std::nullopt);
  model->programming().programOrBuildAndProgram(ProgrammingTarget::flash, false);
  EXPECT_FALSE(model->programming().flashRequest.get());
  // Both sides are optionals, and the restriction still holds a text here, so equality means that
  // the refusal itself was set as the error. The bottom tab must also have moved to Problems,
  // where it can be read.
  EXPECT_EQ(model->programmingError.get(), model->restriction(ProjectTrust::Action::programming));
  EXPECT_EQ(model->bottomTab.get(), WorkspaceContext::BottomTab::problems);
  EXPECT_FALSE(model->isProgramming.get());

  // Trusted, the same controls are there to use.
  model->trustProject();
  // The restriction is lifted at once and the toolbar follows it directly; the panel's button is
  // waited for.
  ASSERT_FALSE(model->isRestricted());
  EXPECT_TRUE(toolbar->buildButton()->isEnabled());
  EXPECT_TRUE(toolbar->programButton()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return buttonNamed(panel, "programSRAM") && buttonNamed(panel, "programSRAM")->isEnabled(); }));
}

// A Tang Primer 20K on USB whose GW2A and SPI flash are simulated behind
// its FTDI chip: Program Flash and Write Flash Data from the panel write
// them natively, after the flash confirmation.
class ProgrammerViewsNativeFlash : public testing::Test {
 protected:
  // The one source of the bitstream: its text becomes build/top.fs, sets up the simulated chip and
  // gives the stream that the flash is compared with. The ID code comes from here too, so chip and
  // file agree.
  test::GowinFSGenerator generator{.idcode = 0x0000081B, .frames = 40, .frameData = 468};
  test::SimulatedGowinBoard board;
  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;
  QWidget window;

  void SetUp() override {
    WorkspaceModel::Services services;
    services.boards = [] { return std::make_shared<const BoardLibrary>(); };
    // Reports the same board ID that the project below is set to, so the connected board and the
    // project's board match.
    services.detectBoard = [](const ProjectFile&) {
      return std::optional(DetectedBoard{"sipeed.tang-primer-20k-dock", test::SimulatedGowinBoard::ftdi()});
    };
    services.openFTDILink = [this](const USBDevice&, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      // One chip for the window's life: what a write leaves, the next finds.
      if (!board.gowin) board.make(generator.idcode, GowinBitstream::parse(generator.text()).value());
      return board.open(channel);
    };
    // The configuration code takes its time from the simulated board, so both sides run on one
    // clock.
    services.gowinConfiguration.clock = board.clock();
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    auto project = Project::newProject("Primer", {"gowin", "GW2AR-18", std::nullopt, std::nullopt},
                                       ConstraintFormat::cst, "top", std::nullopt);
    project.boardId = "sipeed.tang-primer-20k-dock";
    // Two images at separate offsets, one with a label and one without. With writesFlashData set,
    // Program Flash writes them along with the bitstream, which the test checks at both offsets.
    project.programmer = ProgrammerSettings{
        .tool = "openFPGALoader",
        .args = {"-b", "tangprimer20k"},
        .flashData = {{"data/font.bin", 0x100000, "font"}, {"data/table.bin", 0x180000, std::nullopt}},
        .writesFlashData = true};
    ASSERT_TRUE(ProjectFile::save(project, folder.path() / "primer.quarnel"));
    folder.write("data/font.bin", std::string(3000, 'f'));
    // Slightly more than 64 KiB, so this image spans two erase blocks, while the 3000 bytes of the
    // other fit in one. The count of erased blocks in the test depends on these sizes.
    folder.write("data/table.bin", std::string(66000, 't'));
    folder.write("build/top.fs", generator.text());
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    model->setBuildOutcome(test::builtRun("build/top.fs"), std::nullopt, std::nullopt);
    window.resize(700, 900);
  }
  // Reads the file anew at each call, so after a test rewrites it the comparison is with the new
  // content.
  Bytes fileBytes(const std::string& path) const {
    const auto text = folder.read(path);
    return Bytes(text.begin(), text.end());
  }
  // True once nothing is running and the last run has a report for the program phase. The report
  // of an earlier run satisfies this as well, so before waiting for a second run a test must first
  // see isProgramming turn true. The longer limit leaves room for a whole simulated flash write.
  bool programmed() {
    return waitFor([&] { return !model->isProgramming.get() && model->lastProgramming.get() &&
                                model->lastProgramming.get()->reportForPhase(BuildReport::Phase::program); },
                   std::chrono::seconds(60));
  }
};

TEST_F(ProgrammerViewsNativeFlash, ProgramFlashAndWriteFlashDataWriteTheBoardsSPIFlash) {
  window.show();
  // The panel only raises the flash request; the message box that asks about it belongs to the
  // toolbar, so the test needs both views on the same model.
  auto* toolbar = new BuildToolbar(model, model->builds(), model->problems(), model->programming(), model->simulation(),
                                   model->projectBoard(), model->livePins(), &window);
  auto* panel = new ProgrammerPanelView(*model, model->projectBoard(), model->programming(), model->builds(), &window);
  panel->resize(700, 800);
  panel->show();
  ASSERT_TRUE(waitFor([&] { return buttonNamed(panel, "programFlash") && buttonNamed(panel, "programFlash")->isEnabled(); }));
  EXPECT_TRUE(showsText(panel, "FTDI ERASE_SRAM SPI_FLASH build/top.fs (6 MHz)")) << "the native method is shown";
  test::saveForReview(panel, "programmer-panel-native-flash");
  QTest::mouseClick(buttonNamed(panel, "programFlash"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return toolbar->flashConfirmation() != nullptr; }));
  // Picks the box's button by its caption, since it has no object name to rely on here. Null when
  // no caption matches, which the next assertion catches.
  auto* confirm = [&]() -> QAbstractButton* {
    for (auto* button : toolbar->flashConfirmation()->buttons())
      if (button->text() == "Program Flash") return button;
    return nullptr;
  }();
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(programmed());
  auto report = model->lastProgramming.get()->reportForPhase(BuildReport::Phase::program);
  // On failure the console's text is printed, which holds the course of the programming.
  EXPECT_EQ(report->status, BuildReport::Status::succeeded) << model->console.buffer().plainText();
  // Parsed again from the generator's text, so the expected bytes do not come from the model. The
  // bitstream belongs at offset 0, the images at the offsets set in the project.
  const auto stream = GowinBitstream::parse(generator.text())->stream;
  ASSERT_TRUE(board.gowin);
  EXPECT_EQ(board.gowin->spiFlash().read(0, std::int64_t(stream.size())), stream);
  EXPECT_EQ(board.gowin->spiFlash().read(0x100000, 3000), fileBytes("data/font.bin"));
  EXPECT_EQ(board.gowin->spiFlash().read(0x180000, 66000), fileBytes("data/table.bin"));

  // Write Flash Data: the window asked once; the images alone are written.
  folder.write("data/font.bin", std::string(3000, 'g'));
  // Taken before the second write, as the counter runs on over the life of the chip; the
  // difference below is then the second write's alone.
  const auto erased = board.gowin->spiFlash().counters().blocksErased;
  ASSERT_TRUE(waitFor([&] { return buttonNamed(panel, "writeFlashData") && buttonNamed(panel, "writeFlashData")->isEnabled(); }));
  QTest::mouseClick(buttonNamed(panel, "writeFlashData"), Qt::LeftButton);
  // The first run's report is still in lastProgramming, so programmed() would return at once if it
  // were called before this run has started.
  ASSERT_TRUE(waitFor([&] { return model->isProgramming.get(); }));
  ASSERT_TRUE(programmed());
  report = model->lastProgramming.get()->reportForPhase(BuildReport::Phase::program);
  EXPECT_EQ(report->status, BuildReport::Status::succeeded) << model->console.buffer().plainText();
  // The third word of the native command line is the operation: the panel showed "FTDI ERASE_SRAM
  // SPI_FLASH" for the bitstream, and for the images alone it is this one.
  EXPECT_EQ(report->commandLine[2], "SPI_FLASH_DATA");
  // The file now holds 'g' instead of 'f', so equal bytes prove that this second write reached the
  // flash.
  EXPECT_EQ(board.gowin->spiFlash().read(0x100000, 3000), fileBytes("data/font.bin"));
  // In blocks of 65536 bytes, the 3000 bytes at 0x100000 take one and the 66000 at 0x180000 take
  // two (65536 + 464), three together. The second image is erased and written again although its
  // file did not change.
  EXPECT_EQ(board.gowin->spiFlash().counters().blocksErased - erased, 3) << "the images' blocks only";
  EXPECT_EQ(board.gowin->spiFlash().read(0, std::int64_t(stream.size())), stream) << "the bitstream stays";
}

// The values are chosen for how they are displayed: offsets of five and seven hex digits, and a
// command line with a second line that must not be cut off. Only dataOnly differs between the
// requests.
ProgramRequest request(bool dataOnly) {
  return ProgramRequest{.requester = "Claude", .board = "Arty A7-35", .device = "Digilent USB Device",
                        .bitstream = "build/top.bit", .built = std::chrono::system_clock::now() - std::chrono::minutes(3),
                        .target = ProgrammingTarget::flash, .commandLine = "openFPGALoader -b arty -f build/top.bit\nsecond",
                        .flashData = {{"build/font.bin", 65536, std::nullopt}, {"big.bin", 16777216, std::nullopt}},
                        .dataOnly = dataOnly};
}

TEST_F(ProgrammerViews, TheConfirmationIsAllowedOnlyByAClick) {
  window.show();
  ProgrammingSheets sheets(model, &window);
  std::vector<bool> answers;
  // Each answer is appended rather than stored in a flag, so the size of the list also shows
  // whether a request was answered more than once.
  model->askProgram(request(false), [&](bool allowed) { answers.push_back(allowed); });
  ASSERT_TRUE(waitFor([&] { return sheets.confirmation() != nullptr; }));
  auto* sheet = sheets.confirmation();
  EXPECT_EQ(sheet->allowButton()->text(), "Program");
  EXPECT_TRUE(showsText(sheet, "Claude wants to program the board"));
  // Offsets are padded to six hex digits: 65536 is 0x10000 and appears as 0x010000. 16777216 needs
  // seven digits and appears in full as 0x1000000.
  EXPECT_TRUE(showsText(sheet, "build/font.bin \u2192 0x010000"));
  EXPECT_TRUE(showsText(sheet, "big.bin \u2192 0x1000000"));
  EXPECT_TRUE(showsText(sheet, "Flash (permanent)"));
  EXPECT_TRUE(showsText(sheet, "openFPGALoader -b arty -f build/top.bit\nsecond"));
  test::saveForReview(sheet, "program-confirmation");
  QTest::keyClick(sheet, Qt::Key_Return);
  // That no answer comes cannot be waited for as a condition, so the event loop runs for a moment
  // to let a wrong one arrive.
  QTest::qWait(20);
  EXPECT_TRUE(answers.empty()) << "Return does not allow the run";
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
  // Escape is an answer of its own, a refusal, and it also clears the request from the model.
  EXPECT_FALSE(answers[0]);
  EXPECT_FALSE(model->programRequest.get());

  model->askProgram(request(true), [&](bool allowed) { answers.push_back(allowed); });
  // The first sheet may still be the current one for a moment, so the wait is for a different
  // pointer. The old pointer is only compared, never dereferenced.
  ASSERT_TRUE(waitFor([&] { return sheets.confirmation() && sheets.confirmation() != sheet; }));
  EXPECT_EQ(sheets.confirmation()->allowButton()->text(), "Write Flash Data");
  EXPECT_FALSE(showsText(sheets.confirmation(), "build/top.bit, built")) << "no Bitstream row for the data alone";
  QTest::mouseClick(sheets.confirmation()->allowButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
  EXPECT_TRUE(answers[1]);

  // Closing the sheet any other way answers no, once.
  model->askProgram(request(false), [&](bool allowed) { answers.push_back(allowed); });
  ASSERT_TRUE(waitFor([&] { return sheets.confirmation() != nullptr; }));
  sheets.confirmation()->close();
  ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
  EXPECT_FALSE(answers[2]);
  // A static function, checked without a sheet: overNetwork alone decides this text, the request's
  // other fields keep their defaults.
  EXPECT_EQ(ProgramConfirmationView::memoryText(ProgramRequest{.overNetwork = true}),
            "The board's card (loaded at every start)");
}

TEST_F(ProgrammerViews, TheToolbarStatusIdentifiesTheChipOfASharedAdapter) {
  std::vector<USBDevice> devices;
  USBDevice ftdi;
  // These IDs belong to the FTDI chip and not to a board, so both boards of the library below fit
  // the device and USB alone cannot tell them apart.
  ftdi.vendorID = 0x0403;
  ftdi.productID = 0x6010;
  ftdi.locationID = 0x01200000;
  devices = {ftdi};
  WorkspaceModel::Services services;
  const auto boards = std::make_shared<const BoardLibrary>(
      BoardLibrary{{test::digilentBoard("arty", "Arty A7-35", "0x0362D093"), test::digilentBoard("nexys", "Nexys A7-100", "0x13631093")}, {}});
  services.boards = [boards] { return boards; };
  services.connectedDevices = [&] { return devices; };
  // Gives the resolver a tool to find. Its output is not used for the detection, as runDetect
  // below answers in its place.
  const auto tool = test::writeTool(folder, "openFPGALoader", "exit 0");
  services.makeResolver = [tool] { return test::resolverOf({{"openFPGALoader", tool}}); };
  // The ID code is printed in lower case while the library has 0x0362D093, so the match must not
  // depend on case. It belongs to the Arty; the Nexys has 0x13631093.
  services.runDetect = [](const Runner::Request&, std::stop_token) -> std::expected<ChipIdentifier::ToolRun, std::string> {
    return ChipIdentifier::ToolRun{0, false, "index 0:\n\tidcode 0x0362d093\n"};
  };
  // Replaces the model made by SetUp, whose library is empty. This has to come before project(),
  // which loads the project into whichever model is current.
  model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
  project(ProgrammerSettings{.tool = "openFPGALoader"});
  BoardStatusButton status(model, model->projectBoard(), model->livePins(), &window);
  EXPECT_EQ(status.shown().kind, BoardStatus::Kind::whichBoard);
  EXPECT_TRUE(status.text().contains("Which board?"));
  // Emitting the signal by hand runs the handlers that prepare the menu without opening a popup,
  // so the actions are read after that.
  status.menu()->aboutToShow();
  QAction* identify = nullptr;
  for (auto* action : status.menu()->actions())
    if (action->objectName() == "identifyChip") identify = action;
  ASSERT_TRUE(identify);
  identify->trigger();
  // The identification finishes later: first the notice appears, then the status changes from
  // whichBoard to usbBoard, now that one board is left.
  ASSERT_TRUE(waitFor([&] { return model->projectBoard().identifyNotice.get().has_value(); }));
  EXPECT_EQ(model->projectBoard().identifyNotice.get()->title, "It's a Arty A7-35");
  ASSERT_TRUE(waitFor([&] { return status.shown().kind == BoardStatus::Kind::usbBoard; }));
  EXPECT_TRUE(status.text().contains("Arty A7-35"));
}

TEST_F(ProgrammerViews, TheWelcomeViewOffersProjectsAndIdentifiesSharedAdapters) {
  USBDevice ftdi;
  ftdi.vendorID = 0x0403;
  ftdi.productID = 0x6010;
  ftdi.locationID = 0x01200000;
  // Tells one connection of the device from the next; the test raises it later to stand for
  // unplugging and plugging in again.
  ftdi.sessionID = 4;
  std::vector<USBDevice> listed = {ftdi};
  // Captures the list by reference, so a change to it takes effect at the next refresh(). The
  // watch factory returns null, so nothing arrives by itself and the test calls refresh() after
  // each change.
  USBMonitor monitor(QtMainExecutor::shared(), [&] { return std::expected<std::vector<USBDevice>, USBBus::Failure>(listed); },
                     [](std::function<void()>) { return std::unique_ptr<USBMonitor::Watch>(); });
  monitor.refresh();
  // The executor is shared and not owned here, so the shared_ptr gets a deleter that does nothing.
  auto store = BoardStore::make(std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {}),
                                std::make_shared<SerialQueue>("boards"), [] {
                                  return BoardScanner::Result{BoardLibrary{
                                      {test::digilentBoard("arty", "Arty A7-35", "0x0362D093"),
                                       test::digilentBoard("nexys", "Nexys A7-100", "0x13631093")},
                                      {}}};
                                });
  ChipIdentifier identifier;
  // Answers with the ID code of the Nexys instead of running the tool, so the path handed to the
  // identification below need not exist.
  identifier.run = [](const Runner::Request&, std::stop_token) -> std::expected<ChipIdentifier::ToolRun, std::string> {
    return ChipIdentifier::ToolRun{0, false, "index 0:\n\tidcode 0x13631093\n"};
  };
  ConnectedBoardsIdentification identification(QtMainExecutor::shared(), nullptr, identifier,
                                               [] { return std::optional<fs::path>("/tools/openFPGALoader"); },
                                               [] { return std::optional<fs::path>(); });
  SettingsStore settings(folder.path() / "settings.json");
  std::vector<std::string> started;
  window.show();
  auto* prompt = new ConnectedBoardsPromptView(monitor, *store, identification, nullptr, &settings,
                                               [&](const std::string& board) { started.push_back(board); }, &window);
  prompt->show();
  // One device that fits both boards of the library: it is listed as ambiguous, with its USB IDs,
  // and offers identification instead of a project.
  ASSERT_EQ(prompt->shown().ambiguousDevices.size(), 1u);
  EXPECT_TRUE(showsText(prompt, "0x0403:0x6010"));
  test::saveForReview(prompt, "connected-boards");
  QTest::mouseClick(buttonNamed(prompt, "identifyChip"), Qt::LeftButton);
  // The button's name carries the board's ID, so its appearance shows that 0x13631093 led to the
  // Nexys and not to the Arty.
  ASSERT_TRUE(waitFor([&] { return buttonNamed(prompt, "start nexys") != nullptr; }));
  // Here the prompt sits in no layout, which in the welcome view gives it the
  // height of its new rows.
  prompt->adjustSize();
  EXPECT_TRUE(showsText(prompt, "Nexys A7-100 connected"));
  QTest::mouseClick(buttonNamed(prompt, "start nexys"), Qt::LeftButton);
  // One click does two things: it calls the callback with the board's ID and stores the same ID in
  // the settings, which the next line reads.
  EXPECT_EQ(started, std::vector<std::string>{"nexys"});
  EXPECT_EQ(settings.get<std::string>(ConnectedBoardsPromptView::newProjectBoardKey), "nexys");

  // Plugged in again: the adapter must be identified anew.
  listed.front().sessionID = 5;
  // Only the session differs; vendor, product and location are the same. What was identified holds
  // for one session, as another board could now be at that port, so the known board goes and the
  // identify button returns.
  monitor.refresh();
  ASSERT_TRUE(waitFor([&] { return prompt->shown().knownBoards.empty(); }));
  EXPECT_TRUE(buttonNamed(prompt, "identifyChip"));
  listed.clear();
  monitor.refresh();
  ASSERT_TRUE(waitFor([&] { return !prompt->isVisible(); })) << "nothing to offer, nothing shown";
}

TEST_F(ProgrammerViews, TheBoardDetailShowsWhatTheBoardIsAndItsOriginsActions) {
  auto entry = test::digilentBoard("acme.dev", "Dev Board", "0x0362D093");
  entry.board.revision = "B";
  entry.board.documentation = "javascript:alert(1)";
  // Two clocks share a name and differ in pin, and both must get a row, so rows cannot be keyed by
  // name. The frequencies check the formatting: 27.0 is shown as 27, and 12.5 keeps its decimal.
  entry.board.clocks = {{"clk", "E3", 27.0}, {"clk", "F4", 12.5}};
  entry.board.signals = {{"led", "H5", "LEDs", "LD0", true}, {"btn", "D9"}};
  entry.source = {BoardLibrary::Source::User{}};
  entry.url = folder.path() / "acme.dev.fpgaboard";
  std::vector<BoardDetailView::Action> performed;
  std::vector<QString> revealed;
  // The reveal function is static and shared by all views, so it is kept here and put back after
  // the block. The replacement records the path and opens no file manager.
  const auto saved = BoardDetailView::reveal;
  BoardDetailView::reveal = [&](const QString& path) { revealed.push_back(path); };
  {
    BoardDetailView view(entry, nullptr, [&](BoardDetailView::Action action) { performed.push_back(action); });
    QStringList buttons;
    for (auto* button : view.findChildren<QPushButton*>()) buttons << button->objectName();
    // Compares the order as well as the names. A user's own board can be edited and deleted,
    // unlike the pack board below.
    EXPECT_EQ(buttons, (QStringList{"edit", "showInFileManager", "duplicate", "delete"}));
    EXPECT_TRUE(showsText(&view, "My Board"));
    EXPECT_TRUE(showsText(&view, "xilinx7 \u00B7 XC7A35T"));
    EXPECT_TRUE(showsText(&view, "clk  \u00B7  F4  \u00B7  12.5 MHz"));
    EXPECT_TRUE(showsText(&view, "clk  \u00B7  E3  \u00B7  27 MHz"));
    EXPECT_FALSE(showsText(&view, "javascript")) << "only web pages are linked";
    QTest::mouseClick(buttonNamed(&view, "showInFileManager"), Qt::LeftButton);
    QTest::mouseClick(buttonNamed(&view, "delete"), Qt::LeftButton);
    // Showing the file goes through reveal and is not reported as an action, so of the two clicks
    // only the deletion arrives here.
    EXPECT_EQ(performed, std::vector{BoardDetailView::Action::remove});
    EXPECT_EQ(revealed, std::vector{QString::fromStdString(entry.url.string())});
  }
  // The replacement refers to the local list of paths, so it must be gone before the test returns.
  BoardDetailView::reveal = saved;
  // The same entry with another origin: only the source changes, so the difference in buttons
  // comes from it alone.
  entry.source = {BoardLibrary::Source::Installed{"vendor.pack", "1.2.0"}};
  BoardDetailView pack(entry, nullptr, [](BoardDetailView::Action) {});
  EXPECT_EQ(pack.findChildren<QPushButton*>().size(), 1) << "a pack board can only be duplicated";
  EXPECT_TRUE(showsText(&pack, "Pack vendor.pack 1.2.0"));
  EXPECT_EQ(BoardDetailView::documentationLink("https://example.com/board")->host(), "example.com");
  // The first three have a scheme that is not for web pages and the last has none; each gives an
  // empty result, so no link is made.
  for (const auto* refused : {"file:///etc/passwd", "javascript:alert(1)", "ssh://host", "not a url"})
    EXPECT_FALSE(BoardDetailView::documentationLink(refused)) << refused;
}

}  // namespace
}  // namespace quarnel
