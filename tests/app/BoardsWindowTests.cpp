// The Project menu's Board submenu and the Boards window it opens, driven
// as a user would on the offscreen platform.

#include "boards/BoardEditorSheet.hpp"
#include "boards/BoardsWindow.hpp"
#include "boards/PinField.hpp"
#include "boards/ProgrammerFields.hpp"
#include "project/PartFields.hpp"

#include "build/ProjectMenu.hpp"
#include "common/TestSupport.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "shell/Application.hpp"
#include "support/WindowPlacement.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"
#include "app/WaitFor.hpp"

#include "boards/ProjectBoardSheet.hpp"
#include "project/SheetButtons.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QTableWidget>
#include <QToolButton>
#include <QGroupBox>
#include <QTreeWidget>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Looks for the exact title as shown, including its "…", which is why the literal is read as
// UTF-8. The result is null when no item has that title.
QAction* boardItem(ProjectMenu& menu, const char* title) {
  for (auto* action : menu.boardMenu()->actions())
    if (action->text() == QString::fromUtf8(title)) return action;
  return nullptr;
}

// The rows' texts from top to bottom, section headings included. So the first entry is the heading
// "My Boards" and the second is the first board, or the line shown when there are none.
std::vector<QString> listed(const BoardsWindow& window) {
  std::vector<QString> rows;
  auto* model = window.list()->model();
  for (int row = 0; row < model->rowCount(); ++row) rows.push_back(model->index(row, 0).data().toString());
  return rows;
}

// The Boards window, the project windows and the board library are shared by the whole process, so
// a test would otherwise start with what the one before it left open or selected.
class BoardsWindowTest : public ::testing::Test {
 protected:
  // The windows go first, so that none is still showing the library while its state is reset.
  // Board files are not touched here: a test that saves a board has to remove it itself.
  void TearDown() override {
    BoardsWindow::constraintsFileChooser = nullptr;
    if (auto* window = BoardsWindow::current()) delete window;
    for (auto* window : ProjectWindows::shared().windows()) delete window;
    auto& library = Application::boardLibrary();
    library.editor.set(std::nullopt);
    library.selection.set(std::nullopt);
    library.search.set("");
    library.errorMessage.set(std::nullopt);
  }
  // Works on a copy, so that choosing a board doesn't write to the shipped example. Call it once
  // per test: the copy has no overwrite option, so a second one into the same folder would throw.
  ProjectWindow* openExample() {
    const fs::path copy = folder.path() / "ice40-blinky";
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", copy, fs::copy_options::recursive);
    auto* window = ProjectWindows::shared().open(QString::fromStdString(copy.string()));
    window->show();
    // ASSERT_TRUE can't be used in a function that returns a value, so a timeout is recorded as a
    // failure and the window is returned all the same.
    EXPECT_TRUE(waitFor([&] {
      return window->workspace() && window->workspace()->model().project.get() &&
             window->workspace()->model().projectFiles.get();
    }));
    return window;
  }
  test::TempFolder folder;
};

