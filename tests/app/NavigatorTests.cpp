/*
 * Runs the navigator's views, menus, sheets and dialogs against workspace models opened on
 * temporary folders, and checks both what the widgets show and what the model or the disk holds
 * afterwards. Most tests write a small project, open a model on it, build the widget under test
 * from the model's parts, then act through synthetic clicks and keys, menu actions or the model's
 * own properties. Scans, project saves and design reading finish later, so their results are
 * awaited with waitFor; a property that drives a widget directly is checked at once. The display
 * mode lives in one shared Preferences object, which the fixture clears before a test starts.
 */
#include "navigator/AddFilesSheet.hpp"
#include "navigator/FileActionsMenu.hpp"
#include "navigator/FolderTreeView.hpp"
#include "navigator/HierarchyView.hpp"
#include "navigator/Navigator.hpp"
#include "navigator/NewFileSheet.hpp"
#include "navigator/ProjectBanner.hpp"
#include "navigator/ProjectGroupsView.hpp"

#include "app/LibraryPacks.hpp"
#include "app/WaitFor.hpp"
#include "common/PseudoTerminal.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "window/FileActionDialogs.hpp"
#include "window/FileTreeModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProjectRows.hpp"
#include "workspace/SerialModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A menu's items as text, "-" for a divider, "(off)" after a disabled item.
QStringList itemsOf(const QMenu& menu) {
  // The order of the actions is kept, so one comparison with a QStringList checks the wording, the
  // order, the dividers and the enabled state together. A submenu appears by its title alone; its
  // items are read by passing that submenu in.
  QStringList items;
  for (const QAction* action : menu.actions())
    items << (action->isSeparator() ? QString("-") : action->text() + (action->isEnabled() ? "" : " (off)"));
  return items;
}

// Matches the whole text exactly, including the ellipsis character, the curly quotes and the two
// spaces before a width, and looks at this menu's own level only. The result is null when nothing
// matches, and callers use it directly, so the texts here must follow any change of label.
QAction* itemNamed(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The glob picks up the four Verilog files that multiModule writes, while lib/gone.v is never
// written, which is what gives the Missing section its row. The menu test swaps the target by
// searching for its exact text, so an edit to the target here has to be repeated there.
constexpr std::string_view projectText =
    R"({"schema":1,"name":"Multi","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"zz_top",
        "sources":["src/**/*.v","lib/gone.v"],"constraints":["constraints/*.pcf"]})";

// Owns the temporary folder and the models opened on it. Widgets are locals of a test body, so
// they are destroyed before TearDown closes the models they refer to.
struct NavigatorTest : testing::Test {
  // The preferences are shared by the tests of one process, so a mode stored by an earlier test
  // would otherwise decide the starting tab of the next.
  void SetUp() override { preferences().remove(QString::fromUtf8(NavigatorModes::settingsKey.data())); }
  static Preferences& preferences() { return Preferences::shared(); }

  // Returns once the folder scan has reported back. The project's file list and the design
  // hierarchy may still be on their way at that point, so tests that need them wait again. The
  // check is an EXPECT because gtest's ASSERT macros return without a value and can't be used in a
  // function that returns one.
  std::shared_ptr<WorkspaceModel> open(const fs::path& root, WorkspaceModel::Services services = {}) {
    auto model = WorkspaceModel::create(root, QtMainExecutor::shared(), std::move(services));
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    EXPECT_TRUE(waitFor([&] { return loaded; }));
    // The fixture keeps a share of the model, so it outlives the test body's views and TearDown
    // can close it.
    models.push_back(model);
    return model;
  }
  // A project of several modules: zz_top instantiates alu (which has a
  // child) and a missing uart; spare is reached by nothing.
  fs::path multiModule() {
    // Calling this again writes the same contents to the same place and returns the same root, so
    // two models can be opened on one project.
    folder.write("multi/multi.quarnel", projectText);
    folder.write("multi/src/alu.v", "module alu(input a, output y);\n  adder u_add(.a(a), .y(y));\nendmodule\n");
    folder.write("multi/src/adder.v", "module adder(input a, output y);\n  assign y = a;\nendmodule\n");
    folder.write("multi/src/zz_top.v",
                 "module zz_top(input clk, output led);\n  alu u_alu(.a(clk), .y(led));\n  uart u_uart();\nendmodule\n");
    folder.write("multi/src/spare.v", "module spare; endmodule\n");
    folder.write("multi/constraints/pins.pcf", "set_io led 99\n");
    return folder.path() / "multi";
  }
  void TearDown() override {
    // Runs while the temporary folder still exists, since members are destroyed only after
    // TearDown.
    for (auto& model : models) model->close();
  }

  // Declared before the models, so it is destroyed after them: members go in reverse order of
  // declaration.
  test::TempFolder folder;
  std::vector<std::shared_ptr<WorkspaceModel>> models;
};

// Tells the stored mode from the shown one. The shown mode falls back when the stored one can't be
// used, without rewriting the setting, so Project returns by itself once the folder has a project
// file.
TEST_F(NavigatorTest, ModesFromTheSharedSettingWithTheProjectFallback) {
  folder.write("plain/top.v", "module top; endmodule\n");
  auto model = open(folder.path() / "plain");
  Navigator navigator(*model, preferences());
  EXPECT_EQ(navigator.shownMode(), NavigatorMode::hierarchy) << "nothing stored";
  EXPECT_TRUE(navigator.tab(NavigatorMode::hierarchy)->isChecked());
  EXPECT_TRUE(navigator.hierarchyView());
  // The navigator is never shown here, so isVisible would be false for all its children. isHidden
  // reads only whether the widget was hidden explicitly, which is what is being tested.
  EXPECT_TRUE(navigator.tab(NavigatorMode::project)->isHidden());
  EXPECT_FALSE(navigator.banner()->isHidden());
  EXPECT_EQ(navigator.banner()->text(), "This folder isn't a project yet.");

  // Written straight to the preferences rather than by a click: a navigator that already exists
  // has to follow the setting.
  preferences().set(QString::fromUtf8(NavigatorModes::settingsKey.data()), std::string("project"));
  EXPECT_EQ(navigator.shownMode(), NavigatorMode::files) << "no project file: Files";
  EXPECT_EQ(navigator.currentView(), navigator.folderView());
  EXPECT_EQ(navigator.storedMode(), NavigatorMode::project) << "the setting keeps its value";

  folder.write("plain/plain.quarnel", R"({"schema":1,"name":"Plain","target":{"family":"ice40","device":"hx1k"}})");
  bool reloaded = false;
  model->reloadProject([&] { reloaded = true; });
  // Waits for the property as well as the callback, because the checks below depend on the
  // navigator having seen the project. The stored mode is still "project" from before, and nothing
  // sets it again.
  ASSERT_TRUE(waitFor([&] { return reloaded && model->project.get(); }));
  EXPECT_EQ(navigator.shownMode(), NavigatorMode::project);
  EXPECT_FALSE(navigator.tab(NavigatorMode::project)->isHidden());
  EXPECT_TRUE(navigator.banner()->isHidden());

  preferences().set(QString::fromUtf8(NavigatorModes::settingsKey.data()), std::string("sideways"));
  EXPECT_EQ(navigator.shownMode(), NavigatorMode::hierarchy) << "an unknown value reads as Hierarchy";
}

