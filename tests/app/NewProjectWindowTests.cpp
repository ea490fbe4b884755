// The New Project window and the set-up sheet, driven as a user would.
#include "common/MadeSourceFolders.hpp"
#include "common/SoCFolder.hpp"
#include "common/TestSupport.hpp"
#include "navigator/Navigator.hpp"
#include "packs/BoardStore.hpp"
#include "navigator/ProjectBanner.hpp"
#include "project/NewProjectWindow.hpp"
#include "project/PartFields.hpp"
#include "project/ProjectSetupView.hpp"
#include "project/SheetButtons.hpp"
#include "shell/Application.hpp"
#include "support/JsonText.hpp"
#include "support/QtMainExecutor.hpp"
#include "app/WaitFor.hpp"
#include "usb/USBMonitor.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WelcomeView.hpp"
#include "window/WorkspaceView.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Mode = NewProjectModel::Mode;

// Goes through std::string, which QString::fromStdString reads as UTF-8, so paths from the file
// system compare equal to the strings the window hands out.
QString pathText(const fs::path& path) { return QString::fromStdString(path.string()); }

// Finds a row by the id kept under Qt::UserRole, so a test doesn't depend on row order or on the
// text shown. The first match wins. An empty string is a real key here: the template list holds
// Empty Project under "". Returns nullptr when no row carries the id, which clickListItem then
// reports.
QListWidgetItem* listItemWithData(QListWidget* list, const QString& data) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toString() == data) return list->item(i);
  return nullptr;
}

// Emits the list's signal instead of sending a mouse event, so the row needn't be scrolled into
// view or have a position on screen. Only the slots connected to itemClicked run; the emit itself
// moves neither selection nor current row. ASSERT_TRUE returns from this helper alone, so after a
// null item the calling test goes on with a failure recorded.
void clickListItem(QListWidget* list, QListWidgetItem* item) {
  ASSERT_TRUE(item);
  Q_EMIT list->itemClicked(item);
}

// Gives each test a folder of its own with one pack "t", holding one board and two templates, and
// a settings file beside it. The window's two static hooks are replaced, so creating a project
// records a path and choosing a location answers without a dialog. Whatever a test adds to the
// pack must be written before it calls makeWindow, because the window starts loading from there.
class NewProjectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("packs/t/pack.json", R"({"schema": 1, "id": "t", "name": "T", "version": "1", "type": "boards"})");
    BoardDefinition board;
    board.id = "acme.stick";
    board.name = "Acme Stick";
    board.vendor = "Acme";
    board.revision = "B";
    // A real device and package are named here because the window looks boards up against the
    // device data it loads.
    board.target = {"ice40", "hx1k", "tq144", std::nullopt};
    // One clock and one LED are all this board offers. That is enough for blinky, which uses clk
    // and leds, and too little for echo, which also uses uart.
    board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12}};
    board.signals = {BoardSignal{.name = "led[0]", .pin = "99"}};
    folder.write("packs/t/boards/stick.fpgaboard", *prettyJSONText(encodeJson(board)));
    template_("blinky", R"("uses": ["clk", "leds"])");
    template_("echo", R"("uses": ["clk", "uart"])");
    locations.builtInPacks = {folder.path() / "packs" / "t"};
    // The hooks are static and their lambdas capture this fixture, so they are installed anew for
    // every test. This one stands in for opening a project window: it stores the path, and tests
    // wait for that value to know that creation has finished.
    NewProjectWindow::openProject = [this](const QString& made) { opened = made; };
    // Answers as if the user had picked the folder "chosen". Only a click on the location button
    // reaches it; without one the project goes to the model's documents folder.
    NewProjectWindow::chooseLocation = [this](QWidget*, const QString&) { return std::optional(pathText(folder.path() / "chosen")); };
  }
  void TearDown() override {
    // Tests that call openWelcome() leave their window in the shared registry. Deleting it here
    // keeps it from being found by the next test.
    for (auto* window : ProjectWindows::shared().windows()) delete window;
  }

  // Writes a template's manifest and its single source file. The text in uses is pasted into the
  // JSON object as it stands, so it must be one or more complete members without a trailing comma;
  // a caller can add further members that way, as with "order": 0. The id "blinky" gives the name
  // "blinky name" and the description "About blinky".
  void template_(const std::string& id, const std::string& uses, const std::string& topText = "module top(input clk, output [0:0] led); endmodule\n") {
    folder.write("packs/t/templates/" + id + "/template.json",
                 R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + id + R"( name", "description": "About )" + id +
                     R"(", )" + uses + "}");
    folder.write("packs/t/templates/" + id + "/files/src/top.v", topText);
  }

  // Builds a shown window on services that don't depend on the machine: documents lie in the test
  // folder, the core library is empty, and git is found or missing as the caller asks. The
  // services keep a pointer to the fixture's settings store, which holds because the returned
  // window is local to the test body and goes before the fixture does.
  std::unique_ptr<NewProjectWindow> makeWindow(bool withGit = false) {
    NewProjectModel::Services services;
    services.defaults = &defaults;
    services.documents = folder.path() / "Documents";
    // Captures withGit by value, since the function is called after makeWindow's parameters may be
    // gone. The path is only reported, and git need not be there.
    services.locateGit = [withGit]() -> std::optional<fs::path> {
      return withGit ? std::optional<fs::path>("/usr/bin/git") : std::nullopt;
    };
    services.library = [] { return std::optional<CoreLibrary>(CoreLibrary{}); };
    auto window = std::make_unique<NewProjectWindow>(QtMainExecutor::shared(), std::move(services), locations);
    // Shown at once because tests ask isVisible(), which is false for the children of a window
    // that was not shown.
    window->show();
    return window;
  }

  test::TempFolder folder;
  // Must stay below folder: members are initialised in the order declared, and this path is taken
  // from it.
  SettingsStore defaults{folder.path() / "settings.json"};
  BoardScanner::Locations locations;
  // Empty until the openProject hook runs, so it tells both that a project was handed over and, in
  // the failure test, that none was.
  std::optional<QString> opened;
};