TEST_F(BoardsWindowTest, TheBoardSubmenuDraftsImportsAndSavesProjectPins) {
  QMenuBar bar;
  ProjectMenu bare(&bar, nullptr);
  // Without a project window only the project's own pins are out of reach.
  EXPECT_TRUE(boardItem(bare, "New Board…")->isEnabled());
  EXPECT_TRUE(boardItem(bare, "Import Board from Constraints File…")->isEnabled());
  EXPECT_FALSE(boardItem(bare, "Save Project Pins as Board…")->isEnabled());

  // A cancelled file choice opens nothing.
  BoardsWindow::constraintsFileChooser = [](QWidget*) { return std::optional<fs::path>(); };
  // trigger() runs the chooser before it returns, so the absence of a window can be checked at
  // once.
  boardItem(bare, "Import Board from Constraints File…")->trigger();
  EXPECT_EQ(BoardsWindow::current(), nullptr);

  boardItem(bare, "New Board…")->trigger();
  auto* window = BoardsWindow::current();
  ASSERT_TRUE(window);
  // The sheet appears some time after the window, hence the wait for it to be visible.
  ASSERT_TRUE(waitFor([&] { return window->editorSheet() && window->editorSheet()->isVisible(); }));
  EXPECT_EQ(window->editorSheet()->clockTable()->rowCount(), 1);
  EXPECT_EQ(window->editorSheet()->clockTable()->item(0, 0)->text(), "clk");

  // Two lines that read and one that doesn't. The board's name is to come from the file's name
  // without its extension.
  const auto pcf = folder.write("Stick.pcf", "set_io led 99\nset_io clk 21\nnonsense\n");
  BoardsWindow::constraintsFileChooser = [pcf](QWidget*) { return std::optional<fs::path>(pcf); };
  boardItem(bare, "Import Board from Constraints File…")->trigger();
  // The sheet from New Board was still open, so waiting just for a sheet would be met too early;
  // the name tells the imported draft from the earlier one.
  ASSERT_TRUE(waitFor([&] {
    return window->editorSheet() && window->editorSheet()->nameField()->text() == "Stick";
  }));
  // The count takes in the two pins that were read, and the unreadable line is given by its number
  // in the file, counted from 1, with its text.
  EXPECT_EQ(window->editorSheet()->notes()->text(),
            "2 pins from Stick.pcf. Check the part, name the vendor, and give clocks their frequency.\n"
            "Line 3 couldn't be read: nonsense");

  // The project's menu leads to the same Boards window, so the pointer taken above goes on being
  // used.
  auto* project = openExample();
  auto* pins = boardItem(*project->projectMenu(), "Save Project Pins as Board…");
  // A disabled action ignores trigger(), so the item must be enabled first.
  ASSERT_TRUE(waitFor([&] { return pins->isEnabled(); }));
  pins->trigger();
  ASSERT_TRUE(waitFor([&] { return window->editorSheet() && window->editorSheet()->nameField()->text() == "Blinky"; }));
  // The number of pins is left out of the check, so the example may gain or lose pins without
  // breaking this.
  EXPECT_TRUE(window->editorSheet()->notes()->text().contains(" pins from icestick.pcf."))
      << window->editorSheet()->notes()->text().toStdString();
  EXPECT_GT(window->editorSheet()->signalTable()->rowCount(), 1);
}

TEST_F(BoardsWindowTest, UseBoardForProjectMakesAShippedBoardTheProjects) {
  QMenuBar bar;
  ProjectMenu bare(&bar, nullptr);
  EXPECT_FALSE(boardItem(bare, "Use Board for Project…")->isEnabled());
  auto* project = openExample();
  auto& model = project->workspace()->model();
  auto* use = boardItem(*project->projectMenu(), "Use Board for Project…");
  ASSERT_TRUE(waitFor([&] { return use->isEnabled(); }));
  use->trigger();
  ProjectBoardSheet* sheet = nullptr;
  // The sheet is a child of the project window and appears later; the predicate both looks for it
  // and keeps it once found.
  ASSERT_TRUE(waitFor([&] { return (sheet = project->findChild<ProjectBoardSheet*>()) != nullptr; }));
  // No board is chosen yet, so there is nothing to confirm.
  EXPECT_FALSE(sheet->buttons()->confirmButton()->isEnabled());
  auto* list = sheet->boardList();
  // The row is found by the board id it carries as data, not by its text or position. If the board
  // is missing no row gets chosen, and the button check below fails.
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->data(Qt::UserRole).toString() == "lattice.icestick") list->setCurrentRow(row);
  ASSERT_TRUE(sheet->buttons()->confirmButton()->isEnabled());
  QTest::mouseClick(sheet->buttons()->confirmButton(), Qt::LeftButton);
  // The choice counts as made when the model's project shows the board, so the values below are
  // read after that.
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.project.get()->project.boardId == "lattice.icestick"; }));
  const auto& chosen = model.project.get()->project;
  // Family, device and package come from the board; the speed grade stays absent.
  EXPECT_EQ(chosen.target, (DeviceTarget{"ice40", "hx1k", std::string("tq144"), std::nullopt}));
  EXPECT_TRUE(chosen.programmer.has_value());
  // The project's own pins stay.
  EXPECT_EQ(chosen.constraints, (std::vector<std::string>{"constraints/*.pcf"}));
  EXPECT_TRUE(waitFor([&] { return project->findChild<ProjectBoardSheet*>() == nullptr; }));
}