// The two navigators have separate models and share nothing but the preferences, so the second can
// only learn of the click through the stored mode.
TEST_F(NavigatorTest, AClickInOneWindowSwitchesEveryNavigator) {
  auto one = open(multiModule());
  auto two = open(multiModule());
  Navigator first(*one, preferences());
  Navigator second(*two, preferences());
  // The first navigator is shown because it takes the mouse clicks; the second stays off screen
  // and still has to switch.
  first.show();
  QTest::mouseClick(first.tab(NavigatorMode::files), Qt::LeftButton);
  EXPECT_EQ(second.currentView(), second.folderView());
  EXPECT_TRUE(second.tab(NavigatorMode::files)->isChecked());
  QTest::mouseClick(first.tab(NavigatorMode::project), Qt::LeftButton);
  EXPECT_EQ(second.currentView(), second.projectView());
}

// Reads the Project tab's rows by position. Section headers are rows of the same list: row 0 is
// the Project header, row 1 the project's name with its device in column 1, row 2 Pins and row 5
// the Serial Monitor. Adding a row to that section shifts these numbers.
TEST_F(NavigatorTest, ProjectGroupsListTheTopFileFirstAndTheMissingFiles) {
  auto model = open(multiModule());
  ASSERT_TRUE(waitFor([&] { return model->projectFiles.get().has_value(); }));
  ProjectGroupsView view(*model, model->files(), model->generatedBlocks(), model->simulation(), model->pins(),
                         model->serialModel());
  EXPECT_EQ(view.sectionTitles(), (QStringList{"Project", "Sources", "Constraints", "Missing"}))
      << "no testbenches: no header";
  const auto* rows = view.rows();
  const auto cell = [&](int row, int column = 0, int role = Qt::DisplayRole) {
    return rows->index(row, column).data(role);
  };
  QStringList sources;
  // Walks down to the Sources header by its text, then collects rows for as long as they are
  // files; the next section's header has another kind and ends the loop.
  int row = 0;
  while (cell(row).toString() != "Sources") ++row;
  for (++row; cell(row, 0, ProjectGroupsView::kindRole).toInt() == int(ProjectGroupsView::RowKind::file); ++row)
    sources << cell(row).toString();
  // zz_top.v would sort last by name, so its first place can only come from its being the top
  // module. The other three follow in alphabetical order.
  EXPECT_EQ(sources, (QStringList{"zz_top.v", "adder.v", "alu.v", "spare.v"}));
  // Missing is the last section and holds a single entry, so that entry is the last row of the
  // list.
  EXPECT_EQ(cell(rows->rowCount() - 1).toString(), "lib/gone.v");
  EXPECT_EQ(cell(rows->rowCount() - 1, 0, Qt::ToolTipRole).toString(), ProjectGroupsView::missingToolTip);
  EXPECT_EQ(cell(1).toString(), "Multi");
  EXPECT_EQ(cell(1, 1).toString(), QString::fromStdString(ProjectRows::deviceName(model->project->value().project.target)));

  // The missing row goes once it is removed from the project.
  view.removeMissing("lib/gone.v");
  ASSERT_TRUE(waitFor([&] { return !view.sectionTitles().contains("Missing"); }));
  // Only the literal entry for the missing file is taken out; the glob beside it must survive the
  // edit.
  EXPECT_EQ(model->project->value().project.sources, (std::vector<std::string>{"src/**/*.v"}));
  EXPECT_FALSE(model->files().fileActionFailure.get());

  // A click on Pins shows its panel and turns its row semibold.
  view.show();
  // The view has to be shown first so that visualRect gives a laid-out rectangle. It is in
  // viewport coordinates, which is why the click goes to the viewport and not to the view.
  const QModelIndex pins = rows->index(2, 0);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(pins).center());
  EXPECT_TRUE(model->showsPinPlanner.get());
  EXPECT_EQ(cell(2, 0, Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);

  // The Serial Monitor row's dot follows the serial session.
  const auto serialBadge = [&](int role = Qt::DisplayRole) { return cell(5, 1, role).toString(); };
  // The row is read again through the lambda on each call, so the same expression shows the badge
  // before, during and after the connection.
  EXPECT_EQ(cell(5).toString(), "Serial Monitor");
  EXPECT_TRUE(serialBadge().isEmpty());
  test::PseudoTerminal uart;
  // The terminal's path is opened as the serial port. The dot is expected as soon as open returns,
  // whereas the loss of the port is noticed later and has to be awaited.
  ASSERT_TRUE(model->serialModel().serial->open(uart.path));
  EXPECT_EQ(serialBadge(), QString::fromUtf8("\u25CF"));
  EXPECT_EQ(serialBadge(Qt::ToolTipRole), "Connected");
  uart.unplug();
  ASSERT_TRUE(waitFor([&] { return serialBadge().isEmpty(); })) << "an unplugged port drops the dot";

  // The selection is the model's, shared with the Files tab.
  FolderTreeView files(*model, model->files(), model->generatedBlocks(), model->simulation());
  // Neither view is clicked: the selection is set on the model while both exist, and both must
  // move their current row to it.
  model->select(model->rootURL / "src" / "alu.v");
  EXPECT_TRUE(view.currentIndex().isValid());
  EXPECT_EQ(view.currentIndex().data().toString(), "alu.v");
  EXPECT_EQ(files.tree()->currentIndex().data(FileTreeModel::pathRole).toString().toStdString(),
            (model->rootURL / "src" / "alu.v").string());
}

// Both trees make their rows as the view asks; a selection deep in a
// folder is still found, with the whole chain of parents. The model tester
// walks every row and checks that parents and rows agree.
TEST_F(NavigatorTest, NestedRowsAreMadeOnDemandAndFoundFromTheSelection) {
  const fs::path root = multiModule();
  folder.write("multi/src/uart/rx.v", "module rx; endmodule\n");
  folder.write("multi/src/uart/fifo/buf.v", "module buf; endmodule\n");
  auto model = open(root);
  // The two trees have different sources: the Project tab is built from the project's file list
  // and the Files tab from the folder scan. Both must have arrived before a selection can be found
  // in them.
  ASSERT_TRUE(waitFor([&] { return model->projectFiles.get().has_value() && model->tree.get().has_value(); }));
  ProjectGroupsView groups(*model, model->files(), model->generatedBlocks(), model->simulation(), model->pins(),
                           model->serialModel());
  FolderTreeView files(*model, model->files(), model->generatedBlocks(), model->simulation());
  using Tester = QAbstractItemModelTester;
  // The testers are attached before the selection is made, so the rows created while the deep file
  // is being looked up are checked too. In Fatal mode a disagreement between parents and rows ends
  // the run instead of being logged.
  Tester groupsTester(groups.rows(), Tester::FailureReportingMode::Fatal);
  Tester filesTester(files.files(), Tester::FailureReportingMode::Fatal);

  model->select(root / "src/uart/fifo/buf.v");
  // Climbs from the index to the top level and prepends each name, so the list reads from the
  // outermost folder down to the file.
  const auto chain = [](QModelIndex index) {
    QStringList names;
    for (; index.isValid(); index = index.parent()) names.prepend(index.data().toString());
    return names;
  };
  // In the Project tab src gets no row of its own and the chain starts at uart; the Files tab
  // mirrors the disk and includes src.
  EXPECT_EQ(chain(groups.currentIndex()), (QStringList{"uart", "fifo", "buf.v"}));
  EXPECT_EQ(chain(files.tree()->currentIndex()), (QStringList{"src", "uart", "fifo", "buf.v"}));
  // Two steps up from buf.v pass fifo and reach uart, which is a top-level row. With uart at row
  // n, zz_top.v is expected at n - 1 and the Sources header at n - 2, so folders come after the
  // top file.
  const int top = groups.currentIndex().parent().parent().row();
  EXPECT_EQ(groups.rows()->index(top - 2, 0).data().toString(), "Sources") << "after the top file";
  EXPECT_EQ(groups.rows()->index(top - 1, 0).data().toString(), "zz_top.v");

  // A path that no row has must clear the current row in both views, not leave the previous one
  // marked.
  model->select(root / "src/nothing.v");
  EXPECT_FALSE(groups.currentIndex().isValid());
  EXPECT_FALSE(files.tree()->currentIndex().isValid());
}