TEST_F(NewProjectWindowTest, BoardTemplateNameAndCreate) {
  auto window = makeWindow();
  auto& model = window->model();
  // The boards and templates load in the background, so the lists are empty until the model has
  // its database. The processEvents() that follows lets the widgets' queued redraw run before they
  // are read.
  ASSERT_TRUE(waitFor([&] { return model.database.get().has_value(); }));
  QCoreApplication::processEvents();
  auto* boards = window->boardList();
  ASSERT_EQ(boards->count(), 1);
  EXPECT_EQ(boards->item(0)->text(), "Acme Stick\nAcme · Revision B");
  // The only board is selected without a click, and with it the first template that fits.
  EXPECT_TRUE(boards->item(0)->isSelected());
  // Empty Project, blinky, and echo greyed with why.
  auto* templates = window->templateList();
  ASSERT_EQ(templates->count(), 3);
  EXPECT_TRUE(templates->item(1)->isSelected());
  // A template that doesn't fit is still listed, but can't be chosen, and its text names the
  // signals the board lacks.
  EXPECT_FALSE(templates->item(2)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(templates->item(2)->text().contains("Needs uart_tx, uart_rx on the board"));
  EXPECT_EQ(window->nameField()->text(), "blinky");

  // Empty Project has the id "". Until the user types a name, the suggested one follows the
  // choice: "blinky" for the template, then "stick" for the board acme.stick with no template.
  clickListItem(templates, listItemWithData(templates, ""));
  QCoreApplication::processEvents();
  EXPECT_EQ(model.templateID.get(), "");
  EXPECT_EQ(window->nameField()->text(), "stick");
  // The list is asked again after the events ran, since an item pointer kept from before would
  // dangle if the rows had been rebuilt.
  clickListItem(window->templateList(), listItemWithData(window->templateList(), "blinky"));

  window->nameField()->clear();
  // Typed as key events, which make the line edit emit textEdited; setText() and clear() emit only
  // textChanged. The slash is refused because the name becomes a folder and a file name.
  QTest::keyClicks(window->nameField(), "a/b");
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->createButton()->isEnabled());
  EXPECT_TRUE(window->validationLabel()->text().contains("can't contain"));
  window->nameField()->selectAll();
  // Backspace over the selection empties the field by the user's hand, again with textEdited.
  // Calling clear() here would not show whether a suggestion is put back while someone is still
  // typing.
  QTest::keyClick(window->nameField(), Qt::Key_Backspace);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->nameField()->text(), "") << "emptied, not refilled under the user's keys";
  EXPECT_EQ(window->validationLabel()->text(), "Enter a name for the project.");
  EXPECT_FALSE(window->createButton()->isEnabled());
  window->nameField()->clear();
  QTest::keyClicks(window->nameField(), "Blink");
  // Runs the chooseLocation hook, so the location becomes the folder "chosen" with no dialog to
  // block the test.
  QTest::mouseClick(window->findChild<QPushButton*>("chooseLocation"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.location.get(), folder.path() / "chosen");
  ASSERT_TRUE(window->createButton()->isEnabled());
  QTest::mouseClick(window->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
  // The project folder is the location joined with the name, "chosen" / "Blink", and the name is
  // used once more for the project file inside it. The constraints file is named after the board
  // instead.
  EXPECT_EQ(*opened, pathText(folder.path() / "chosen" / "Blink"));
  EXPECT_TRUE(fs::exists(folder.path() / "chosen" / "Blink" / "Blink.quarnel"));
  EXPECT_TRUE(fs::exists(folder.path() / "chosen" / "Blink" / "constraints" / "stick.pcf"));
  EXPECT_FALSE(window->isVisible());  // closed after the hand-over
}

TEST_F(NewProjectWindowTest, PartModeMakesAStubProject) {
  auto window = makeWindow();
  auto& model = window->model();
  ASSERT_TRUE(waitFor([&] { return model.database.get().has_value(); }));
  QTest::mouseClick(window->modeButton(Mode::part), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.mode.get(), Mode::part);
  // With neither template nor board to take a name from, the suggestion falls back to "design".
  EXPECT_EQ(window->nameField()->text(), "design");
  auto* fields = window->partFields();
  ASSERT_TRUE(fields);
  auto* device = fields->deviceBox();
  const int up5k = device->findData("up5k");
  ASSERT_GE(up5k, 0);
  device->setCurrentIndex(up5k);
  // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice made by the user, so
  // the signal is sent by hand.
  Q_EMIT device->activated(up5k);
  QCoreApplication::processEvents();
  // Only the device was chosen; the package sg48 came along with it, so the target is a complete
  // one.
  EXPECT_EQ(model.target(), (DeviceTarget{"ice40", "up5k", "sg48", std::nullopt}));
  EXPECT_TRUE(fields->resourcesLabel()->text().contains("SPRAM"));
  QTest::mouseClick(window->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
  // The location button wasn't used, so the project lies under the documents folder given in
  // makeWindow: Documents/design/design.quarnel. It is loaded from disk to check what was written,
  // not what the model holds.
  const auto project = ProjectFile::load(folder.path() / "Documents" / "design" / "design.quarnel");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->project.target.device, "up5k");
  EXPECT_EQ(project->project.boardId, std::nullopt);
}

TEST_F(NewProjectWindowTest, FailureAlertClearsTheError) {
  // The order 0 puts this template ahead of blinky, so it is the one preselected and no click is
  // needed. Its source asks for a placeholder that has no value, which makes the creation fail
  // while the file is filled in.
  template_("broken", R"("uses": ["clk"], "order": 0)", "// {{NO_SUCH_VALUE}}\n");
  auto window = makeWindow();
  auto& model = window->model();
  ASSERT_TRUE(waitFor([&] { return model.database.get().has_value(); }));
  EXPECT_EQ(model.templateID.get(), "broken");
  QTest::mouseClick(window->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window->alert() != nullptr; }));
  EXPECT_EQ(window->alert()->informativeText(),
            R"(The template couldn't be filled in: unknownPlaceholder(file: "src/top.v", name: "NO_SUCH_VALUE"))");
  EXPECT_FALSE(opened);
  // Dismissing the alert is what clears createError. Until then the model still holds the failure,
  // so the test waits for it to go before it looks at the window again.
  window->alert()->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(waitFor([&] { return !model.createError.get(); }));
  EXPECT_TRUE(window->isVisible());
  // The same window can try again, once its deferred redraw has run.
  EXPECT_TRUE(waitFor([&] { return window->createButton()->isEnabled(); }));
}