// The alert for a chip that none of its adapter's boards has sends the user
// to a menu item, which every window's menu bar has, welcome window or not.
TEST_F(BoardsWindowTest, TheMenuItemTheChipNoticeNamesOpensTheWindow) {
  const ChipIdentification::Chip chip{.index = 0, .idcode = 0x0362d093, .manufacturer = "xilinx", .model = "xc7a35"};
  // The result is built by hand, so neither a programming tool nor an attached board is needed to
  // get the notice.
  const auto notice = ChipIdentifier::resultText(
      {ChipIdentification::Outcome{ChipIdentification::Outcome::NoMatch{chip}}, chip, "", "openFPGALoader"},
      BoardDetection::Detected{}, BoardLibrary{});
  ASSERT_TRUE(notice);
  // Takes the menu's and the item's names out of the message itself, the words on either side of
  // the arrow. Renaming the menu item without the message, or the other way round, makes this test
  // fail.
  const auto named = QRegularExpression(QString::fromUtf8("(\\w+) \u25B8 (\\w+)")).match(QString::fromStdString(notice->message));
  ASSERT_TRUE(named.hasMatch()) << notice->message;
  auto* window = ProjectWindows::shared().openWelcome();
  QAction* item = nullptr;
  // A menu's title may hold an "&" for its keyboard mnemonic, which the message doesn't have.
  // text() returns a copy, so removing it changes nothing in the menu bar.
  for (auto* menu : window->menuBar()->actions())
    if (menu->menu() && menu->text().remove('&') == named.captured(1))
      for (auto* action : menu->menu()->actions())
        if (action->text() == named.captured(2)) item = action;
  ASSERT_TRUE(item) << "no menu item " << named.captured(0).toStdString();
  item->trigger();
  ASSERT_TRUE(BoardsWindow::current());
  EXPECT_TRUE(BoardsWindow::current()->isVisible());
}

// Ctrl+W closes it as it closes a project window.
TEST_F(BoardsWindowTest, TheCloseWindowShortcutClosesIt) {
  auto& window = BoardsWindow::open(Application::boardLibrary());
  // Qt delivers shortcuts to the active window, so the key must wait until this one is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keySequence(&window, QKeySequence::Close);
  // The close ends in the window's deletion, so current() turns null and the reference above must
  // not be used again.
  EXPECT_TRUE(waitFor([] { return BoardsWindow::current() == nullptr; }));
}

// The window manager would put it in a corner: it opens over the window it
// was asked from, whole on that window's screen.
TEST_F(BoardsWindowTest, OpensCentredOverTheActiveWindowWithinItsScreen) {
  auto* from = ProjectWindows::shared().openWelcome();
  from->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(from));
  auto& window = BoardsWindow::open(Application::boardLibrary());
  const QRect area = from->screen()->availableGeometry();
  // pos() is the corner with the window's frame, while size() is without it.
  const QRect frame(window.pos(), window.size());
  EXPECT_TRUE(area.contains(frame.topLeft())) << "its title bar on the screen";
  // A window larger than the screen can't be whole on it, so for that case just the corner is
  // checked.
  if (frame.width() <= area.width() && frame.height() <= area.height()) {
    EXPECT_TRUE(area.contains(frame)) << "whole on the screen";
    // The rectangle the window would have if centred exactly. With a corner at 10,10, a size of
    // 101 by 101 and so a centre at 60,60, a centre of 200,150 to aim for moves it to 150,100,
    // whose centre is 200,150. If that rectangle leaves the screen, the window was pushed inwards
    // and centring can't be expected.
    if (area.contains(QRect(QPoint(), frame.size()).translated(from->frameGeometry().center() - frame.center() + frame.topLeft()))) {
      // Two pixels of slack, since centres are whole numbers and halving a size can round.
      EXPECT_LE((frame.center() - from->frameGeometry().center()).manhattanLength(), 2) << "over the window";
    }
  }
}