// A name a deep folder cuts short keeps its start and its extension, and
// its row's tip has the whole path in the project.
TEST_F(NavigatorTest, ADeepFileKeepsItsExtensionAndItsTipHasItsPath) {
  const fs::path root = multiModule();
  // Relative to the project folder. The same string makes the file, selects it and is the expected
  // tooltip, so the tip must not contain the absolute path.
  const std::string deep = "src/soc/peripherals/uart/receiver/fifo/uart_receiver_fifo_with_a_long_name.v";
  folder.write("multi/" + deep, "module deep; endmodule\n");
  auto model = open(root);
  ASSERT_TRUE(waitFor([&] { return model->projectFiles.get().has_value() && model->tree.get().has_value(); }));
  ProjectGroupsView groups(*model, model->files(), model->generatedBlocks(), model->simulation(), model->pins(),
                           model->serialModel());
  FolderTreeView files(*model, model->files(), model->generatedBlocks(), model->simulation());
  model->select(root / deep);
  // Qt puts the ellipsis in the middle in this mode, so both the start and the extension stay
  // readable. The setting is checked rather than the painted text, which depends on the font.
  EXPECT_EQ(groups.textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(files.tree()->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(groups.currentIndex().data(Qt::ToolTipRole).toString().toStdString(), deep);
  EXPECT_EQ(files.tree()->currentIndex().data(Qt::ToolTipRole).toString().toStdString(), deep);
}

// Only a click opened a row: the arrow keys move through the rows without
// opening each, and Enter or Return opens the one they reached.
TEST_F(NavigatorTest, TheKeyboardMovesThroughTheRowsAndEnterOpensOne) {
  // Two positions are told apart here: the view's current row, which the arrow keys move, and the
  // model's selection, which changes only when a row is opened.
  const fs::path root = multiModule();
  auto model = open(root);
  ASSERT_TRUE(waitFor([&] { return model->projectFiles.get().has_value(); }));
  FolderTreeView files(*model, model->files(), model->generatedBlocks(), model->simulation());
  // The files in src are listed as adder.v, alu.v, spare.v, zz_top.v. Down from alu.v therefore
  // reaches spare.v, and the two Up presses later go from spare.v past alu.v to adder.v.
  model->select(root / "src/alu.v");
  QTest::keyClick(files.tree(), Qt::Key_Down);
  EXPECT_EQ(files.tree()->currentIndex().data().toString(), "spare.v");
  EXPECT_EQ(model->selection.get(), root / "src/alu.v") << "passing a row opens nothing";
  QTest::keyClick(files.tree(), Qt::Key_Return);
  EXPECT_EQ(model->selection.get(), root / "src/spare.v");
  QTest::keyClick(files.tree(), Qt::Key_Up);
  QTest::keyClick(files.tree(), Qt::Key_Up);
  // The keypad's Enter is a different key code from Return in Qt, so both need a press of their
  // own.
  QTest::keyClick(files.tree(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(model->selection.get(), root / "src/adder.v");

  ProjectGroupsView groups(*model, model->files(), model->generatedBlocks(), model->simulation(), model->pins(),
                           model->serialModel());
  // This view is created after the selection was made and has to pick it up before the arrow key
  // has a row to start from.
  ASSERT_TRUE(waitFor([&] { return groups.currentIndex().isValid(); }));
  QTest::keyClick(&groups, Qt::Key_Down);
  const QModelIndex reached = groups.currentIndex();
  QTest::keyClick(&groups, Qt::Key_Return);
  ASSERT_TRUE(reached.isValid());
  // The expected path is read from the row that was reached, so the test doesn't depend on how the
  // Project tab orders its rows.
  EXPECT_EQ(model->selection.get(), reached.data(ProjectGroupsView::pathRole).toString().toStdString())
      << "the Project tab too";
}

// Goes through the states of the Files tab in order: not scanned yet, scanned and empty, cut
// short, and complete again.
TEST_F(NavigatorTest, FolderTreeSpinsUntilScannedAndNotesATruncatedScan) {
  folder.write("empty/.keep", "");
  // The fixture's open isn't used because it waits for the scan, and the state before the first
  // scan is what is checked first. The model is added to the list by hand so that TearDown still
  // closes it.
  auto model = WorkspaceModel::create(folder.path() / "empty", QtMainExecutor::shared());
  models.push_back(model);
  FolderTreeView view(*model, model->files(), model->generatedBlocks(), model->simulation());
  EXPECT_TRUE(view.isSpinning());
  EXPECT_EQ(view.files()->rowCount(), 0);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  EXPECT_FALSE(view.isSpinning()) << "an empty folder: no rows and no spinner";
  // The folder does hold .keep, which gets no row, so the count stays the same as before the scan.
  // The spinner is what separates the two states.
  EXPECT_EQ(view.files()->rowCount(), 0);
  EXPECT_FALSE(view.showsTruncationNote());

  // Enough files for the scan to stop early. Each stream is a temporary that creates an empty file
  // and closes it at once, so the loop doesn't collect open handles.
  for (int i = 0; i < 20'010; ++i) std::ofstream(folder.path() / "empty" / ("f" + std::to_string(i) + ".txt"));
  // Set back before the reload: the flag is still true from the previous scan, and waitFor would
  // return at once.
  loaded = false;
  model->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  EXPECT_TRUE(view.showsTruncationNote());
  for (int i = 0; i < 20'010; ++i) fs::remove(folder.path() / "empty" / ("f" + std::to_string(i) + ".txt"));
  loaded = false;
  model->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  EXPECT_FALSE(view.showsTruncationNote()) << "a complete scan takes the note away";
}

// The steps build on each other: the folds left by the toggles and by the chevron click are what
// the reveal then has to open, and the reveal leaves the alu row on show for the last click.
TEST_F(NavigatorTest, HierarchyFoldsSelectsOpensAndReveals) {
  auto model = open(multiModule());
  // A hierarchy can be present without a root, so both are required before the root's id is read.
  ASSERT_TRUE(waitFor([&] { return model->hierarchy.get() && model->hierarchy->value().root; }));
  HierarchyView view(*model, model->builds(), model->files(), model->problems(), model->projectCores(),
                     model->virtualInputs(), model->generatedBlocks(), model->logicAnalyzer(), preferences());
  view.resize(300, 400);
  view.show();
  // A copy taken before anything is folded. It goes on listing all the rows while later checks ask
  // the view again for what it shows at that moment.
  const auto ids = view.rowIds();
  const std::string root = model->hierarchy->value().root->id;
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), root);
  EXPECT_NE(std::ranges::find(ids, "header:unused"), ids.end()) << "spare is not in the design";
  EXPECT_NE(std::ranges::find(ids, "header:issues"), ids.end()) << "uart is missing";
  EXPECT_FALSE(view.kindMenu()->isVisibleTo(&view)) << "no build, no usage menu";

  // Find the alu instance and its adder child.
  const auto alu = std::ranges::find_if(ids, [](const std::string& id) { return id.find("u_alu") != std::string::npos && id.find("u_add") == std::string::npos; });
  // The search for alu leaves out ids that contain u_add, because the child's id can carry its
  // parent's instance name as well.
  ASSERT_NE(alu, ids.end());
  const auto adder = std::ranges::find_if(ids, [](const std::string& id) { return id.find("u_add") != std::string::npos; });
  ASSERT_NE(adder, ids.end());
  const std::string aluId = *alu, adderId = *adder;

  // Comparing with exactly 1 also catches a row that is listed twice.
  const auto shows = [&](const std::string& id) { return std::ranges::count(view.rowIds(), id) == 1; };
  view.toggle(root);
  EXPECT_EQ(view.rowIds().front(), root);
  EXPECT_FALSE(shows(aluId)) << "folded: children hidden";
  view.toggle(aluId);  // folded while hidden: kept when the root opens
  view.toggle(root);
  EXPECT_TRUE(shows(aluId));
  // alu was folded while its own row was out of sight. Opening the root brings alu back but not
  // its child, so the fold is kept by id and not lost with the row.
  EXPECT_FALSE(shows(adderId));

  // The chevron folds; the rest of the row selects.
  const QRect rootRect = view.list()->visualRect(view.list()->model()->index(0, 0));
  // The point is 4 + 8 + 7 = 19 pixels in from the row's left edge, which falls on the root's
  // chevron. A change to the row's indent or icon size has to move this point too.
  QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(rootRect.left() + 4 + 8 + 7, rootRect.center().y()));
  EXPECT_TRUE(view.collapsed().contains(root));
  EXPECT_NE(view.selectedRow(), root) << "the chevron does not select";

  // A reveal of the deep id unfolds its ancestors, selects it and opens nothing.
  const auto openBefore = model->document.get() ? std::optional(model->document.get()->url) : std::nullopt;
  // At this point the root is folded by the click above and alu by the earlier toggle, so showing
  // adder means unfolding two levels. The view takes the request during set, so no wait is needed,
  // and clears it so that it isn't carried out twice.
  model->revealedHierarchyNode.set(adderId);
  EXPECT_FALSE(model->revealedHierarchyNode.get()) << "the request is taken";
  EXPECT_EQ(view.selectedRow(), adderId);
  EXPECT_TRUE(shows(adderId));
  // The documents are compared as optional paths, so having none open before and after counts as
  // equal.
  EXPECT_EQ(model->document.get() ? std::optional(model->document.get()->url) : std::nullopt, openBefore)
      << "a reveal opens nothing";

  // A click on the alu row opens its declaration.
  const auto rows = view.rowIds();
  // The positions are looked up again because the reveal added rows; an index from the first list
  // could point at another row.
  const int row = int(std::ranges::find(rows, aluId) - rows.begin());
  const QRect rect = view.list()->visualRect(view.list()->model()->index(row, 0));
  // Near the right end of the row, well away from the chevron, so that the click selects and opens
  // instead of folding.
  QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 10, rect.center().y()));
  ASSERT_TRUE(model->document.get());
  EXPECT_EQ(model->document->value().url.filename(), "alu.v");
  EXPECT_EQ(view.selectedRow(), aluId);
  EXPECT_EQ(view.toolTipOf(aluId), "u_alu : alu\nalu.v:1") << "the whole name, however the row shortens it";
}

// A narrow row gives up the module's name before the instance's.
TEST(HierarchyRowNames, TheModuleNameIsShortenedFirst) {
  // Needs no model, so it doesn't use the fixture. The widths are measured with the same font
  // metrics that are handed to the function, which keeps the test independent of the font
  // installed.
  const QFontMetrics metrics(QApplication::font());
  const QString name = "pc : pc_multiplier_unit";
  const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
  // A width that fits exactly must return the name unchanged; the limit is inclusive.
  EXPECT_EQ(HierarchyView::elidedName(name, metrics, width(name)), name);
  // The room is that of "pc : pc_mul" with an ellipsis, so the instance name and the separator
  // stay whole and the cut falls in the module's name. Only the start and the end are checked, not
  // the exact letter where it is cut.
  const QString shortened = HierarchyView::elidedName(name, metrics, width("pc : pc_mul\u2026"));
  EXPECT_TRUE(shortened.startsWith("pc : pc")) << shortened.toStdString();
  EXPECT_TRUE(shortened.endsWith(QChar(0x2026))) << shortened.toStdString();
  // Here not even the instance name fits. The module's name and the colon go completely, and what
  // is left of the room is spent on the instance.
  const QString instanceOnly = HierarchyView::elidedName("u_instruction_decoder : decoder", metrics, width("u_instr"));
  EXPECT_TRUE(instanceOnly.startsWith("u_in")) << instanceOnly.toStdString();
  EXPECT_FALSE(instanceOnly.contains(':'));
  // A name without a separator, like that of the top, has no second part to give up and is
  // shortened on the right as Qt does it.
  EXPECT_EQ(HierarchyView::elidedName("top_module_name", metrics, width("top_mod\u2026")),
            metrics.elidedText("top_module_name", Qt::ElideRight, width("top_mod\u2026")));
}

// A folder that is no project has no design to wait for: no busy bar; a
// project's tab says what it waits for.
TEST_F(NavigatorTest, TheHierarchyWaitsOnlyForAProjectsDesignAndSaysSo) {
  folder.write("loose/src/a.v", "module a; endmodule\n");
  auto loose = open(folder.path() / "loose");
  HierarchyView view(*loose, loose->builds(), loose->files(), loose->problems(), loose->projectCores(),
                     loose->virtualInputs(), loose->generatedBlocks(), loose->logicAnalyzer(), preferences());
  view.show();
  // This folder has no project file, so no hierarchy will ever arrive; a spinner tied to the
  // hierarchy's absence alone would turn for good.
  EXPECT_FALSE(view.isSpinning());
  EXPECT_FALSE(view.waitingNote()->isVisible());

  auto project = open(multiModule());
  HierarchyView waiting(*project, project->builds(), project->files(), project->problems(), project->projectCores(),
                        project->virtualInputs(), project->generatedBlocks(), project->logicAnalyzer(), preferences());
  waiting.show();
  // The design may already have been read by the time the fixture's open returns. The waiting
  // state is therefore checked only when it is still there, while the state after it is checked in
  // all cases.
  if (project->project.get() && !project->hierarchy.get()) {
    EXPECT_TRUE(waiting.isSpinning());
    EXPECT_TRUE(waiting.waitingNote()->isVisible());
    EXPECT_EQ(waiting.waitingNote()->text(), QString::fromUtf8("Reading the design\u2026"));
  }
  ASSERT_TRUE(waitFor([&] { return project->hierarchy.get().has_value(); }));
  EXPECT_FALSE(waiting.isSpinning());
  EXPECT_FALSE(waiting.waitingNote()->isVisible());
}

// The rows point into the hierarchy: a new one resets them before any row
// is announced as changed (whose data would be read from freed nodes).
TEST_F(NavigatorTest, ANewHierarchyResetsTheRowsBeforeAnyRowChanges) {
  auto model = open(multiModule());
  ASSERT_TRUE(waitFor([&] { return model->hierarchy.get() && model->hierarchy->value().root; }));
  HierarchyView view(*model, model->builds(), model->files(), model->problems(), model->projectCores(),
                     model->virtualInputs(), model->generatedBlocks(), model->logicAnalyzer(), preferences());
  ASSERT_FALSE(view.rowIds().empty());
  QStringList told;
  auto* rows = view.list()->model();
  // Qt sends this signal when a reset begins, before the new rows are in place, so a listener can
  // let go of its old indexes in time.
  QObject::connect(rows, &QAbstractItemModel::modelAboutToBeReset, [&] { told << "reset"; });
  QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] { told << "changed"; });
  // A changed copy is set rather than the same value, so the old nodes are really replaced and the
  // row for spare disappears.
  auto replaced = *model->hierarchy.get();
  replaced.unused.clear();
  model->hierarchy.set(std::move(replaced));
  ASSERT_FALSE(told.isEmpty());
  // Only the first signal counts. Changes announced after the reset already refer to the new
  // nodes.
  EXPECT_EQ(told.front(), "reset");
}