TEST_F(NewProjectWindowTest, GitChoice) {
  // Both windows share one settings store, so the toggle is read as enabled and checked before the
  // click below changes the stored choice.
  auto without = makeWindow(false);
  EXPECT_FALSE(without->gitToggle()->isEnabled());
  EXPECT_EQ(without->gitToggle()->toolTip(), "Git isn't installed (it comes with the Debian package git).");
  auto with = makeWindow(true);
  EXPECT_TRUE(with->gitToggle()->isEnabled());
  EXPECT_TRUE(with->gitToggle()->isChecked());
  // A real click unticks the box and writes the choice through to the settings, so a later window
  // can start from it.
  with->gitToggle()->click();
  EXPECT_EQ(defaults.get<bool>("newProjectGit"), false);
}

TEST_F(NewProjectWindowTest, DeviceDataThatCantLoad) {
  folder.write("resources/Devices.json", "{");
  NewProjectModel::Services services;
  services.defaults = &defaults;
  // A lone brace is incomplete JSON, so reading the device data fails and the model ends with
  // loadError instead of a database.
  services.readDevices = [] { return std::optional<std::string>("{"); };
  NewProjectWindow window(QtMainExecutor::shared(), std::move(services), locations);
  window.show();
  ASSERT_TRUE(waitFor([&] { return window.model().loadError.get().has_value(); }));
  QCoreApplication::processEvents();
  // The placeholder takes the place of the lists and carries the message, and with no boards
  // loaded there is nothing to create.
  EXPECT_TRUE(window.placeholder()->isVisible());
  EXPECT_TRUE(window.placeholder()->text().contains("Can't Load Boards"));
  EXPECT_FALSE(window.createButton()->isEnabled());
}

