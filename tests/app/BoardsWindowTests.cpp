// The Project menu's Board submenu and the Boards window it opens, driven
// as a user would on the offscreen platform.

#include "boards/BoardEditorSheet.hpp"
#include "boards/BoardsWindow.hpp"

#include "build/ProjectMenu.hpp"
#include "common/TestSupport.hpp"
#include "shell/Application.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

template <class Done>
bool waitFor(Done done, int seconds = 5) {
  for (int i = 0; i < seconds * 100 && !done(); ++i) QTest::qWait(10);
  return done();
}

QAction* boardItem(ProjectMenu& menu, const char* title) {
  for (auto* action : menu.boardMenu()->actions())
    if (action->text() == QString::fromUtf8(title)) return action;
  return nullptr;
}

std::vector<QString> listed(const BoardsWindow& window) {
  std::vector<QString> rows;
  auto* model = window.list()->model();
  for (int row = 0; row < model->rowCount(); ++row) rows.push_back(model->index(row, 0).data().toString());
  return rows;
}

class BoardsWindowTest : public ::testing::Test {
 protected:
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
  ProjectWindow* openExample() {
    const fs::path copy = folder.path() / "ice40-blinky";
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", copy, fs::copy_options::recursive);
    auto* window = ProjectWindows::shared().open(QString::fromStdString(copy.string()));
    window->show();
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
  boardItem(bare, "Import Board from Constraints File…")->trigger();
  EXPECT_EQ(BoardsWindow::current(), nullptr);

  boardItem(bare, "New Board…")->trigger();
  auto* window = BoardsWindow::current();
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitFor([&] { return window->editorSheet() && window->editorSheet()->isVisible(); }));
  EXPECT_EQ(window->editorSheet()->pins()->topLevelItemCount(), 1);
  EXPECT_EQ(window->editorSheet()->pins()->topLevelItem(0)->text(0), "clk");

  const auto pcf = folder.write("Stick.pcf", "set_io led 99\nset_io clk 21\nnonsense\n");
  BoardsWindow::constraintsFileChooser = [pcf](QWidget*) { return std::optional<fs::path>(pcf); };
  boardItem(bare, "Import Board from Constraints File…")->trigger();
  ASSERT_TRUE(waitFor([&] {
    return window->editorSheet() && window->editorSheet()->nameField()->text() == "Stick";
  }));
  EXPECT_EQ(window->editorSheet()->notes()->text(),
            "2 pins from Stick.pcf. Check the part, name the vendor, and give clocks their frequency.\n"
            "Line 3 couldn't be read: nonsense");

  auto* project = openExample();
  auto* pins = boardItem(*project->projectMenu(), "Save Project Pins as Board…");
  ASSERT_TRUE(waitFor([&] { return pins->isEnabled(); }));
  pins->trigger();
  ASSERT_TRUE(waitFor([&] { return window->editorSheet() && window->editorSheet()->nameField()->text() == "Blinky"; }));
  EXPECT_TRUE(window->editorSheet()->notes()->text().contains(" pins from icestick.pcf."))
      << window->editorSheet()->notes()->text().toStdString();
  EXPECT_GT(window->editorSheet()->pins()->topLevelItemCount(), 1);
}

TEST_F(BoardsWindowTest, ASavedBoardIsListedAmongMineAndDeletedOnlyOnDelete) {
  auto& library = Application::boardLibrary();
  auto& window = BoardsWindow::open(library);
  EXPECT_EQ(listed(window).front(), "My Boards");
  EXPECT_EQ(listed(window).at(1), "None yet \u2014 use New Board…");

  library.newBoard();
  ASSERT_TRUE(waitFor([&] { return window.editorSheet() && window.editorSheet()->isVisible(); }));
  auto* sheet = window.editorSheet();
  EXPECT_FALSE(sheet->saveButton()->isEnabled());  // the clock has no pin, the board no name
  sheet->pins()->topLevelItem(0)->setText(1, "21");  // as typed into the list
  EXPECT_EQ(library.editor->value().draft.clocks[0].clock.pin, "21");
  QTest::keyClicks(sheet->vendorField(), "Acme");
  QTest::keyClicks(sheet->nameField(), "Desk Board");
  ASSERT_TRUE(sheet->saveButton()->isEnabled());
  EXPECT_GE(sheet->problemList()->count(), 2);  // no USB match, no programmer: warnings only
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !window.editorSheet(); }));
  EXPECT_EQ(*library.selection, "acme.desk-board");
  EXPECT_EQ(listed(window).at(1), "Desk Board");
  ASSERT_TRUE(library.store().userBoards());
  const auto file = *library.store().userBoards() / "acme.desk-board.fpgaboard";
  EXPECT_TRUE(fs::exists(file));

  // Escape on the confirmation keeps the board.
  QTest::mouseClick(window.button("delete"), Qt::LeftButton);
  ASSERT_TRUE(window.alert());
  QTest::keyClick(window.alert(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !window.alert(); }));
  EXPECT_TRUE(fs::exists(file));
  QTest::mouseClick(window.button("delete"), Qt::LeftButton);
  ASSERT_TRUE(window.alert());
  for (auto* button : window.alert()->buttons())
    if (button->text() == "Delete") QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !fs::exists(file); }));
  EXPECT_EQ(*library.selection, std::nullopt);
  EXPECT_EQ(listed(window).at(1), "None yet \u2014 use New Board…");
}

}  // namespace
}  // namespace quarnel