TEST_F(NavigatorTest, ARevealBeforeTheTabIsShownIsCarriedOutWhenItIs) {
  auto model = open(multiModule());
  ASSERT_TRUE(waitFor([&] { return model->hierarchy.get() && model->hierarchy->value().root; }));
  // Set before the view exists, so a view that only listened for later changes would miss it. The
  // constructor has to look at the pending request and clear it.
  model->revealedHierarchyNode.set(model->hierarchy->value().root->id);
  HierarchyView view(*model, model->builds(), model->files(), model->problems(), model->projectCores(),
                     model->virtualInputs(), model->generatedBlocks(), model->logicAnalyzer(), preferences());
  EXPECT_EQ(view.selectedRow(), model->hierarchy->value().root->id);
  EXPECT_FALSE(model->revealedHierarchyNode.get());
}

// One project is taken through its menus in sequence: probing on an iCE40, driving after a switch
// to xilinx7, then the missing, unused and issue rows. Settings saved by one step are still there
// in the next.
TEST_F(NavigatorTest, HierarchyMenusActOnTheDesign) {
  auto model = open(multiModule());
  ASSERT_TRUE(waitFor([&] { return model->hierarchy.get() && model->hierarchy->value().root; }));
  HierarchyView view(*model, model->builds(), model->files(), model->problems(), model->projectCores(),
                     model->virtualInputs(), model->generatedBlocks(), model->logicAnalyzer(), preferences());
  // Read once, before the project file is changed below, and used to the end. This relies on row
  // ids staying the same for as long as the design's structure does.
  const auto ids = view.rowIds();
  // Finds a row by the end of its id, and expects it to exist. For an instance the ending includes
  // its number, as in u_alu#0 and u_uart#1.
  const auto idOf = [&](std::string_view part) {
    return *std::ranges::find_if(ids, [&](const std::string& id) { return id.ends_with(part); });
  };
  // Fills a new menu on each call, so the items reflect the model's state at that moment. That is
  // how the tests see an item turn disabled after its signal has been taken.
  const auto menuOf = [&](const std::string& id) {
    auto menu = std::make_unique<QMenu>();
    view.fillMenu(*menu, id);
    return menu;
  };
  // A module goes to the agent from here. An instance with signals offers
  // Probe Signal, and Drive Signal when virtual inputs can drive one: the
  // top's own ports are pins.
  const auto testbench = [](const QString& type) { return "Write Testbench for \u201C" + type + "\u201D with Claude"; };
  EXPECT_EQ(itemsOf(*menuOf(model->hierarchy->value().root->id)), (QStringList{testbench("zz_top"), "Probe Signal"}))
      << "the root: no instance, not offered as top";
  const std::string alu = idOf("u_alu#0");
  EXPECT_EQ(itemsOf(*menuOf(alu)), (QStringList{"Show Instance in zz_top.v", "-", testbench("alu"), "Probe Signal",
                                                "Drive Signal"}));
  {
    // Held in a variable because its submenu is used over several statements; the submenu pointer
    // must not be used after the menu is gone.
    const auto menu = menuOf(alu);
    auto* probe = itemNamed(*menu, "Probe Signal")->menu();
    ASSERT_TRUE(probe);
    EXPECT_EQ(itemsOf(*probe), (QStringList{"u_alu.a  [1]", "u_alu.y  [1]"})) << "the instance's own, not u_add's";
    itemNamed(*probe, "u_alu.a  [1]")->trigger();
    // Choosing a signal ends in a settings change that arrives later. The path is written from
    // below the top module, so it is u_alu.a and not zz_top.u_alu.a, and the choice also turns the
    // analyzer on.
    ASSERT_TRUE(waitFor([&] { return model->logicAnalyzer().logicAnalyzerSettings().probes.size() == 1; }));
    EXPECT_EQ(model->logicAnalyzer().logicAnalyzerSettings().probes.front().path, "u_alu.a");
    EXPECT_TRUE(model->logicAnalyzer().logicAnalyzerSettings().enabled);
    EXPECT_TRUE(waitFor([&] { return model->showsLogicAnalyzer.get(); })) << "the panel comes forward";
    // A temporary menu is enough here, since it lives until the end of the whole expression in
    // which its submenu is read.
    EXPECT_EQ(itemsOf(*itemNamed(*menuOf(alu), "Probe Signal")->menu()), (QStringList{"u_alu.a  [1] (off)", "u_alu.y  [1]"}))
        << "a signal already probed";
  }
  {
    // An iCE40 has no virtual-input core: Drive Signal says so and ticks nothing.
    const auto menu = menuOf(alu);
    // The submenu is still there when nothing can be driven. It has one disabled entry whose
    // tooltip gives the reason, so the user isn't left with a missing item.
    auto* drive = itemNamed(*menu, "Drive Signal")->menu();
    ASSERT_TRUE(drive);
    ASSERT_EQ(drive->actions().size(), 1);
    EXPECT_FALSE(drive->actions().front()->isEnabled());
    EXPECT_TRUE(drive->actions().front()->toolTip().contains("Quarnel can't reach the JTAG of this family (ice40)"));
  }
  // An Artix-7 built with openXC7 can have them.
  auto xilinx = std::string(projectText);
  // The text searched for includes the brace that closes the target. The replacement closes the
  // target itself and then adds a flow object beside it, so the JSON stays valid. The length is
  // computed from the same literal, and the two must stay identical.
  xilinx.replace(xilinx.find(R"("family":"ice40","device":"hx1k","package":"tq144"})"),
                 std::string_view(R"("family":"ice40","device":"hx1k","package":"tq144"})").size(),
                 R"("family":"xilinx7","device":"XC7A35T","package":"CSG324"},"flow":{"buildWith":"openxc7"})");
  folder.write("multi/multi.quarnel", xilinx);
  bool reloaded = false;
  model->reloadProject([&] { reloaded = true; });
  // The project was already loaded, so its presence proves nothing; the new family is what shows
  // that the rewritten file was read.
  ASSERT_TRUE(waitFor([&] { return reloaded && model->project->value().project.target.family == "xilinx7"; }));
  {
    const auto menu = menuOf(alu);
    auto* drive = itemNamed(*menu, "Drive Signal")->menu();
    ASSERT_TRUE(drive);
    EXPECT_EQ(itemsOf(*drive), (QStringList{"u_alu.a  [1]", "u_alu.y  [1]"}));
    itemNamed(*drive, "u_alu.y  [1]")->trigger();
    ASSERT_TRUE(waitFor([&] { return model->project->value().project.virtualInputs.has_value(); }));
    // The input is stored with its path and no value for the optional second field.
    EXPECT_EQ(model->project->value().project.virtualInputs->inputs,
              (std::vector<VirtualInputSettings::Input>{{"u_alu.y", std::nullopt}}));
    EXPECT_TRUE(waitFor([&] { return model->showsVirtualInputs.get(); })) << "the panel comes forward";
    EXPECT_EQ(itemsOf(*itemNamed(*menuOf(alu), "Drive Signal")->menu()), (QStringList{"u_alu.a  [1]", "u_alu.y  [1] (off)"}))
        << "an input already driven";
    model->showsVirtualInputs.set(false);
  }
  // No library core provides uart here: nothing offers one.
  const QStringList missingItems{"Add Files to Project\u2026", "-", "Create Module \u201Cuart\u201D"};
  // The row of an instance whose module has no source offers ways to supply one, and neither a
  // probe nor a testbench, as there are no ports to work from.
  EXPECT_EQ(itemsOf(*menuOf(idOf("u_uart#1"))), missingItems);
  const std::string spare = idOf("unused:spare");
  EXPECT_EQ(itemsOf(*menuOf(spare)), (QStringList{"Set as Top Module", "-", testbench("spare")}));
  const auto issue = std::ranges::find_if(ids, [](const std::string& id) { return id.starts_with("issue-"); });
  ASSERT_NE(issue, ids.end());
  // The map is set by hand and extra/uart.v is never written: the menu builds its offer from the
  // map alone. The new item goes in front of the usual ones for a missing module.
  model->unbuiltModules.set({{"uart", {"extra/uart.v"}}});
  EXPECT_EQ(itemsOf(*menuOf(*issue)), QStringList{"Add extra/uart.v to the Project"} + missingItems);

  // The instance item opens the instantiating statement, not the declaration.
  itemNamed(*menuOf(alu), "Show Instance in zz_top.v")->trigger();
  // The row stays the instance's own even though the document that opens is its parent's file.
  EXPECT_EQ(view.selectedRow(), alu);
  ASSERT_TRUE(model->document.get());
  EXPECT_EQ(model->document->value().url.filename(), "zz_top.v");
  ASSERT_TRUE(model->editorReveal.get());
  EXPECT_EQ(model->editorReveal.get()->line, 2);

  itemNamed(*menuOf(spare), "Set as Top Module")->trigger();
  // The choice is written to the project, so the new top shows up only after that has gone
  // through.
  EXPECT_TRUE(waitFor([&] { return model->project->value().project.top == "spare"; }));
}