TEST_F(NewProjectWindowTest, FileMenuOpensOneWindow) {
  auto* project = ProjectWindows::shared().openWelcome();
  QAction* item = nullptr;
  // The entry is sought by its visible text in the first menu, so renaming it or moving it to
  // another menu fails the assertion below.
  for (auto* action : project->menuBar()->actions().front()->menu()->actions())
    if (action->text() == "New Project…") item = action;
  ASSERT_TRUE(item);  // the agent's "No Quarnel project" answer names it
  EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+Shift+N"));
  item->trigger();
  auto* first = NewProjectWindow::current();
  ASSERT_TRUE(first);
  // A second trigger must bring back the window already open, not make another: the pointer stays
  // the same.
  item->trigger();
  EXPECT_EQ(NewProjectWindow::current(), first);
  first->close();
  // Closing has to reset current() as well, or the menu entry would go on answering with a window
  // that is gone. This may take a turn of the event loop, hence the wait.
  EXPECT_TRUE(waitFor([] { return NewProjectWindow::current() == nullptr; }));
}

// A board plugged in shows on the welcome view, whose Start a Project… opens
// this window on that board.
TEST_F(NewProjectWindowTest, AConnectedBoardStartsAProjectOnItself) {
  BoardDefinition board;
  board.id = "acme.usbstick";
  board.name = "Acme USB Stick";
  board.vendor = "Acme";
  board.target = {"ice40", "hx1k", "tq144", std::nullopt};
  board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12}};
  // The definition holds the ids as hexadecimal text and the device below as numbers; "0x1d50" and
  // "0x6130" have to match 0x1d50 and 0x6130.
  board.usb = {USBMatch{"0x1d50", "0x6130", std::nullopt, std::nullopt}};
  auto& store = Application::boardStore();
  // This is the application's own store, shared by every test in the process, so the board must be
  // taken out again at the end.
  const auto saved = store.save(board, std::nullopt);
  ASSERT_TRUE(saved);
  USBDevice device;
  device.vendorID = 0x1d50;
  device.productID = 0x6130;
  device.locationID = 0x01300000;
  // A scope guard: a shared_ptr runs its deleter even for a null pointer, so this clean-up happens
  // on each way out, a failed ASSERT included. It captures store and saved by reference and must
  // therefore be declared after them. The file is removed before reload(), or the store would read
  // the board back in.
  const std::shared_ptr<void> undo(nullptr, [&](void*) {
    Application::usbMonitor().devices.set({});
    fs::remove(*saved);
    store.reload();
    delete NewProjectWindow::current();
  });

  auto* welcome = ProjectWindows::shared().openWelcome();
  welcome->show();
  // Setting the monitor's device list stands in for plugging the board in; the welcome view reacts
  // to the change.
  Application::usbMonitor().devices.set({device});
  QPushButton* start = nullptr;
  // The button appears only once the view has redrawn, so the search is repeated, and the
  // assignment inside the condition keeps the button that was found. Its object name ends in the
  // board's id.
  ASSERT_TRUE(waitFor([&] { return (start = welcome->welcome()->findChild<QPushButton*>("start acme.usbstick")); }));
  EXPECT_EQ(start->text(), "Start a Project…");
  QTest::mouseClick(start, Qt::LeftButton);
  auto* window = NewProjectWindow::current();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(waitFor([&] { return window->model().database.get().has_value(); }));
  EXPECT_EQ(window->model().mode.get(), Mode::board);
  // The board was asked for before the window had loaded its boards, so this shows that the choice
  // survives the load and isn't replaced by a default.
  EXPECT_EQ(window->model().boardID.get(), "acme.usbstick");
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->boardList()->currentItem());
  EXPECT_EQ(window->boardList()->currentItem()->data(Qt::UserRole).toString(), "acme.usbstick");
  EXPECT_TRUE(welcome->findChildren<QMessageBox*>().isEmpty());
}