TEST_F(BoardsWindowTest, APlacedWindowIsCentredOverTheActiveOneAndKeptOnItsScreen) {
  auto* from = ProjectWindows::shared().openWelcome();
  from->resize(400, 300);
  from->move(100, 80);
  from->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(from));
  // Never shown: the placing works from the size set here.
  QWidget small;
  small.resize(120, 60);
  WindowPlacement::centreOverActiveWindow(small);
  EXPECT_EQ(QRect(small.pos(), small.size()).center(), from->frameGeometry().center());
  from->move(-300, -200);  // mostly off the screen: the new window stays on it
  // The active window's centre is now near -100,-50, so plain centring would put the small one at
  // about -160,-80, off a screen that starts at 0,0.
  WindowPlacement::centreOverActiveWindow(small);
  EXPECT_TRUE(from->screen()->availableGeometry().contains(QRect(small.pos(), small.size())));
}

// Another project window opens as large as the one before, just below and right of it,
// not wherever the window manager finds room; the first opens centred.
TEST_F(BoardsWindowTest, AnotherWindowCascadesFromThePreviousOneAndStaysOnItsScreen) {
  QWidget previous;
  previous.resize(400, 300);
  previous.move(100, 80);
  previous.show();
  // The cascade is measured from the previous window's frame, so that window has to be on the
  // screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&previous));
  QWidget next;
  next.resize(120, 60);
  WindowPlacement::cascadeFrom(next, &previous);
  const QPoint step = next.pos() - previous.frameGeometry().topLeft();
  // The step goes equally far right and down, and at least 24 pixels, so the previous window's
  // edge stays in view.
  EXPECT_GE(step.x(), 24);
  EXPECT_EQ(step.x(), step.y());
  EXPECT_EQ(next.size(), previous.size()) << "as large as the one it cascades from";
  const QRect area = previous.screen()->availableGeometry();
  // The new window has by now taken the size of 400 by 300, so a plain step from this corner would
  // run far off the screen.
  previous.move(area.right() - 50, area.bottom() - 50);  // at the screen's corner: the next one stays on it
  WindowPlacement::cascadeFrom(next, &previous);
  EXPECT_TRUE(area.contains(QRect(next.pos(), next.size())));
  // With no previous window, as for the first one, it is centred on the primary screen.
  WindowPlacement::cascadeFrom(next, nullptr);
  EXPECT_EQ(QRect(next.pos(), next.size()).center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}

TEST_F(BoardsWindowTest, ASavedBoardIsListedAmongMineAndDeletedOnlyOnDelete) {
  auto& library = Application::boardLibrary();
  auto& window = BoardsWindow::open(library);
  EXPECT_EQ(listed(window).front(), "My Boards");
  EXPECT_EQ(listed(window).at(1), "None yet \u2014 use New Board…");

  // The draft is started on the library, not on the window; the window follows the library's state
  // and shows the sheet by itself.
  library.newBoard();
  ASSERT_TRUE(waitFor([&] { return window.editorSheet() && window.editorSheet()->isVisible(); }));
  auto* sheet = window.editorSheet();
  EXPECT_FALSE(sheet->saveButton()->isEnabled());  // the clock has no pin, the board no name
  // Changing the cell's text sets off the same table signal as an edit by hand, and the draft has
  // the new pin as soon as the call returns.
  sheet->clockTable()->item(0, 1)->setText("21");  // as typed into the list
  EXPECT_EQ(library.editor->value().draft.clocks[0].clock.pin, "21");
  // The id is made from these two fields: "Acme" and "Desk Board" give acme.desk-board, in lower
  // case with a hyphen for the space. It becomes the selection and the name of the file.
  QTest::keyClicks(sheet->vendorField(), "Acme");
  QTest::keyClicks(sheet->nameField(), "Desk Board");
  ASSERT_TRUE(sheet->saveButton()->isEnabled());
  EXPECT_GE(sheet->problemList()->count(), 2);  // no USB match, no programmer: warnings only
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !window.editorSheet(); }));
  EXPECT_EQ(*library.selection, "acme.desk-board");
  EXPECT_TRUE(listed(window).at(1).startsWith("Desk Board\n")) << listed(window).at(1).toStdString();  // then its origin line
  // There may be no folder for the user's boards, so the optional is checked before it is
  // dereferenced.
  ASSERT_TRUE(library.store().userBoards());
  const auto file = *library.store().userBoards() / "acme.desk-board.fpgaboard";
  EXPECT_TRUE(fs::exists(file));

  // Escape on the confirmation keeps the board.
  QTest::mouseClick(window.button("delete"), Qt::LeftButton);
  ASSERT_TRUE(window.alert());
  QTest::keyClick(window.alert(), Qt::Key_Escape);
  // Waits for the first alert to go, so that the next click opens a new one and the check after it
  // doesn't find the old.
  ASSERT_TRUE(waitFor([&] { return !window.alert(); }));
  EXPECT_TRUE(fs::exists(file));
  QTest::mouseClick(window.button("delete"), Qt::LeftButton);
  ASSERT_TRUE(window.alert());
  // Picks the button by its text, since its place in the alert depends on the platform.
  for (auto* button : window.alert()->buttons())
    if (button->text() == "Delete") QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !fs::exists(file); }));
  // The deleted board was the selected one, so the selection is emptied along with the row.
  EXPECT_EQ(*library.selection, std::nullopt);
  EXPECT_EQ(listed(window).at(1), "None yet \u2014 use New Board…");
}