// A missing module that a library core provides offers it, and choosing it
// adds the core.
TEST_F(NavigatorTest, AMissingModuleOffersTheLibraryCoresThatProvideIt) {
  WorkspaceModel::Services services;
  // A made-up library with one core, whose id equals the name of the module that zz_top lacks. The
  // check for problems below makes sure that the library itself loaded before anything is blamed
  // on the menu.
  const auto library = std::make_shared<const CoreLibrary>(test::libraryOf("test.cores", {{.id = "uart", .name = "UART"}}));
  ASSERT_TRUE(library->problems.empty());
  // The lambda holds its own share of the library, so the library lives as long as the services
  // do, whatever happens to the local variable.
  services.coreLibrary = [library] { return library; };
  auto model = open(multiModule(), services);
  ASSERT_TRUE(waitFor([&] { return model->hierarchy.get() && model->hierarchy->value().root; }));
  HierarchyView view(*model, model->builds(), model->files(), model->problems(), model->projectCores(),
                     model->virtualInputs(), model->generatedBlocks(), model->logicAnalyzer(), preferences());
  const auto ids = view.rowIds();
  const auto uart = *std::ranges::find_if(ids, [](const std::string& id) { return id.ends_with("u_uart#1"); });
  QMenu menu;
  view.fillMenu(menu, uart);
  // The item shows the core's display name, UART, while the project later records its id, uart.
  // The library's offer comes before the manual ways of adding the module.
  EXPECT_EQ(itemsOf(menu), (QStringList{"Add Library Core \u201CUART\u201D", "Add Files to Project\u2026", "-",
                                        "Create Module \u201Cuart\u201D"}));
  itemNamed(menu, "Add Library Core \u201CUART\u201D")->trigger();
  ASSERT_TRUE(waitFor([&] { return model->project->value().project.cores.has_value(); }));
  EXPECT_EQ(model->project->value().project.cores->front().id, "uart");
  // The core's source is copied into the project, below src, and not just referred to.
  EXPECT_TRUE(fs::exists(folder.path() / "multi/src/lib/uart/uart.v"));
  EXPECT_FALSE(model->files().fileActionFailure.get());
}