// Tests of the sheet that turns a plain folder into a project. Each makes its sources in the
// folder first and then opens a window on them, since the sheet's content comes from reading those
// files. The windows are locals of the tests and so are destroyed before the folder.
class ProjectSetupTest : public ::testing::Test {
 protected:
  /// The set-up sheet of a window on the folder, opened as the button does.
  ProjectSetupView* openSheet(ProjectWindow& window) {
    window.show();
    auto& model = window.workspace()->model();
    // EXPECT instead of ASSERT, because ASSERT's bare return doesn't compile in a function that
    // returns a value. Callers check the returned pointer themselves.
    EXPECT_TRUE(waitFor([&] { return model.tree.get().has_value(); }));
    model.isProjectSetupPresented.set(true);
    auto* sheet = window.workspace()->projectSetup();
    // The sheet exists as soon as the flag is set, but its fields are filled only when the read
    // ends. A null sheet stops the condition before it is used.
    EXPECT_TRUE(sheet && waitFor([&] { return !sheet->model().isReading.get(); }));
    return sheet;
  }
  test::TempFolder folder;
};

TEST_F(ProjectSetupTest, SetUpWritesTheProjectFileAndLoadsIt) {
  folder.write("blink/src/blink.v", "module blink(input clk); endmodule\n");
  ProjectWindow window(pathText(folder.path() / "blink"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.tree.get().has_value(); }));
  auto* banner = window.workspace()->navigator()->banner();
  ASSERT_TRUE(waitFor([&] { return banner->isVisible(); }));
  // Takes the user's way through the navigator's banner, where the other tests set the model's
  // flag directly.
  QTest::mouseClick(banner->setUpButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window.workspace()->projectSetup() != nullptr; }));
  auto* sheet = window.workspace()->projectSetup();
  ASSERT_TRUE(waitFor([&] { return !sheet->model().isReading.get(); }));
  // The top is the design's: no other module instantiates blink.
  EXPECT_EQ(sheet->topField()->text(), "blink");
  EXPECT_TRUE(sheet->footer()->text().contains("blink.quarnel"));
  // isVisibleTo() asks whether the box would show if the sheet did, so the answer doesn't depend
  // on the sheet being on screen yet.
  EXPECT_FALSE(sheet->partFields()->buildWithBox()->isVisibleTo(sheet));
  auto* confirm = sheet->buttons()->confirmButton();
  EXPECT_TRUE(confirm->isEnabled());
  // A top of nothing but blanks counts as empty. Blanks around a name are allowed and trimmed, so
  // " blink " is written as "blink".
  sheet->topField()->setText(" \t ");
  EXPECT_FALSE(confirm->isEnabled());
  sheet->topField()->setText(" blink ");
  QTest::mouseClick(confirm, Qt::LeftButton);
  // The project appears in the model once the file has been written and loaded, which makes it the
  // sign that set-up is complete.
  ASSERT_TRUE(waitFor([&] { return model.project.get().has_value(); }));
  EXPECT_EQ(model.project.get()->project.top, "blink");
  EXPECT_TRUE(fs::exists(folder.path() / "blink" / "blink.quarnel"));
  EXPECT_TRUE(waitFor([&] { return window.workspace()->projectSetup() == nullptr; }));
  EXPECT_FALSE(model.isProjectSetupPresented.get());
}

TEST_F(ProjectSetupTest, TheSheetShowsTheBoardTheTopAndWhatTheBuildReads) {
  test::writeSoCFolder(folder, "soc");
  ProjectWindow window(pathText(folder.path() / "soc"), ProjectWindows::shared());
  auto& model = window.workspace()->model();
  auto* sheet = openSheet(window);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->boardBox()->currentData().toString(), "1bitsquared.icebreaker");
  EXPECT_EQ(sheet->partFields()->deviceBox()->currentData().toString(), "up5k");
  EXPECT_EQ(sheet->topField()->text(), "soc");
  EXPECT_EQ(sheet->topBox()->count(), 2);
  // The board's constraints name the SoC's ports, not the demonstration's.
  EXPECT_TRUE(sheet->topNote()->text().contains("icebreaker.pcf names the ports of soc")) << sheet->topNote()->text().toStdString();
  // Flattens the tree to one line a group, "title: file, file", so a single comparison covers the
  // titles, their order and which file went where.
  QStringList shown;
  for (int group = 0; group < sheet->readingTree()->topLevelItemCount(); ++group) {
    auto* item = sheet->readingTree()->topLevelItem(group);
    QStringList files;
    for (int child = 0; child < item->childCount(); ++child) files << item->child(child)->text(0);
    shown << item->text(0) + ": " + files.join(", ");
  }
  EXPECT_EQ(shown, (QStringList{"Built: rtl/flash_reader.v, rtl/soc.v, rtl/uart_sender.v", "Pin constraints: icebreaker.pcf",
                                "Testbenches: sim/soc_tb.v", "Simulation models (read by testbenches only): sim/spiflash.v",
                                "Left out: tools/lfsr_demo.v"}));
  // A reason hangs as a child below its file: group 4 is "Left out", its first file the
  // demonstration, and that file's first child the reason.
  EXPECT_EQ(sheet->readingTree()->topLevelItem(4)->child(0)->child(0)->text(0), "not under the top module");
  // Choosing the other top changes what is built, before anything is written.
  sheet->topField()->setText("lfsr_demo");
  EXPECT_EQ(sheet->readingTree()->topLevelItem(0)->child(0)->text(0), "tools/lfsr_demo.v");
  // A top that no file declares leaves nothing to build, so the sheet can't be confirmed until the
  // name is put right.
  sheet->topField()->setText("nothing");
  EXPECT_FALSE(sheet->buttons()->confirmButton()->isEnabled());
  EXPECT_TRUE(sheet->topNote()->text().contains("No design file declares"));
  sheet->topField()->setText("soc");
  QTest::mouseClick(sheet->buttons()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model.project.get().has_value(); }));
  EXPECT_EQ(model.project.get()->project.boardId, "1bitsquared.icebreaker");
  EXPECT_EQ(model.project.get()->project.top, "soc");
}