TEST_F(BoardsWindowTest, TheEditorFormEditsThePartRowsUSBAndProgrammer) {
  auto& library = Application::boardLibrary();
  auto& window = BoardsWindow::open(library);
  library.newBoard();
  ASSERT_TRUE(waitFor([&] { return window.editorSheet() && window.editorSheet()->isVisible(); }));
  auto* sheet = window.editorSheet();
  // Returns a copy of the draft as it is at the call, so call it again after a change instead of
  // keeping an earlier result.
  const auto draft = [&] { return library.editor->value().draft; };
  EXPECT_EQ(sheet->status()->text(), "Saved among your boards.");

  // The id follows vendor and name until another one is typed.
  EXPECT_EQ(sheet->idField()->text(), "my.board");
  QTest::keyClicks(sheet->vendorField(), "Acme");
  QTest::keyClicks(sheet->nameField(), "Form Board");
  EXPECT_EQ(sheet->idField()->text(), "acme.form-board");
  sheet->idField()->setText("acme.form-board");
  // setText() doesn't emit textEdited, which Qt keeps for the user's typing, so the test emits it.
  // Typing the same id as the derived one does not count as a custom id, and the id goes on
  // following vendor and name.
  Q_EMIT sheet->idField()->textEdited(sheet->idField()->text());
  EXPECT_EQ(draft().customID, std::nullopt);
  sheet->idField()->setText("acme.special");
  Q_EMIT sheet->idField()->textEdited(sheet->idField()->text());
  EXPECT_EQ(draft().customID, "acme.special");

  // The part: another device resolves its package.
  auto* device = sheet->partFields()->deviceBox();
  ASSERT_TRUE(device);
  const int hx1k = device->findData("hx1k");
  ASSERT_GE(hx1k, 0);
  device->setCurrentIndex(hx1k);
  // setCurrentIndex() doesn't emit activated either; that signal stands for the user's choice and
  // has to be sent by hand for the form to take the device over.
  Q_EMIT device->activated(hx1k);
  EXPECT_EQ(draft().target.device, "hx1k");
  EXPECT_TRUE(draft().target.package);
  // The package now in the draft must be one that the box offers for the new device.
  EXPECT_GE(sheet->partFields()->packageBox()->findData(QString::fromStdString(*draft().target.package)), 0);

  // Rows: a second clock is "clk2"; a new signal takes the last one's group.
  sheet->clockTable()->item(0, 1)->setText("21");
  QTest::mouseClick(sheet->addButton("clock"), Qt::LeftButton);
  // The number added to "clk" is the first free one: clk is taken, so the second row is clk1 and
  // the third clk2.
  EXPECT_EQ(draft().clocks.at(1).clock.name, "clk1");
  QTest::mouseClick(sheet->addButton("clock"), Qt::LeftButton);
  EXPECT_EQ(sheet->clockTable()->item(2, 0)->text(), "clk2");
  // The last column holds the row's remove button. Taking out row 1 moves clk2 up into its place,
  // in the draft as in the table.
  qobject_cast<QAbstractButton*>(sheet->clockTable()->cellWidget(1, 4))->click();  // the middle one goes
  ASSERT_EQ(draft().clocks.size(), 2u);
  EXPECT_EQ(draft().clocks[1].clock.name, "clk2");
  // The same position now belongs to clk2, so the button is fetched from the table again; this
  // leaves just the first clock.
  qobject_cast<QAbstractButton*>(sheet->clockTable()->cellWidget(1, 4))->click();
  QTest::mouseClick(sheet->addButton("signal"), Qt::LeftButton);
  sheet->signalTable()->item(0, 0)->setText("led");
  sheet->signalTable()->item(0, 1)->setText("99");
  sheet->signalTable()->item(0, 2)->setText("LEDs");
  sheet->signalTable()->item(0, 4)->setCheckState(Qt::Checked);
  sheet->signalTable()->item(0, 4)->setCheckState(Qt::Unchecked);
  sheet->signalTable()->item(0, 7)->setText("8");
  // This row is left without a name, which is what blocks saving below, while its group is copied
  // from the row above.
  QTest::mouseClick(sheet->addButton("signal"), Qt::LeftButton);
  EXPECT_EQ(draft().signals.at(1).signal.group, "LEDs");
  EXPECT_EQ(draft().signals[0].signal.activeLow, std::nullopt);  // off again is absent, not false
  EXPECT_EQ(draft().signals[0].signal.drive, 8);
  // A drive the iCE40's constraints can't write warns; a nameless signal blocks.
  const auto messages = [&] {
    // The problems as one text, so that a message can be looked for without knowing its row.
    QStringList all;
    for (int row = 0; row < sheet->problemList()->count(); ++row) all << sheet->problemList()->item(row)->text();
    return all.join('\n');
  };
  EXPECT_TRUE(messages().contains("can't express drive for \u201cled\u201d")) << messages().toStdString();
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  // Removes the nameless signal, and with it the problem that blocked saving.
  qobject_cast<QAbstractButton*>(sheet->signalTable()->cellWidget(1, 8))->click();
  // An emptied cell means no drive at all, not a drive of 0, and the warning goes with it.
  sheet->signalTable()->item(0, 7)->setText("");
  EXPECT_EQ(draft().signals[0].signal.drive, std::nullopt);

  // USB: a malformed id blocks until it reads.
  QTest::mouseClick(sheet->addButton("usb"), Qt::LeftButton);
  // Three digits after 0x make the vendor id malformed, while the product id has its four. Adding
  // the leading zero, 0x0403, is all that mends it further down.
  sheet->usbTable()->item(0, 0)->setText("0x403");
  sheet->usbTable()->item(0, 1)->setText("0x6010");
  EXPECT_TRUE(messages().contains("\u201c0x403:0x6010\u201d")) << messages().toStdString();
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  sheet->usbTable()->item(0, 0)->setText("0x0403");
  sheet->usbTable()->item(0, 2)->setText("Form Board");

  // Programmer: a clock that doesn't read blocks; no tool blocks.
  QTest::keyClicks(sheet->programmerField("programmerArguments"), "-b ice40_generic");
  EXPECT_TRUE(messages().contains("Name the programming tool, or clear the programmer settings."));
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  QTest::keyClicks(sheet->programmerField("programmerTool"), "openFPGALoader");
  QTest::keyClicks(sheet->programmerField("programmerFrequency"), "fast");
  EXPECT_TRUE(messages().contains("The JTAG clock \u201cfast\u201d must be a positive number in MHz."));
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  // keyClicks() types at the end of what is there, so the field is emptied first; otherwise it
  // would read "fast6".
  sheet->programmerField("programmerFrequency")->clear();
  QTest::keyClicks(sheet->programmerField("programmerFrequency"), "6");
  // The second entry is the one that saves as ProgrammingTarget::sram, as checked below.
  sheet->programmerTarget()->setCurrentIndex(1);
  Q_EMIT sheet->programmerTarget()->activated(1);
  ASSERT_TRUE(sheet->saveButton()->isEnabled()) << messages().toStdString();
  // By now the warnings have gone too, not just the problems that block saving.
  EXPECT_EQ(sheet->problemList()->count(), 0) << messages().toStdString();

  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !window.editorSheet(); }));
  // Found under the id typed by hand, not the acme.form-board that vendor and name would give.
  const auto saved = library.store().entryWithID("acme.special");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->board.target.device, "hx1k");
  EXPECT_EQ(saved->board.usb, (std::vector<USBMatch>{{.vid = "0x0403", .pid = "0x6010", .product = "Form Board"}}));
  ASSERT_TRUE(saved->board.programmer);
  // The single line of arguments is split at the space into two, and the 6 MHz are stored as
  // 6,000,000 Hz.
  EXPECT_EQ(saved->board.programmer->args, (std::vector<std::string>{"-b", "ice40_generic"}));
  EXPECT_EQ(saved->board.programmer->frequencyHz, 6'000'000);
  EXPECT_EQ(saved->board.programmer->target, ProgrammingTarget::sram);
  EXPECT_TRUE(saved->issues.empty());

  // Editing it again shows its file and its settings.
  library.edit(*saved);
  ASSERT_TRUE(waitFor([&] { return window.editorSheet() && window.editorSheet()->isVisible(); }));
  EXPECT_EQ(window.editorSheet()->status()->text(), "Saved to acme.special.fpgaboard.");
  EXPECT_EQ(window.editorSheet()->programmerField("programmerFrequency")->text(), "6");
  EXPECT_EQ(window.editorSheet()->usbTable()->rowCount(), 1);
  QTest::keyClick(window.editorSheet(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !window.editorSheet(); }));
  // The store outlives the test, so the file is removed and the store read again; otherwise a test
  // that expects no boards of the user's would find this one.
  fs::remove(saved->url);
  library.store().reload();
}