// The same fill function serves all places, and the path decides the items. The project file and
// the root folder can be shown but not renamed or trashed, since either would pull the project
// from under the model.
TEST_F(NavigatorTest, FileMenuItemsFollowTheItem) {
  const fs::path root = multiModule();
  auto model = open(root);
  const auto items = [&](const std::optional<fs::path>& url) {
    QMenu menu;
    FileActionsMenu::fill(menu, {*model, model->files(), model->generatedBlocks(), model->simulation()}, url);
    return itemsOf(menu);
  };
  // Without a path there is no item to act on, so only the actions for the whole project remain.
  EXPECT_EQ(items(std::nullopt), (QStringList{"New File\u2026", "Add Files to Project\u2026"}));
  EXPECT_EQ(items(root / "src"), (QStringList{"New File in This Folder\u2026", "-", "Show in File Manager",
                                              "Rename\u2026", "-", "Move to Trash\u2026"}));
  EXPECT_EQ(items(root / "src/alu.v"), (QStringList{"Set \u201Calu\u201D as Top Module", "-", "Show in File Manager",
                                                    "Rename\u2026", "-", "Move to Trash\u2026"}));
  EXPECT_EQ(items(root / "src/zz_top.v").front(), "Set \u201Czz_top\u201D as Top Module (off)") << "already the top";
  EXPECT_EQ(items(root / "multi.quarnel"), QStringList{"Show in File Manager"});
  EXPECT_EQ(items(root), (QStringList{"New File in This Folder\u2026", "-", "Show in File Manager"}));
  // Written after the scan, with no reload asked for, so the modules must come from reading the
  // file as the menu is filled. Two modules in one file turn the single item into a submenu with
  // one entry per module.
  folder.write("multi/src/two.v", "module one; endmodule\nmodule zz_top2; endmodule\n");
  QMenu menu;
  FileActionsMenu::fill(menu, {*model, model->files(), model->generatedBlocks(), model->simulation()},
                        root / "src/two.v");
  ASSERT_TRUE(menu.actions().front()->menu());
  EXPECT_EQ(itemsOf(*menu.actions().front()->menu()), (QStringList{"one", "zz_top2"}));
}