// A folder whose flat Makefile builds for the iCEstick: the sheet starts
// there and says why and where the clock target comes from; on another
// board the Makefile's part is said not to be its, and its clock not taken.
TEST_F(ProjectSetupTest, TheSheetSaysWhichBoardAndClockTheFoldersMakefileGives) {
  folder.write("blink/blinky.v", "module blinky(input clk_in, output [1:0] led);\n  assign led = {2{clk_in}};\nendmodule\n");
  // Both constraint files name the same ports, clk_in and led, so the ports can't decide between
  // the boards. What decides is the Makefile's PIN_DEF and part.
  folder.write("blink/boards/icestick.pcf", "set_io clk_in 21\nset_io led[0] 99\nset_io led[1] 98\n");
  folder.write("blink/boards/icebreaker.pcf", "set_io clk_in 35\nset_io led[0] 26\nset_io led[1] 27\n");
  // The recipe is the sixth line, counting the blank one, which is the line the clock note quotes.
  // The values reach nextpnr through variables, so they must be expanded: --$(DEVICE) becomes
  // --hx1k.
  folder.write("blink/Makefile", "DEVICE = hx1k\nPACKAGE = tq144\nPIN_DEF = boards/icestick.pcf\n\nblinky.asc: blinky.json\n"
                                 "\tnextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --pcf $(PIN_DEF) --freq 12 --json $< --asc $@\n");
  ProjectWindow window(pathText(folder.path() / "blink"), ProjectWindows::shared());
  auto* sheet = openSheet(window);
  ASSERT_TRUE(sheet);
  auto* part = sheet->findChild<QLabel*>("partNote");
  auto* clock = sheet->findChild<QLabel*>("clockNote");
  ASSERT_TRUE(part && clock);
  EXPECT_EQ(sheet->boardBox()->currentData().toString(), "lattice.icestick");
  EXPECT_EQ(part->text().toStdString(),
            "The Makefile builds for the hx1k tq144 and places with boards/icestick.pcf: the sheet starts on the iCEstick.");
  EXPECT_TRUE(clock->isVisibleTo(sheet));
  EXPECT_EQ(clock->text().toStdString(),
            "The Makefile gives nextpnr --freq 12 (line 6): the project's build is timed at 12 MHz too.");
  const int board = sheet->boardBox()->findData("1bitsquared.icebreaker");
  sheet->boardBox()->setCurrentIndex(board);
  Q_EMIT sheet->boardBox()->activated(board);
  // The 12 MHz belonged to the Makefile's board, so the note goes when another board is chosen,
  // while the part note now says that the parts differ.
  EXPECT_FALSE(clock->isVisibleTo(sheet));
  EXPECT_TRUE(part->text().startsWith("The Makefile builds for the hx1k tq144, not the iCEBreaker's")) << part->text().toStdString();
}