TEST_F(BoardsWindowTest, TheProgrammerFieldsOfferCablesAndThePinFieldsThePackagesBanks) {
  auto& library = Application::boardLibrary();
  // A small set of pins of its own, so the menu checked below doesn't depend on the shipped data:
  // one device, one package, three pins in two banks, listed out of order.
  auto pins = PackagePins::decode(R"({"devices": {"hx1k": {"tq144": [
    {"pin": "60", "bank": "1"}, {"pin": "21", "bank": "3", "functions": ["GBIN"]},
    {"pin": "68", "bank": "1", "functions": ["CDONE"]}]}}})");
  ASSERT_TRUE(pins);
  // The library holds just a pointer to its pin data, so the earlier one is kept here to be put
  // back at the end.
  const auto* shipped = library.packagePins;
  library.packagePins = &*pins;
  auto& window = BoardsWindow::open(library);
  library.newBoard();
  ASSERT_TRUE(waitFor([&] { return window.editorSheet() && window.editorSheet()->isVisible(); }));
  auto* sheet = window.editorSheet();
  const auto draft = [&] { return library.editor->value().draft; };

  // The probe settings are openFPGALoader's, and the picker offers its cables.
  auto* fields = sheet->programmerFields();
  // isHidden() tells whether the section itself was hidden, whatever its parents' state, where
  // isVisible() would also depend on them.
  EXPECT_TRUE(fields->probeSection()->isHidden());
  // The leading space is deliberate: the tool is still recognised, and the preview shows the name
  // without it.
  QTest::keyClicks(sheet->programmerField("programmerTool"), " openFPGALoader");
  EXPECT_FALSE(fields->probeSection()->isHidden());
  EXPECT_EQ(fields->preview()->text(), "openFPGALoader …");
  auto* cable = fields->cableBox();
  EXPECT_EQ(cable->itemText(0), "From the Board");
  // findData() gives -1 for a missing entry, so a result above 1 shows that the cable is in the
  // list, beyond its first two entries.
  const int ft2232 = cable->findData("ft2232");
  ASSERT_GT(ft2232, 1) << "the shipped cable list";
  cable->setCurrentIndex(ft2232);
  Q_EMIT cable->activated(ft2232);
  EXPECT_EQ(draft().programmer.cable, "ft2232");
  EXPECT_EQ(fields->preview()->text(), "openFPGALoader -c ft2232 …");
  // The first entry stands for no cable of one's own, so the draft's value becomes absent, not an
  // empty text.
  cable->setCurrentIndex(0);
  Q_EMIT cable->activated(0);
  EXPECT_EQ(draft().programmer.cable, std::nullopt);
  sheet->programmerField("programmerTool")->clear();
  QTest::keyClicks(sheet->programmerField("programmerTool"), "icesprog");
  EXPECT_TRUE(fields->probeSection()->isHidden());

  // The clock's pin field offers the package's pins by bank once the part has them.
  EXPECT_EQ(sheet->pinField(sheet->clockTable(), 0), nullptr);  // the up5k isn't in the data
  auto* device = sheet->partFields()->deviceBox();
  const int hx1k = device->findData("hx1k");
  device->setCurrentIndex(hx1k);
  Q_EMIT device->activated(hx1k);
  auto* field = sheet->pinField(sheet->clockTable(), 0);
  ASSERT_TRUE(field);
  ASSERT_TRUE(field->bankMenu());
  // The bank headings are actions in the same menu as the pins. A pin's action carries the bare
  // number as data while its text may add a function, so pins are looked up by data.
  QStringList items;
  QAction* gbin = nullptr;
  for (auto* action : field->bankMenu()->menu()->actions()) {
    items << action->text();
    if (action->data() == "21") gbin = action;
  }
  // Banks and the pins in them come in ascending order, although the data lists 60, 21 and 68.
  EXPECT_EQ(items, (QStringList{"Bank 1", "60", "68 · CDONE", "Bank 3", "21 · GBIN"}));
  const auto iconOf = [&](const char* pin) {
    for (auto* action : field->bankMenu()->menu()->actions())
      if (action->data() == pin) return !action->icon().isNull();
    return false;
  };
  EXPECT_TRUE(iconOf("68"));  // a configuration pin warns
  EXPECT_FALSE(iconOf("21"));
  // The menu merely offers pins: 99 is not in the data, yet it can be typed and reaches the draft.
  QTest::keyClicks(field->text(), "99");
  EXPECT_EQ(draft().clocks[0].clock.pin, "99");
  ASSERT_TRUE(gbin);
  // Choosing from the menu replaces the typed 99 and doesn't add to it, and the draft follows at
  // once.
  gbin->trigger();
  EXPECT_EQ(field->text()->text(), "21");
  EXPECT_EQ(draft().clocks[0].clock.pin, "21");
  QTest::mouseClick(sheet->addButton("signal"), Qt::LeftButton);
  EXPECT_TRUE(sheet->pinField(sheet->signalTable(), 0));
  // The pins are a local of this test, so the shared library must stop pointing at them before it
  // returns; TearDown doesn't reset this pointer.
  library.packagePins = shipped;
}

}  // namespace
}  // namespace quarnel