TEST_F(NavigatorTest, TheNewFileSheetMakesEveryKind) {
  const fs::path root = multiModule();
  auto model = open(root);
  QWidget window;
  // The dialogs object watches the model. Triggering the menu item only makes a request on the
  // model, and the sheet opens from that, which is why it is fetched from the dialogs.
  FileActionDialogs dialogs(model, model->files(), &window);
  QMenu menu;
  FileActionsMenu::fill(menu, {*model, model->files(), model->generatedBlocks(), model->simulation()}, root / "src");
  itemNamed(menu, "New File in This Folder\u2026")->trigger();
  auto* sheet = qobject_cast<NewFileSheet*>(dialogs.newFileSheet());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->preset().folder, "src");
  EXPECT_EQ(sheet->folderPicker()->currentData().toString(), "src");

  // What Create would do, or the first problem, while the user types.
  EXPECT_FALSE(sheet->createButton()->isEnabled()) << "no name yet";
  // The window is never shown, so plain visibility would be false whatever the sheet does.
  // isVisibleTo asks whether the line would be visible if the sheet were.
  EXPECT_FALSE(sheet->outcomeLine()->isVisibleTo(sheet));
  // wire has only allowed letters but is a Verilog keyword, so this reaches the keyword rule and
  // not the one about characters.
  sheet->nameField()->setText("wire");
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  EXPECT_TRUE(sheet->outcomeLine()->text().contains(
      "\u201Cwire\u201D can't name a module: use letters, digits and _, start with a letter, and avoid Verilog keywords."));
  sheet->nameField()->setText("alu");
  EXPECT_TRUE(sheet->outcomeLine()->text().contains("The design already has a module \u201Calu\u201D (in src/alu.v)."));
  // The line joins the picked folder, the typed name and the extension: src, counter and .v give
  // src/counter.v.
  sheet->nameField()->setText("counter");
  EXPECT_TRUE(sheet->outcomeLine()->text().contains("Creates src/counter.v."));

  // Another kind moves the folder unless one was chosen.
  sheet->kindPicker()->setCurrentIndex(3);  // Constraints File
  EXPECT_EQ(sheet->folderPicker()->currentData().toString(), "src") << "the preset's folder stays";
  sheet->kindPicker()->setCurrentIndex(0);
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  // The cleared preset marks the sheet as finished, so the file can be read right after. That the
  // document opens is a later step with its own wait.
  ASSERT_TRUE(waitFor([&] { return !model->files().newFilePreset.get(); }));
  EXPECT_TRUE(readFile(root / "src/counter.v").value().starts_with("// counter: describe what this module does."));
  ASSERT_TRUE(waitFor([&] { return model->document.get() && model->document->value().url == root / "src/counter.v"; }));

  // A testbench for a module of the design: its name and folder follow.
  model->files().newFile(NewFilePreset{.kind = NewSourceFile::Kind::testbench, .module = "alu"});
  // The earlier sheet is finished, so its pointer must not be used again; the new one is asked
  // for.
  sheet = qobject_cast<NewFileSheet*>(dialogs.newFileSheet());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->nameField()->text(), "alu_tb");
  EXPECT_EQ(sheet->folderPicker()->currentData().toString(), "sim");
  // The project has no testbench list: the default one already finds it.
  EXPECT_TRUE(sheet->outcomeLine()->text().endsWith("Creates sim/alu_tb.v.")) << sheet->outcomeLine()->text().toStdString();
  // The name follows the module for as long as the user hasn't typed another: alu_tb becomes
  // adder_tb.
  sheet->modulePicker()->setCurrentIndex(sheet->modulePicker()->findData("adder"));
  EXPECT_EQ(sheet->nameField()->text(), "adder_tb");
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fs::exists(root / "sim/adder_tb.v"); }));
  // The testbench connects adder's ports by name, which shows that they were read from the
  // module's declaration and not filled in from a template.
  EXPECT_NE(readFile(root / "sim/adder_tb.v").value().find("    adder dut (\n        .a(a),\n        .y(y)\n    );"),
            std::string::npos);
}

TEST_F(NavigatorTest, AddedFilesAreReviewedInTheSheetThenCopied) {
  const fs::path root = multiModule();
  auto model = open(root);
  QWidget window;
  FileActionDialogs dialogs(model, model->files(), &window);
  // The folder has five kinds of file: a source, a header, a constraints file, a testbench and
  // something unrelated. Three are copied by default, namely uart.v, defs.vh and uart_tb.v; the
  // constraints file can be ticked and the Makefile stays behind.
  folder.write("elsewhere/uart/uart.v", "module uart(input clk, output tx); endmodule\n");
  folder.write("elsewhere/uart/defs.vh", "localparam W = 8;\n");
  folder.write("elsewhere/uart/uart.pcf", "set_io tx 1\n");
  folder.write("elsewhere/uart/uart_tb.v", "module uart_tb; uart dut(); initial $finish; endmodule\n");
  folder.write("elsewhere/uart/Makefile", "all:\n");
  // Stands in for the file dialog, which would block the test. It is static and captures locals by
  // reference, so it is put back to null as soon as addFiles has returned.
  AddFilesSheet::chooser = [&](QWidget*) { return std::vector<fs::path>{folder.path() / "elsewhere/uart"}; };
  FileActionsMenu::addFiles(model->files(), &window);
  AddFilesSheet::chooser = nullptr;
  // The chosen folder has to be examined before there is anything to review, so the sheet appears
  // later and not during the call.
  ASSERT_TRUE(waitFor([&] { return dialogs.addFilesSheet() != nullptr; }));
  auto* sheet = qobject_cast<AddFilesSheet*>(dialogs.addFilesSheet());
  const auto texts = sheet->shownTexts();
  // A text counts as shown either on its own or as part of a longer line.
  for (const char* shown : {"\u2192 src/uart/uart.v", "\u2192 sim/uart/uart_tb.v", "not copied", "other file",
                            "3 of 5 files are copied."})
    EXPECT_TRUE(texts.contains(shown) || std::ranges::any_of(texts, [&](const QString& t) { return t.contains(shown); }))
        << shown << " in " << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.contains("Claude asks")) << "the user's own request names no requester";
  // Ticking the constraints copies them although they came in a folder.
  sheet->tickOf((folder.path() / "elsewhere/uart/uart.pcf").string())->click();
  // The constraints file goes straight into constraints, without the uart subfolder that the
  // sources and the testbench keep.
  EXPECT_TRUE(sheet->shownTexts().contains("\u2192 constraints/uart.pcf"));
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  // Both conditions are needed: the request cleared and the sheet gone, after which the copies are
  // expected on disk.
  ASSERT_TRUE(waitFor([&] { return !model->importRequest.get() && !dialogs.addFilesSheet(); }));
  for (const char* copied : {"src/uart/uart.v", "src/uart/defs.vh", "constraints/uart.pcf", "sim/uart/uart_tb.v"})
    EXPECT_TRUE(fs::exists(root / copied)) << copied;
  EXPECT_FALSE(fs::exists(root / "src/uart/Makefile"));

  // An empty choice is said in the alert.
  fs::create_directories(folder.path() / "nothing");
  model->files().addFiles({folder.path() / "nothing"});
  ASSERT_TRUE(waitFor([&] { return dialogs.importFailureAlert() != nullptr; }));
  auto* alert = qobject_cast<QMessageBox*>(dialogs.importFailureAlert());
  EXPECT_EQ(alert->text(), "The Files Couldn't Be Added");
  EXPECT_EQ(alert->informativeText(), "The chosen folders contain no files.");
  alert->button(QMessageBox::Ok)->click();
  // Closing the alert has to clear the failure in the model.
  EXPECT_TRUE(waitFor([&] { return !model->files().importFailure.get(); }));
}