// What the folder's Makefile chose, said in the sheet: the branch of its
// TARGET, under the part and under the top, a reason longer than the list
// whole on lines of its own below its file, and a source the Makefile
// makes marked so until it is there.
TEST_F(ProjectSetupTest, TheSheetSaysWhichBranchOfTheMakefileItReadsAndWhatTheMakefileMakes) {
  test::writeTargetBranchFolder(folder, "soc");
  test::writeGeneratedTableFolder(folder, "table", test::TableRule::pattern);
  {
    // The inner scope destroys the first window before the second folder's window is opened.
    ProjectWindow window(pathText(folder.path() / "soc"), ProjectWindows::shared());
    auto* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    QCoreApplication::processEvents();
    auto* part = sheet->findChild<QLabel*>("partNote");
    ASSERT_TRUE(part);
    EXPECT_EQ(sheet->boardBox()->currentData().toString(), "");
    EXPECT_TRUE(part->isVisibleTo(sheet));
    EXPECT_TRUE(part->text().startsWith("The Makefile's TARGET is icesugar (line 1): in its branch for icesugar (line 4)"))
        << part->text().toStdString();
    EXPECT_EQ(sheet->topNote()->text(), "The Makefile reads top/icesugar.v for TARGET=icesugar (line 4): top/hx1k.v "
                                        "declares top too.");
    // "Left out" is the last group, and its index is counted from the end because it depends on
    // how many groups the folder fills.
    auto* leftOut = sheet->readingTree()->topLevelItem(sheet->readingTree()->topLevelItemCount() - 1);
    ASSERT_EQ(leftOut->text(0), "Left out");
    QTreeWidgetItem* reason = nullptr;
    // The file is found by its path, not its place among the files left out; its first child holds
    // the reason.
    for (int index = 0; index < leftOut->childCount(); ++index)
      if (leftOut->child(index)->text(0) == "top/hx1k.v") reason = leftOut->child(index)->child(0);
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->text(0).contains('\n')) << reason->text(0).toStdString();
    // The breaks are turned back into spaces, so the wording is checked without fixing where the
    // lines are wrapped.
    EXPECT_EQ(reason->text(0).replace('\n', ' '), "declares top as top/icesugar.v does, which the Makefile reads for "
                                                   "TARGET=icesugar");
  }
  ProjectWindow window(pathText(folder.path() / "table"), ProjectWindows::shared());
  auto* sheet = openSheet(window);
  ASSERT_TRUE(sheet);
  auto* built = sheet->readingTree()->topLevelItem(0);
  ASSERT_EQ(built->text(0), "Built");
  ASSERT_EQ(built->childCount(), 2);
  // The file is listed as built although it isn't in the folder yet, and the mark tells the reader
  // why.
  EXPECT_EQ(built->child(1)->text(0), "out/lut_table.v  (made by the Makefile)");
}

TEST_F(ProjectSetupTest, ChoosingABoardForAFolderWithoutPinsPutsItsPinsOnTheTopsPorts) {
  // The ports carry the board's own signal names and the folder has no constraints, so pins can be
  // assigned by name alone.
  folder.write("blink/top.v", "module top(input CLK, output LEDR_N, output TX); assign LEDR_N = CLK; assign TX = CLK; endmodule\n");
  ProjectWindow window(pathText(folder.path() / "blink"), ProjectWindows::shared());
  auto& model = window.workspace()->model();
  auto* sheet = openSheet(window);
  ASSERT_TRUE(sheet);
  const int board = sheet->boardBox()->findData("1bitsquared.icebreaker");
  ASSERT_GE(board, 0);
  sheet->boardBox()->setCurrentIndex(board);
  Q_EMIT sheet->boardBox()->activated(board);
  EXPECT_EQ(sheet->topField()->text(), "top");
  QTest::mouseClick(sheet->buttons()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model.project.get().has_value(); }));
  const auto pins = folder.read("blink/constraints/icebreaker.pcf");
  // The leading space makes the whole port name match: " TX 9" isn't found in a line for a port
  // such as UART_TX.
  for (const auto* line : {" CLK 35", " LEDR_N 11", " TX 9"})
    EXPECT_NE(pins.find(line), std::string::npos) << line << " in " << pins;
  // Signals of the board that the top has no port for are left out, since a constraint on a port
  // that doesn't exist would be of no use to this design.
  EXPECT_EQ(pins.find("led["), std::string::npos) << pins;
}

// A folder that lacks much: every one of its notes can be read whole,
// scrolled to where the sheet has no room for them all.
TEST_F(ProjectSetupTest, EveryNoteOfAFolderThatLacksMuchCanBeRead) {
  // Five modules that no file declares and four macros that none defines make nine things missing,
  // above the eight notes the test asks for.
  folder.write("soc/top.v", "module top(input clk, output led);\n"
                            "  uart u_uart(); spi u_spi(); i2c u_i2c(); timer u_timer(); gpio u_gpio();\n"
                            "  wire [`UART_W-1:0] a; wire [`SPI_W-1:0] b; wire [`I2C_W-1:0] c; wire [`GPIO_W-1:0] d;\n"
                            "  assign led = clk;\nendmodule\n");
  ProjectWindow window(pathText(folder.path() / "soc"), ProjectWindows::shared());
  auto* sheet = openSheet(window);
  ASSERT_TRUE(sheet);
  QCoreApplication::processEvents();
  ASSERT_GE(sheet->model().reading().notes.size(), 8u);
  auto* notes = sheet->findChild<QLabel*>("setupBuildNotes");
  ASSERT_TRUE(notes);
  EXPECT_TRUE(notes->isVisible());
  // For a label that wraps its text, heightForWidth() is the height the full text needs at that
  // width. Anything lower would cut lines off.
  EXPECT_GE(notes->height(), notes->heightForWidth(notes->width()));
  EXPECT_TRUE(notes->text().contains("GPIO_W"));
  // The files stay in sight below them.
  EXPECT_GE(sheet->readingTree()->height(), 120);
}

// While the folder is read the sheet says so, with nothing to choose yet,
// and Cancel or Escape closes it; the read's end then finds no sheet. Opened again,
// it reads to the end, a Makefile it can't read among its notes.
TEST_F(ProjectSetupTest, TheSheetSaysItReadsAndCancelEndsTheRead) {
  test::writeSoCFolder(folder, "soc");
  folder.write("soc/Makefile", "A = $(A)$(A)$(A)$(A)$(A)$(A)$(A)$(A)\nall: $(A)\n");
  ProjectWindow window(pathText(folder.path() / "soc"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.tree.get().has_value(); }));
  model.isProjectSetupPresented.set(true);
  auto* sheet = window.workspace()->projectSetup();
  ASSERT_TRUE(sheet);
  // Checked directly after the sheet opens, before the test waits again, so that the reading state
  // is seen and not the finished sheet.
  EXPECT_TRUE(sheet->readingBar()->isVisibleTo(sheet));
  EXPECT_EQ(sheet->readingLine()->text(), "Reading the files of soc\u2026");
  EXPECT_FALSE(sheet->buttons()->confirmButton()->isEnabled());
  EXPECT_FALSE(sheet->boardBox()->isEnabled());
  EXPECT_TRUE(sheet->buttons()->cancelButton()->isEnabled());
  QTest::mouseClick(sheet->buttons()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !model.isProjectSetupPresented.get(); }));
  // Escape closes it as Cancel does, on the reading page too.
  model.isProjectSetupPresented.set(true);
  auto* escaped = window.workspace()->projectSetup();
  ASSERT_TRUE(escaped);
  EXPECT_TRUE(escaped->readingBar()->isVisibleTo(escaped));
  QTest::keyClick(escaped, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !model.isProjectSetupPresented.get(); }));

  // After two sheets closed in mid-read, a third must still read to its end, which shows that
  // ending a read leaves nothing behind that blocks the next one.
  auto* again = openSheet(window);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->readingBar()->isVisibleTo(again));
  EXPECT_TRUE(again->boardBox()->isEnabled());
  EXPECT_TRUE(again->buildNotes()->text().contains(
      "The Makefile can't be read at line 2: Recursive variable 'A' references itself (eventually)"));
  // A Makefile that can't be read is only noted; the Verilog files are enough to set the project
  // up.
  EXPECT_TRUE(again->buttons()->confirmButton()->isEnabled());

  // Closed with its window while it reads, the read ends at the stop and
  // its result finds no window to show it in.
  QTest::mouseClick(again->buttons()->cancelButton(), Qt::LeftButton);
  // Waits for the sheet itself to be gone and not just the flag, so the next set(true) is sure to
  // open a new one.
  ASSERT_TRUE(waitFor([&] { return window.workspace()->projectSetup() == nullptr; }));
  model.isProjectSetupPresented.set(true);
  ASSERT_TRUE(window.workspace()->projectSetup());
  window.close();
  ASSERT_TRUE(waitFor([&] { return model.isClosed(); }));
  // True means the workers ended within the ten seconds. Events are processed once more
  // afterwards, so that a result still queued is delivered here, while the window object exists.
  EXPECT_TRUE(model.stopWorkers(std::chrono::seconds(10)));
  QCoreApplication::processEvents();
}

TEST_F(ProjectSetupTest, AnExistingFileIsNeverReplaced) {
  folder.write("blink/top.v", "module top; endmodule\n");
  ProjectWindow window(pathText(folder.path() / "blink"), ProjectWindows::shared());
  auto& model = window.workspace()->model();
  auto* sheet = openSheet(window);
  ASSERT_TRUE(sheet);
  // A file of that name arrives while the sheet is open.
  folder.write("blink/blink.quarnel", "mine");
  // The check for an existing file must come at the moment of writing, since the file wasn't there
  // when the folder was read.
  QTest::mouseClick(sheet->buttons()->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet->buttons()->shownProblem().contains("blink.quarnel"));
  EXPECT_EQ(folder.read("blink/blink.quarnel"), "mine");
  // The sheet stays open with the problem shown, and the user can still leave it by Cancel.
  EXPECT_TRUE(sheet->isVisible());
  QTest::mouseClick(sheet->buttons()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !model.isProjectSetupPresented.get(); }));
}

}  // namespace
}  // namespace quarnel