// Add Files to Project's chooser takes files as well as folders, as a user
// picks them in the list: Qt's folder mode alone greys Add on a file.
TEST_F(NavigatorTest, TheAddFilesChooserTakesFilesAndFolders) {
  const auto file = folder.write("elsewhere/uart.v", "module uart; endmodule\n");
  fs::create_directories(folder.path() / "elsewhere/lib");
  // The tests below reach into the dialog's own widgets by their Qt object names, listView and
  // fileNameEdit, so they depend on Qt's built-in dialog being used instead of the platform's
  // native one.
  const auto dialog = AddFilesSheet::sourcesDialog(nullptr);
  dialog->setDirectory(QString::fromStdString((folder.path() / "elsewhere").string()));
  dialog->show();
  auto* list = dialog->findChild<QListView*>("listView");
  ASSERT_TRUE(list);
  // The file list is filled in the background; selecting before both entries are there would
  // select nothing.
  ASSERT_TRUE(waitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }));
  auto* add = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  EXPECT_EQ(add->text(), "Add");
  const auto select = [&](const QStringList& names) {
    list->selectionModel()->clear();
    for (int row = 0; row < 2; ++row) {
      const auto index = list->model()->index(row, 0, list->rootIndex());
      if (names.contains(index.data().toString()))
        list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Lets updates queued by the selection run before the Add button and the chosen files are
    // read.
    QApplication::processEvents();
  };
  // Sorted and cut down to file names, so the checks don't depend on the order of selection or on
  // the temporary folder's path.
  const auto chosen = [&] {
    std::vector<fs::path> paths;
    for (const auto& path : dialog->selectedFiles()) paths.push_back(fs::path(path.toStdString()).filename());
    std::ranges::sort(paths);
    return paths;
  };

  select({"uart.v"});
  EXPECT_TRUE(add->isEnabled());
  EXPECT_EQ(chosen(), std::vector<fs::path>{"uart.v"});
  select({"uart.v", "lib"});
  EXPECT_TRUE(add->isEnabled());
  EXPECT_EQ(chosen(), (std::vector<fs::path>{"lib", "uart.v"}));
  // A name typed that isn't there can't be added.
  dialog->findChild<QLineEdit*>("fileNameEdit")->setText("missing.v");
  EXPECT_FALSE(add->isEnabled());
  // Calls the slot through the meta-object, past the disabled button. The dialog itself has to
  // refuse a name that doesn't exist and stay open.
  QMetaObject::invokeMethod(dialog.get(), "accept");
  EXPECT_TRUE(dialog->isVisible());

  select({"uart.v"});
  add->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString(file.string())});

  // ".." typed goes up a folder instead of adding it.
  const auto up = AddFilesSheet::sourcesDialog(nullptr);
  up->setDirectory(QString::fromStdString((folder.path() / "elsewhere").string()));
  up->show();
  // Key events and focus need an active window, so typing waits for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(up.get()));
  auto* name = up->findChild<QLineEdit*>("fileNameEdit");
  name->setFocus();
  QTest::keyClicks(name, "..");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_TRUE(up->isVisible());
  // Return on ".." moved the dialog from elsewhere to its parent, the temporary folder, and left
  // it open.
  EXPECT_EQ(fs::path(up->directory().absolutePath().toStdString()), folder.path());

  // A folder's path typed with Return opens it; Add then takes that folder.
  for (const auto& typed : {std::string("elsewhere/lib"), (folder.path() / "elsewhere/lib").string()}) {
    // Both a relative and an absolute path are tried, so the starting folder is set back to the
    // parent before each; otherwise the second round would already be in the target.
    up->setDirectory(QString::fromStdString(folder.path().string()));
    name->setFocus();
    QTest::keyClicks(name, QString::fromStdString(typed));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(up->isVisible()) << typed;
    EXPECT_EQ(fs::path(up->directory().absolutePath().toStdString()), folder.path() / "elsewhere/lib") << typed;
    // The typed text must be gone after the move. Left in place, it would be taken as a name
    // inside the folder just opened; with the field empty, Add takes the folder itself.
    EXPECT_EQ(name->text(), "") << typed;
  }
  up->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
  EXPECT_EQ(up->result(), QDialog::Accepted);
  EXPECT_EQ(up->selectedFiles(), QStringList{QString::fromStdString((folder.path() / "elsewhere/lib").string())});
}

TEST_F(NavigatorTest, FileActionDialogsRenameAndTrashThroughTheModel) {
  const fs::path root = multiModule();
  auto model = open(root);
  // Keeps the trashed file inside the temporary folder, so the user's own trash isn't touched and
  // the result can be checked.
  model->trashFolder = folder.path() / "Trash";
  QWidget window;
  FileActionDialogs dialogs(model, model->files(), &window);

  // Setting the request is enough to open the matching dialog, with no wait. Answering it clears
  // the request at once, while the change on disk follows later.
  model->files().fileActionRequest.set(FileActionRequest{FileActionRequest::Action::rename, root / "src/spare.v"});
  auto* prompt = qobject_cast<QInputDialog*>(dialogs.current());
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->textValue(), "spare.v");
  prompt->setTextValue("extra.v");
  prompt->accept();
  EXPECT_FALSE(model->files().fileActionRequest.get());
  EXPECT_TRUE(waitFor([&] { return fs::exists(root / "src/extra.v"); }));

  // Escape answers no: nothing moves.
  model->files().fileActionRequest.set(FileActionRequest{FileActionRequest::Action::trash, root / "src/extra.v"});
  auto* confirm = qobject_cast<QMessageBox*>(dialogs.current());
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->text(), "Move \u201Cextra.v\u201D to the Trash?");
  // Pressing Escape in a QDialog ends in reject, so this is the same path without a key event.
  confirm->reject();
  EXPECT_FALSE(model->files().fileActionRequest.get());
  EXPECT_TRUE(fs::exists(root / "src/extra.v"));

  model->files().fileActionRequest.set(FileActionRequest{FileActionRequest::Action::trash, root / "src/extra.v"});
  confirm = qobject_cast<QMessageBox*>(dialogs.current());
  ASSERT_TRUE(confirm);
  QAbstractButton* move = nullptr;
  // The button has a label of its own, so it is found by its text and not by a standard button
  // code.
  for (auto* button : confirm->buttons())
    if (button->text() == "Move to Trash") move = button;
  ASSERT_TRUE(move);
  move->click();
  EXPECT_TRUE(waitFor([&] { return !fs::exists(root / "src/extra.v"); }));
  // The file lands in the files subfolder of the trash, as in the freedesktop.org trash layout,
  // and not in the trash folder itself.
  EXPECT_TRUE(fs::exists(folder.path() / "Trash/files/extra.v"));
}

TEST_F(NavigatorTest, BannerSaysWhyTheProjectFileFailedVerbatim) {
  folder.write("broken/broken.quarnel", "{ not json");
  auto model = open(folder.path() / "broken");
  ASSERT_TRUE(waitFor([&] { return model->projectError.get().has_value(); }));
  ProjectBanner banner(*model);
  // Compared with the model's error and not with a fixed sentence, so the wording may change as
  // long as the banner passes it on unaltered.
  EXPECT_EQ(banner.text(), QString::fromStdString(*model->projectError.get()));
  // The folder does have a project file, only an unreadable one, so setting up a new project isn't
  // offered.
  EXPECT_TRUE(banner.setUpButton()->isHidden());
}

// Two project files in one folder: the banner says which one is open and why.
TEST_F(NavigatorTest, BannerSaysWhichOfSeveralProjectFilesIsOpen) {
  const std::string project = R"({"schema":1,"name":"Two","target":{"family":"ice40","device":"hx1k"}})";
  folder.write("two/b.quarnel", project);
  // Both extensions count as project files, so this one makes the folder ambiguous. The contents
  // are identical, which leaves the names as the only basis for the choice.
  folder.write("two/a.vintrop", project);
  auto model = open(folder.path() / "two");
  ASSERT_TRUE(waitFor([&] { return model->project.get().has_value(); }));
  ProjectBanner banner(*model);
  // The expected sentence comes from the function that words the choice, given the two names, so
  // the test checks that the banner shows it and not how it is phrased.
  EXPECT_EQ(banner.text().toStdString(), ProjectFile::choice({"b.quarnel", "a.vintrop"}).value());
  EXPECT_TRUE(banner.setUpButton()->isHidden());
  fs::remove(folder.path() / "two/a.vintrop");
  model->reloadProject();
  // With one project file left there is no choice to explain. The note goes after the reload, and
  // the banner that was built before must empty itself.
  ASSERT_TRUE(waitFor([&] { return !model->projectNote.get(); }));
  EXPECT_EQ(banner.text(), QString());
}

}  // namespace
}  // namespace quarnel
