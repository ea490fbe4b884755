#include "window/ProjectWindow.hpp"

#include "common/TestSupport.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/ProjectOpener.hpp"
#include "shell/RecentFolders.hpp"
#include "shell/SessionKeeper.hpp"
#include "common/ScopedValue.hpp"
#include "support/Preferences.hpp"
#include "window/PanelDivider.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WelcomeView.hpp"
#include "window/WindowFrameMemory.hpp"
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/EditorColours.hpp"
#include "editor/FindBar.hpp"
#include "navigator/AddFilesSheet.hpp"
#include "support/Files.hpp"
#include "workspace/ConsoleLine.hpp"
#include "window/FileActionDialogs.hpp"
#include "window/FileTreeModel.hpp"
#include "navigator/FolderTreeView.hpp"
#include "navigator/Navigator.hpp"
#include "build/BuildPanel.hpp"
#include "console/ConsoleView.hpp"
#include "window/DiskConflictSheet.hpp"
#include "window/WorkspaceView.hpp"
#include "editor/CodeEditorView.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentSessionsSheet.hpp"
#include "settings/SettingsWindow.hpp"
#include "shell/Application.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolchainModel.hpp"
#include "packs/BoardStore.hpp"

#include "usb/USBMonitor.hpp"
#include "shell/Application.hpp"
#include "app/WaitFor.hpp"
#include "workspace/FilesModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <QApplication>
#include <QLabel>
#include <QTextCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QListWidget>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <QMimeData>
#include <QDropEvent>
#include <QAbstractItemModel>
#include <QTreeView>
#include <QUrl>
#include <QToolButton>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;

QString qs(const fs::path& path) { return QString::fromStdString(path.string()); }

// Runs the event loop until `done` holds or five seconds pass.
class ProjectWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto* window : ProjectWindows::shared().windows()) delete window;
    RecentFolders::chooseFolder = openPanel;
  }
  QString project(const std::string& name, const std::string& title) {
    folder.write(name + "/" + name + ".quarnel",
                 R"({"schema":1,"name":")" + title + R"(","target":{"family":"ice40","device":"hx1k"}})");
    folder.write(name + "/src/top.v", "module top; endmodule\n");
    return qs(folder.path() / name);
  }
  test::TempFolder folder;
  // The folder panel, put back for the tests after this one.
  const decltype(RecentFolders::chooseFolder) openPanel = RecentFolders::chooseFolder;
};

TEST_F(ProjectWindowTest, AWelcomeWindowTurnsIntoTheProjectWindowOfTheChosenFolder) {
  const QString chosen = project("blinky", "Blinky");
  RecentFolders::chooseFolder = [&](QWidget*) { return std::optional(chosen); };
  auto* window = ProjectWindows::shared().openWelcome();
  ASSERT_TRUE(window->welcome());
  EXPECT_EQ(WelcomeWindows::shared().count(), 1);
  QTest::mouseClick(window->welcome()->findChild<QPushButton*>("openFolder"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window->workspace() != nullptr; }));
  // The project loads, and with it its top file opens.
  EXPECT_TRUE(waitFor([&] { return window->windowTitle().startsWith("Blinky"); })) << window->windowTitle().toStdString();
  EXPECT_EQ(WelcomeWindows::shared().count(), 0);
  EXPECT_EQ(RecentFolders::shared().remembered().front(), chosen);  // added when it opens
  EXPECT_TRUE(waitFor([&] { return window->workspace()->navigator()->folderView()->files()->rowCount() == 2; }));  // the project file and src
}

// Help ▸ Quarnel Guide (F1) opens the one guide window at its contents.
TEST_F(ProjectWindowTest, HelpQuarnelGuideOpensTheGuideAtItsContents) {
  auto* window = ProjectWindows::shared().openWelcome();
  auto* guide = window->menuBar()->findChild<QAction*>("quarnelGuide");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->shortcut(), QKeySequence(QKeySequence::HelpContents));
  const auto shownGuides = [] {
    std::vector<QWidget*> shown;
    for (auto* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "guideWindow" && widget->isVisible()) shown.push_back(widget);
    return shown;
  };
  guide->trigger();
  ASSERT_EQ(shownGuides().size(), 1u);
  EXPECT_EQ(shownGuides().front()->windowTitle(), "The guide — Quarnel Guide");
  guide->trigger();
  EXPECT_EQ(shownGuides().size(), 1u) << "opened again, it is the same window";
  shownGuides().front()->close();
}

// Devices are watched from the first project on: a bare folder starts no
// USB monitoring.
TEST_F(ProjectWindowTest, TheUSBMonitorStartsWithTheFirstProjectOnly) {
  const bool canWatch = USBMonitor::watchLibUSB([] {}) != nullptr;
  // The monitor is the application's: a project window of an earlier test
  // in this process may have started it.
  Application::usbMonitor().stop();
  folder.write("bare/top.v", "module top; endmodule\n");
  ProjectWindow bare(qs(folder.path() / "bare"), ProjectWindows::shared());
  bare.show();
  ASSERT_TRUE(waitFor([&] { return bare.workspace()->model().tree.get().has_value(); }));
  QTest::qWait(50);
  EXPECT_FALSE(Application::usbMonitor().isStarted());
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.tree.get().has_value() && model.project.get().has_value(); }));
  EXPECT_TRUE(waitFor([&] { return Application::usbMonitor().isStarted() == canWatch; }));
}

TEST_F(ProjectWindowTest, OneWindowPerFolderHoweverItIsSpelt) {
  const QString root = project("p", "P");
  fs::create_directory_symlink(folder.path() / "p", folder.path() / "link");
  auto* first = ProjectWindows::shared().open(root);
  EXPECT_EQ(ProjectWindows::shared().open(root + "/"), first);
  EXPECT_EQ(ProjectWindows::shared().open(qs(folder.path() / "link")), first);
  EXPECT_EQ(ProjectWindows::shared().windows().size(), 1u);
}

// A change made while the folder is first read, before its watch began,
// was never seen: the watch now starts first.
TEST_F(ProjectWindowTest, AChangeMadeWhileTheFolderIsFirstReadIsSeen) {
  const auto named = [](const char* name) {
    return std::string(R"({"schema":1,"name":")") + name + R"(","target":{"family":"ice40","device":"hx1k"}})";
  };
  folder.write("early/early.quarnel", named("Early"));
  ProjectWindow window(qs(folder.path() / "early"), ProjectWindows::shared());
  auto& model = window.workspace()->model();
  bool changed = false;
  auto subscription = model.project.observe([&] {
    if (changed || !model.project.get()) return;
    changed = true;
    folder.write("early/early.quarnel", named("Later"));
  });
  // Started unshown: an activation would read the folder again and hide the fault.
  window.workspace()->start();
  EXPECT_TRUE(waitFor([&] { return model.project.get() && model.project.get()->project.name == "Later"; }));
}

TEST_F(ProjectWindowTest, TitleFollowsTheProjectFileAndSubtitleTheOpenFile) {
  folder.write("bare/top.v", "module top; endmodule\n");
  ProjectWindow window(qs(folder.path() / "bare"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  EXPECT_TRUE(waitFor([&] { return model.tree.get().has_value(); }));
  EXPECT_EQ(window.windowTitle(), "bare");  // no project file: the folder's name
  folder.write("bare/bare.quarnel", R"({"schema":1,"name":"Named","target":{"family":"ice40","device":"hx1k"}})");
  // The folder watcher sees the new project file and the model loads it.
  EXPECT_TRUE(waitFor([&] { return window.windowTitle() == "Named"; })) << window.windowTitle().toStdString();

  model.select(folder.path() / "bare/top.v");
  EXPECT_EQ(window.windowTitle(), "Named — top.v");
  window.workspace()->editor()->setFocus();
  QTest::keyClicks(window.workspace()->editor(), "// ");
  EXPECT_EQ(window.workspace()->subtitle(), "top.v — Edited");
  model.flushAutosave();
  EXPECT_EQ(window.workspace()->subtitle(), "top.v");
  EXPECT_EQ(folder.read("bare/top.v"), "// module top; endmodule\n");
  model.select(std::nullopt);
  model.document.set(std::nullopt);
  EXPECT_EQ(window.workspace()->subtitle(), "");
}

// Two projects of one name: each window's title says which folder it is,
// and a window left alone again has the name only.
TEST_F(ProjectWindowTest, TwoProjectsOfOneNameHaveTitlesThatTellThemApart) {
  folder.write("a/blinky/blinky.quarnel", R"({"schema":1,"name":"Blinky","target":{"family":"ice40","device":"hx1k"}})");
  folder.write("b/blinky/blinky.quarnel", R"({"schema":1,"name":"Blinky","target":{"family":"ice40","device":"hx1k"}})");
  auto* first = ProjectWindows::shared().open(qs(folder.path() / "a/blinky"));
  ASSERT_TRUE(waitFor([&] { return first->windowTitle() == "Blinky"; })) << first->windowTitle().toStdString();
  auto* second = ProjectWindows::shared().open(qs(folder.path() / "b/blinky"));
  EXPECT_TRUE(waitFor([&] { return first->windowTitle() == "Blinky (a/blinky)"; })) << first->windowTitle().toStdString();
  EXPECT_TRUE(waitFor([&] { return second->windowTitle() == "Blinky (b/blinky)"; })) << second->windowTitle().toStdString();
  second->close();
  EXPECT_TRUE(waitFor([&] { return first->windowTitle() == "Blinky"; })) << first->windowTitle().toStdString();
}

// A module's source opened from the hierarchy in place of its netlist's
// diagram offers the way back above the text.
TEST_F(ProjectWindowTest, TheSourceOfAModuleOpenedOverADiagramLeadsBackToIt) {
  const QString root = project("back", "Back");
  const auto netlist = folder.write("back/build/top.json", R"({"creator":"Yosys","modules":{}})");
  ProjectWindow window(root, ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.project.get().has_value(); }));
  auto* editor = window.workspace()->findChild<CodeEditorView*>();
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->returnBar()->isVisibleTo(editor));
  model.select(folder.path() / "back/src/top.v");
  model.diagramToReturnTo.set(netlist);
  EXPECT_TRUE(editor->returnBar()->isVisibleTo(editor));
  QTest::mouseClick(editor->returnButton(), Qt::LeftButton);
  EXPECT_EQ(model.selection.get(), netlist);
  EXPECT_FALSE(editor->returnBar()->isVisibleTo(editor));
}

TEST(GoToLine, NumbersBetweenBlanksWithAnOptionalSign) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> line;
  };
  for (const Case& c : {Case{"12", 12}, Case{" \t+7\t", 7}, Case{"-3", -3}, Case{"0", 0}, Case{"", std::nullopt},
                        Case{"1a", std::nullopt}, Case{"+", std::nullopt}, Case{"1 2", std::nullopt},
                        Case{"3\n", std::nullopt}, Case{"99999999999999999999", std::nullopt}})
    EXPECT_EQ(WorkspaceView::goToLineNumber(c.text), c.line) << c.text;
}

TEST_F(ProjectWindowTest, GoToLineRevealsTheClampedLineAndTheEditorMenuShiftsIt) {
  folder.write("bare/top.v", "module top;\nwire a;\nwire b;\nendmodule\n");
  ProjectWindow window(qs(folder.path() / "bare"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.tree.get().has_value(); }));
  window.updateMenus();
  EXPECT_FALSE(window.goToLineAction()->isEnabled()) << "no document";
  model.select(folder.path() / "bare/top.v");
  window.updateMenus();
  for (const auto& [typed, line] : {std::pair{"3", 2}, std::pair{"40", 4}, std::pair{"-1", 0}}) {
    window.goToLineAction()->trigger();
    ASSERT_TRUE(window.workspace()->goToLineAlert());
    auto* field = window.workspace()->goToLineAlert()->findChild<QLineEdit*>("line");
    field->setText(typed);
    window.workspace()->goToLineAlert()->accept();
    EXPECT_FALSE(model.isGoToLinePresented.get());
    EXPECT_EQ(window.workspace()->editor()->textCursor().blockNumber(), line) << typed;
  }
  window.goToLineAction()->trigger();
  window.workspace()->goToLineAlert()->reject();
  EXPECT_FALSE(model.isGoToLinePresented.get());

  // The Editor menu's line commands reach the focused editor.
  auto* editor = window.workspace()->editor();
  QApplication::setActiveWindow(&window);
  editor->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), editor);
  editor->bridge()->reveal(2, 0);
  const auto actions = window.menuBar()->findChildren<QAction*>();
  const auto shiftRight = std::ranges::find_if(actions, [](QAction* a) { return a->text() == "Shift Right"; });
  ASSERT_NE(shiftRight, actions.end());
  (*shiftRight)->trigger();
  EXPECT_EQ(editor->bridge()->text(), "module top;\nwire a;\n    wire b;\nendmodule\n");
}

TEST_F(ProjectWindowTest, FileMenuNewFileAddFilesAndSave) {
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.document.get(); }));
  window.updateMenus();
  EXPECT_EQ(window.newFileAction()->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(window.addFilesAction()->shortcut(), QKeySequence("Ctrl+Shift+A"));
  EXPECT_EQ(window.saveAction()->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_TRUE(window.newFileAction()->isEnabled());
  window.newFileAction()->trigger();
  EXPECT_TRUE(model.files().newFilePreset.get()) << "Ctrl+N opens the New File sheet, not a window";
  model.files().newFilePreset.set(std::nullopt);

  folder.write("outside/uart.v", "module uart(input clk); endmodule\n");
  AddFilesSheet::chooser = [&](QWidget*) { return std::vector<fs::path>{folder.path() / "outside/uart.v"}; };
  window.addFilesAction()->trigger();
  AddFilesSheet::chooser = nullptr;
  EXPECT_TRUE(waitFor([&] { return model.importRequest.get().has_value(); }));
  model.answerImport(ImportOutcome{ImportOutcome::Declined{}});

  // Save writes the open document now.
  auto* editor = window.workspace()->editor();
  editor->bridge()->replace(0, 0, u"// saved\n");
  window.saveAction()->trigger();
  EXPECT_EQ(readFile(folder.path() / "p/src/top.v").value(), "// saved\nmodule top; endmodule\n");
}

// Open Recent names each folder that still exists, its path as the tip;
// Clear Menu has nothing to clear without one.
TEST_F(ProjectWindowTest, OpenRecentNamesTheFoldersAndClearMenuNeedsOne) {
  auto* window = ProjectWindows::shared().openWelcome();
  auto* recent = window->findChild<QMenu*>("openRecent");
  ASSERT_TRUE(recent);
  using Item = std::pair<QString, bool>;  // title, enabled
  const auto items = [recent] {
    Q_EMIT recent->aboutToShow();
    std::vector<Item> shown;
    for (auto* action : recent->actions())
      if (!action->isSeparator()) shown.emplace_back(action->text(), action->isEnabled());
    return shown;
  };
  const QString gone = qs(folder.path() / "gone");
  RecentFolders::shared().setRemembered({gone});
  EXPECT_EQ(items(), std::vector<Item>{Item("Clear Menu", false)});
  EXPECT_EQ(recent->actions().size(), 1);  // no divider above it

  const QString blinky = project("blinky", "Blinky");
  fs::create_directory(folder.path() / "R&D");
  const QString lab = qs(folder.path() / "R&D");
  RecentFolders::shared().setRemembered({blinky, gone, lab});
  EXPECT_EQ(items(), (std::vector<Item>{{"blinky", true}, {"R&&D", true}, {"Clear Menu", true}}));
  EXPECT_TRUE(recent->toolTipsVisible());
  EXPECT_EQ(recent->actions()[0]->toolTip(), blinky);
  EXPECT_EQ(recent->actions()[1]->toolTip(), lab);
  recent->actions().back()->trigger();
  EXPECT_TRUE(RecentFolders::shared().remembered().isEmpty());
}

TEST_F(ProjectWindowTest, FindAndReplaceInTheEditorAndFindInTheConsole) {
  folder.write("p/p.quarnel", R"({"schema":1,"name":"P","target":{"family":"ice40","device":"hx1k"}})");
  folder.write("p/src/top.v", "module top;\r\nwire Count, count_n, count;\r\nendmodule\r\n");
  ProjectWindow window(qs(folder.path() / "p"), ProjectWindows::shared());
  window.show();
  QApplication::setActiveWindow(&window);
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.document.get().has_value(); }));
  auto* editor = window.workspace()->editor();
  editor->setFocus();
  const auto& find = window.findActions();
  ASSERT_EQ(find.size(), 5);
  find[1]->trigger();  // Find and Replace…
  auto* bar = window.workspace()->editorFindBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->replaceField()->isVisible());
  bar->searchField()->setText("count");
  EXPECT_EQ(bar->status()->text(), "3 matches") << "without case: Count, count_n and count";
  // Each match counted is marked in the view, where it lies.
  const auto marked = [](const QPlainTextEdit* view) {
    QStringList texts;
    for (const auto& selection : view->extraSelections())
      if (selection.format.background().color() == EditorColours::findMatch(false)) texts << selection.cursor.selectedText();
    return texts;
  };
  EXPECT_EQ(marked(editor), (QStringList{"Count", "count", "count"}));
  // Return in the field shows the next match and leaves the keyboard there:
  // the next Return finds the one after instead of typing over this one.
  const auto typed = editor->bridge()->text();
  QTest::keyClick(bar->searchField(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), bar->searchField());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(editor->bridge()->text(), typed);
  EXPECT_EQ(editor->selectedRange(), (std::pair<std::int64_t, std::int64_t>{25, 30})) << "the second match, count_n";
  bar->wordSwitch()->setChecked(true);
  EXPECT_EQ(bar->status()->text(), "2 matches");
  bar->caseSwitch()->setChecked(true);
  EXPECT_EQ(bar->status()->text(), "1 match");
  bar->caseSwitch()->setChecked(false);
  bar->wordSwitch()->setChecked(false);
  bar->regexSwitch()->setChecked(true);
  bar->searchField()->setText("(c)ount\\b");
  bar->replaceField()->setText("$1nt");
  bar->replaceAll();
  EXPECT_EQ(editor->bridge()->text(), "module top;\r\nwire Cnt, count_n, cnt;\r\nendmodule\r\n")
      << "each line keeps its CRLF";
  EXPECT_TRUE(marked(editor).isEmpty()) << "what was replaced is no match now";
  bar->regexSwitch()->setChecked(false);
  bar->searchField()->setText("cnt");
  EXPECT_EQ(marked(editor), (QStringList{"Cnt", "cnt"}));
  editor->bridge()->replace(0, 0, u"// cnt\n");
  EXPECT_EQ(marked(editor), (QStringList{"cnt", "Cnt", "cnt"})) << "the marks follow an edit";
  bar->regexSwitch()->setChecked(true);
  bar->searchField()->setText("(a+)+$");
  editor->bridge()->replace(0, 0, std::u16string(30, u'a') + u"b\n");
  bar->findNext();
  EXPECT_EQ(bar->status()->text(), "The pattern is too complex.");
  // Escape closes the bar, from its field and from the editor.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), editor);
  EXPECT_TRUE(marked(editor).isEmpty()) << "a closed bar marks nothing";
  find[0]->trigger();
  ASSERT_TRUE(bar->isVisible());
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible()) << "Escape in the editor closes its open bar";

  // The console has its own bar and nothing to replace.
  model.console.append(ConsoleLine::text(ConsoleLine::Style::note, "yosys: error here"));
  auto* console = window.workspace()->bottomPanel()->findChild<ConsoleView*>();
  model.isConsoleVisible.set(true);
  console->refresh();
  console->setFocus();
  find[0]->trigger();
  auto* consoleBar = window.workspace()->consoleFindBar();
  ASSERT_TRUE(consoleBar->isVisible());
  consoleBar->searchField()->setText("error");
  EXPECT_EQ(marked(console), QStringList{"error"});
  consoleBar->findNext();
  EXPECT_EQ(console->textCursor().selectedText(), "error");
  find[1]->trigger();
  EXPECT_FALSE(consoleBar->replaceField()->isVisible());
}

TEST_F(ProjectWindowTest, TheAgentButtonTogglesThePanel) {
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.show();
  window.agentAction()->trigger();
  EXPECT_TRUE(window.workspace()->model().isAgentPanelVisible.get());
  window.agentAction()->trigger();
  EXPECT_FALSE(window.workspace()->model().isAgentPanelVisible.get());
}

TEST(PanelDivider, ShownHeightIsClampedToTheColumn) {
  EXPECT_EQ(PanelDivider::shownHeight(600, 500), 380);
  EXPECT_EQ(PanelDivider::shownHeight(600, 150), 80);
  EXPECT_EQ(PanelDivider::shownHeight(200, 900), 200);
  EXPECT_EQ(PanelDivider::draggedHeight(200, 50, 380), 150);   // dragged up by -50 grows, down shrinks
  EXPECT_EQ(PanelDivider::draggedHeight(200, 190, 380), 80);
  EXPECT_EQ(PanelDivider::draggedHeight(200, -400, 380), 380);
  // Until the user drags it, the panel takes a good part of the column.
  EXPECT_EQ(PanelDivider::defaultHeight(1000), 350);
  EXPECT_EQ(PanelDivider::defaultHeight(400), 240);
  EXPECT_GE(PanelDivider::bandHeight, 8) << "a band that is easy to hit";
}

TEST_F(ProjectWindowTest, TheBottomPanelKeepsTheStoredHeightAndShowsTheClampedOne) {
  auto& preferences = Preferences::shared();
  preferences.set(WorkspaceView::panelHeightKey, 600.0);
  preferences.set(WorkspaceView::panelVisibleKey, true);
  WorkspaceView view(project("p", "P"), preferences);
  view.resize(900, 500);
  view.show();
  QApplication::processEvents();
  EXPECT_TRUE(view.model().isConsoleVisible.get());
  const int column = view.bottomPanel()->parentWidget()->height();
  EXPECT_EQ(view.bottomPanel()->height(), PanelDivider::shownHeight(600, column));
  EXPECT_LT(view.bottomPanel()->height(), 600);
  EXPECT_EQ(preferences.get<double>(WorkspaceView::panelHeightKey, 0), 600);

  // Hiding it here is remembered for windows opened later, not for this one's neighbours.
  WorkspaceView neighbour(project("q", "Q"), preferences);
  view.model().isConsoleVisible.set(false);
  EXPECT_TRUE(neighbour.model().isConsoleVisible.get());
  EXPECT_FALSE(WorkspaceView(project("r", "R"), preferences).model().isConsoleVisible.get());
}

TEST_F(ProjectWindowTest, EditorFontFollowsTheSettings) {
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.show();
  window.workspace()->model().select(folder.path() / "p/src/top.v");
  auto& appearance = AppearanceSettings::shared();
  appearance.setSize(20);
  EXPECT_EQ(window.workspace()->editor()->font().pointSizeF(), 20);
  appearance.resetSize();
  EXPECT_EQ(window.workspace()->editor()->font().pointSizeF(), 13);
}

struct DropCase {
  const char* name;
  std::vector<std::string> paths;  // relative to the temporary folder
  bool hasProject;
  WorkspaceView::DropPlan::Kind kind;
  std::vector<std::string> kept;
};

class DropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropTest, PlansByCanonicalPathComponents) {
  test::TempFolder folder;
  folder.write("project/src/a.v", "");
  folder.write("projectx/b.v", "");
  folder.write("outside/c.v", "");
  fs::create_directory_symlink(folder.path() / "project", folder.path() / "alias");
  QStringList paths;
  for (const auto& p : GetParam().paths) paths << qs(folder.path() / p);
  const auto plan = WorkspaceView::planDrop(paths, qs(folder.path() / "project"), GetParam().hasProject);
  EXPECT_EQ(plan.kind, GetParam().kind);
  QStringList kept;
  for (const auto& p : GetParam().kept) kept << qs(folder.path() / p);
  EXPECT_EQ(plan.paths, kept);
}

using DropKind = WorkspaceView::DropPlan::Kind;
INSTANTIATE_TEST_SUITE_P(
    Table, DropTest,
    ::testing::Values(
        DropCase{"schematicFirstWinsInCapitals", {"outside/c.v", "outside/board.KICAD_SCH", "projectx/b.v"}, true,
                 DropKind::schematic, {"outside/board.KICAD_SCH"}},
        DropCase{"schematicWithoutProject", {"outside/board.kicad_sch"}, false, DropKind::refuse, {}},
        DropCase{"allInside", {"project/src/a.v"}, true, DropKind::refuse, {}},
        DropCase{"insideThroughALink", {"alias/src/a.v"}, true, DropKind::refuse, {}},
        DropCase{"siblingWithTheSamePrefix", {"projectx/b.v", "project/src/a.v"}, true, DropKind::import, {"projectx/b.v"}},
        DropCase{"withoutProject", {"outside/c.v"}, false, DropKind::refuse, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A drop on the navigator reaches the Add Files flow with only the files
// from outside; a drop of files already inside, or on a folder without a
// project file, is refused and changes nothing. The files are copied only
// once the user confirms them in the Add Files sheet.
TEST_F(ProjectWindowTest, FilesDroppedOnTheNavigatorFromOutsideAreAddedToTheProject) {
  const auto outside = folder.write("elsewhere/uart.v", "module uart; endmodule\n");
  const auto drop = [](QWidget* target, const std::vector<fs::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files) urls << QUrl::fromLocalFile(qs(file));
    data.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    event.ignore();
    static_cast<QObject*>(target)->event(&event);  // as the window hands a drop over
    return event.isAccepted();
  };
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.show();
  auto& view = *window.workspace();
  auto& model = view.model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.projectFiles.get().has_value(); }, 10000));
  const auto inside = folder.path() / "p/src/top.v";
  EXPECT_FALSE(drop(view.navigator(), {inside})) << "nothing from outside";
  EXPECT_TRUE(drop(view.navigator(), {inside, outside}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.fileActions()->addFilesSheet() != nullptr; }, 10000));
  auto* sheet = qobject_cast<AddFilesSheet*>(view.fileActions()->addFilesSheet());
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(std::ranges::any_of(sheet->shownTexts(), [](const QString& t) { return t.contains("\u2192 src/uart.v"); }))
      << sheet->shownTexts().join(" | ").toStdString();
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return model.projectFiles.get() && std::ranges::count(model.projectFiles->value().sources, folder.path() / "p/src/uart.v");
  }, 10000));
  EXPECT_FALSE(model.files().fileActionFailure.get());

  folder.write("bare/extra.v", "");
  ProjectWindow bare(qs(folder.path() / "bare"), ProjectWindows::shared());
  bare.show();
  EXPECT_FALSE(drop(bare.workspace()->navigator(), {outside}));
  QTest::qWait(100);
  EXPECT_FALSE(fs::exists(folder.path() / "bare/src"));
}

TEST(WindowFrameMemory, FrameTextRoundTripsAndOddTextIsIgnored) {
  const QRect frame(10, -20, 800, 600);
  EXPECT_EQ(WindowFrameMemory::parseFrame(WindowFrameMemory::frameText(frame)), frame);
  for (const char* odd : {"", "1 2 3", "a b c d", "0 0 0 10", "1 2 3 4 5"})
    EXPECT_EQ(WindowFrameMemory::parseFrame(odd), std::nullopt) << odd;
}

TEST(WindowFrameMemory, FramesAreFittedInsideTheAvailableArea) {
  const QRect screen(0, 30, 1600, 970);
  struct Case {
    const char* name;
    QRect frame, fitted;
  };
  for (const auto& c : {Case{"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
                        Case{"partly below comes up", {100, 700, 800, 600}, {100, 400, 800, 600}},
                        Case{"left of the screen comes in", {-300, 100, 800, 600}, {0, 100, 800, 600}},
                        Case{"larger than the screen shrinks", {0, 0, 2000, 1200}, {0, 30, 1600, 970}}})
    EXPECT_EQ(WindowFrameMemory::fitted(c.frame, screen), c.fitted) << c.name;
}

// A frame stored on a larger screen, or placed past this one, puts the
// window inside the screen's available area.
TEST_F(ProjectWindowTest, AWindowOpensInsideTheScreen) {
  test::TempFolder settings;
  Preferences preferences(settings.path() / "settings.json");
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  preferences.set("Quarnel window frame welcome",
                  WindowFrameMemory::frameText(QRect(available.left() + 20, available.bottom() - 100, 400, 300)).toStdString());
  QWidget window;
  window.show();
  auto* memory = new WindowFrameMemory(&window, "welcome", preferences);
  QApplication::processEvents();
  ASSERT_TRUE(memory->isApplied());
  EXPECT_TRUE(available.contains(window.geometry())) << WindowFrameMemory::frameText(window.geometry()).toStdString();
  EXPECT_EQ(window.geometry().size(), QSize(400, 300));
}

// A dump handed to the application (the command line, the file manager, a
// later launch) used to be dropped without a word. It opens in the waveform
// viewer of the project around it, of the open window that holds it, or of
// its own folder when no project is around it.
TEST_F(ProjectWindowTest, HandedDumpsOpenInTheWaveformViewerOfTheWindowThatHoldsThem) {
  constexpr std::string_view vcd = "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n"
                                   "$upscope $end\n$enddefinitions $end\n#0\n0!\n#5\n1!\n";
  const QString root = project("p", "P");
  folder.write("p/build/sim/run.vcd", vcd);
  folder.write("p/build/later.vcd", vcd);
  folder.write("loose/trace.vcd", vcd);
  const auto shows = [](ProjectWindow* window, const fs::path& dump) {
    if (!window || !window->workspace()) return false;
    auto& model = window->workspace()->model();
    const auto waveform = model.waveform.get();
    return model.selection.get() == dump && waveform && waveform->url() == dump && waveform->waveform.get();
  };
  EXPECT_EQ(Application::openPaths({root + "/build/sim/run.vcd", qs(folder.path() / "loose/trace.vcd")}),
            QStringList{});
  auto* window = ProjectWindows::shared().windowFor(root);
  EXPECT_TRUE(waitFor([&] { return shows(window, folder.path() / "p/build/sim/run.vcd"); }))
      << "in the project's window, not the top file";
  auto* loose = ProjectWindows::shared().windowFor(qs(folder.path() / "loose"));
  EXPECT_TRUE(waitFor([&] { return shows(loose, folder.path() / "loose/trace.vcd"); }));
  EXPECT_EQ(ProjectWindows::shared().windows().size(), 2u);

  // A later one, as a link from a desktop, goes to the window already open for it.
  EXPECT_EQ(Application::openPaths({QUrl::fromLocalFile(root + "/build/later.vcd").toString()}), QStringList{});
  EXPECT_TRUE(waitFor([&] { return shows(window, folder.path() / "p/build/later.vcd"); }));
  EXPECT_EQ(ProjectWindows::shared().windows().size(), 2u);
}

// What can't be opened is refused with a sentence that names it and says
// why; it opens no window and the rest still open.
TEST_F(ProjectWindowTest, WhatCantBeOpenedIsRefusedByName) {
  const QString root = project("p", "P");
  folder.write("p/build/sim.fst", "not read");
  folder.write("p/notes.txt", "");
  const struct {
    QString path;
    QString why;
  } cases[] = {
      {root + "/build/missing.vcd", "there's no such file or folder."},
      {root + "/build/sim.fst", "the waveform viewer reads VCD dumps only; GTKWave's fst2vcd turns an FST dump into one."},
      {root + "/notes.txt", "Quarnel opens folders, project files (.quarnel) and VCD dumps (.vcd)."},
      {"https://example.com/sim.vcd", "it isn't a file on this computer."},
  };
  for (const auto& refused : cases) {
    EXPECT_EQ(Application::openPaths({refused.path}), QStringList{refused.path + " can't be opened: " + refused.why});
    EXPECT_TRUE(ProjectWindows::shared().windows().empty()) << refused.path.toStdString();
  }
  EXPECT_EQ(Application::openPaths({root + "/notes.txt", root}).size(), 1);
  EXPECT_NE(ProjectWindows::shared().windowFor(root), nullptr);
}

// The project windows open at quit come back, each with the file it showed;
// a folder that is gone is left out.
TEST_F(ProjectWindowTest, TheWindowsOpenAtQuitReopenWithTheirFiles) {
  test::TempFolder settings;
  Preferences preferences(settings.path() / "settings.json");
  const QString first = project("first", "First"), second = project("second", "Second"), gone = project("gone", "Gone");
  folder.write("second/src/other.v", "module other; endmodule\n");
  for (const auto& root : {first, second, gone}) ProjectWindows::shared().open(root);
  auto* secondWindow = ProjectWindows::shared().windowFor(second);
  ASSERT_TRUE(secondWindow && secondWindow->workspace());
  secondWindow->workspace()->model().select(folder.path() / "second/src/other.v");
  ProjectWindows::shared().openWelcome();
  ProjectWindows::shared().remember(preferences);
  for (auto* window : ProjectWindows::shared().windows()) delete window;
  fs::remove_all(folder.path() / "gone");

  EXPECT_EQ(ProjectWindows::shared().reopenRemembered(preferences), 2);
  EXPECT_EQ(ProjectWindows::shared().roots(), (QStringList{first, second}));
  auto* reopened = ProjectWindows::shared().windowFor(second);
  ASSERT_TRUE(reopened && reopened->workspace());
  ASSERT_TRUE(waitFor([&] { return reopened->workspace()->model().project.get().has_value(); }));
  QApplication::processEvents();
  EXPECT_EQ(reopened->workspace()->model().selection.get(), folder.path() / "second/src/other.v")
      << "the file left open, not the top file";
}

// A tool panel shown in the editor's place at quit came back as the top
// file after a restart.
TEST_F(ProjectWindowTest, AToolPanelShownAtQuitComesBackAfterARestart) {
  test::TempFolder settings;
  Preferences preferences(settings.path() / "settings.json");
  const QString root = project("probe", "Probe");
  auto* window = ProjectWindows::shared().open(root);
  ASSERT_TRUE(window->workspace());
  ASSERT_TRUE(waitFor([&] { return window->workspace()->model().project.get().has_value(); }));
  window->workspace()->model().showPanel(WorkspaceContext::Panel::logicAnalyzer);
  ProjectWindows::shared().remember(preferences);
  delete window;

  ProjectWindows::shared().reopenRemembered(preferences);
  auto* reopened = ProjectWindows::shared().windowFor(root);
  ASSERT_TRUE(reopened && reopened->workspace());
  auto& model = reopened->workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.project.get().has_value(); }));
  QApplication::processEvents();
  EXPECT_TRUE(model.showsLogicAnalyzer.get());
  EXPECT_EQ(model.selection.get(), std::nullopt) << "the panel, not the top file";
}

// Each file shown before quitting opens again after a restart with its
// caret and its first line in view: the open one at once, another when it
// is chosen again. A place past a file that shrank meanwhile is clamped.
TEST_F(ProjectWindowTest, TheEditorReturnsToEachFilesPlaceAfterARestart) {
  test::TempFolder settings;
  Preferences preferences(settings.path() / "settings.json");
  const QString root = project("long", "Long");
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "// line " + std::to_string(i) + "\n";
  folder.write("long/src/long.v", lines);
  folder.write("long/src/short.v", lines);
  const auto longFile = folder.path() / "long/src/long.v", shortFile = folder.path() / "long/src/short.v";

  const auto showAt = [](WorkspaceView& view, const fs::path& file, std::int64_t line, std::int64_t column,
                         int top) {
    view.model().select(file);
    ASSERT_TRUE(waitFor([&] { return view.editor()->bridge() && view.model().document.get() &&
                                     view.model().document.get()->url == file; }));
    const auto offset = view.editor()->bridge()->lineIndex().lineStarts[std::size_t(line)] + column;
    view.editor()->selectRange(offset, offset);
    view.editor()->verticalScrollBar()->setValue(top);
    ASSERT_EQ(view.editor()->topLine(), top);
  };
  const auto place = [](WorkspaceView& view) {
    const auto cursor = view.editor()->bridge()->cursor();
    return std::tuple(cursor.line, cursor.column, view.editor()->topLine());
  };
  auto* window = ProjectWindows::shared().open(root);
  ASSERT_TRUE(window->workspace());
  ASSERT_TRUE(waitFor([&] { return window->workspace()->model().project.get().has_value(); }));
  showAt(*window->workspace(), shortFile, 250, 4, 230);
  showAt(*window->workspace(), longFile, 120, 3, 100);
  ProjectWindows::shared().remember(preferences);
  delete window;
  folder.write("long/src/short.v", "// line 0\n// line 1\n");

  ProjectWindows::shared().reopenRemembered(preferences);
  auto* reopened = ProjectWindows::shared().windowFor(root);
  ASSERT_TRUE(reopened && reopened->workspace());
  auto& view = *reopened->workspace();
  ASSERT_TRUE(waitFor([&] { return view.model().document.get() && view.model().document.get()->url == longFile; }));
  ASSERT_TRUE(waitFor([&] { return view.editor()->topLine() == 100; })) << view.editor()->topLine();
  EXPECT_EQ(place(view), std::tuple(std::int64_t(120), std::int64_t(3), std::int64_t(100)));

  view.model().select(shortFile);
  ASSERT_TRUE(waitFor([&] { return view.model().document.get() && view.model().document.get()->url == shortFile; }));
  QApplication::processEvents();
  EXPECT_EQ(place(view), std::tuple(std::int64_t(2), std::int64_t(0), std::int64_t(0))) << "clamped to the shorter file";
}

// The shared keeper, started for a test with a store of its own and
// stopped however the test ends; it stores at the next turn of the loop.
struct KeptSession {
  explicit KeptSession(const fs::path& file) : preferences(file) {
    SessionKeeper::shared().start([this] { ProjectWindows::shared().remember(preferences); }, 0ms);
  }
  ~KeptSession() { SessionKeeper::shared().stop(); }
  std::vector<ProjectWindows::Remembered> kept() const {
    return preferences.get<std::vector<ProjectWindows::Remembered>>(ProjectWindows::rememberedKey, {});
  }
  std::vector<std::string> keptFolders() const {
    std::vector<std::string> folders;
    for (const auto& window : kept()) folders.push_back(window.folder);
    return folders;
  }
  Preferences preferences;
};

std::vector<std::string> folderNames(std::initializer_list<QString> roots) {
  std::vector<std::string> list;
  for (const auto& root : roots) list.push_back(root.toStdString());
  return list;
}

// What a quit remembers is kept as it changes, for a start after a crash:
// changes made together are stored together a moment later, never one by
// one as they are made; a window the user closes is no longer kept.
TEST_F(ProjectWindowTest, TheOpenWindowsAreKeptAsTheyChange) {
  test::TempFolder settings;
  KeptSession session(settings.path() / "settings.json");
  const QString first = project("first", "First"), second = project("second", "Second");
  const auto other = folder.write("second/src/other.v", "module other;\n  wire a;\nendmodule\n");
  auto* one = ProjectWindows::shared().open(first);
  auto* two = ProjectWindows::shared().open(second);
  ASSERT_TRUE(one->workspace() && two->workspace());
  ASSERT_TRUE(waitFor([&] { return session.keptFolders() == folderNames({first, second}); }));
  for (auto* window : {one, two})
    ASSERT_TRUE(waitFor([&] { return window->workspace()->model().document.get().has_value(); }));

  int stores = 0;
  const auto counted = session.preferences.store().observe(ProjectWindows::rememberedKey, [&](const auto&) { ++stores; });
  auto& view = *two->workspace();
  view.model().select(other);
  one->workspace()->model().showPanel(WorkspaceContext::Panel::logicAnalyzer);
  EXPECT_EQ(stores, 0) << "stored as the changes were made";
  EXPECT_TRUE(SessionKeeper::shared().isPending());
  ASSERT_TRUE(waitFor([&] { return stores > 0; }));
  EXPECT_EQ(session.kept().at(0).panel, WorkspaceContext::Panel::logicAnalyzer);
  EXPECT_EQ(session.kept().at(1).file, other.string());

  // The caret moved in the file shown.
  ASSERT_TRUE(waitFor([&] { return view.editor()->bridge() && view.model().document.get()->url == other; }));
  const auto offset = view.editor()->bridge()->lineIndex().lineStarts[1] + 2;
  view.editor()->selectRange(offset, offset);
  ASSERT_TRUE(waitFor([&] { return session.kept().at(1).places.at(0) == EditorPlace{other.string(), 1, 2, 0}; }))
      << session.kept().at(1).places.at(0).line;

  one->close();
  ASSERT_TRUE(waitFor([&] { return session.keptFolders() == folderNames({second}); }));
}

// A quit remembers every window before they go; their closing one by one
// after it, the last one's included, shrinks neither what it stored nor
// what was kept. The last window closed by the user stays kept until a
// window opens again.
TEST_F(ProjectWindowTest, TheWindowsClosingAfterAQuitOrTheLastWindowChangeNothing) {
  test::TempFolder settings;
  KeptSession session(settings.path() / "settings.json");
  const QString a = project("a", "A"), b = project("b", "B"), c = project("c", "C");
  const auto rememberedAtQuit = [] {
    std::vector<std::string> list;
    for (const auto& window :
         Preferences::shared().get<std::vector<ProjectWindows::Remembered>>(ProjectWindows::rememberedKey, {}))
      list.push_back(window.folder);
    return list;
  };
  for (const auto& root : {a, b, c}) ProjectWindows::shared().open(root);
  ASSERT_TRUE(waitFor([&] { return session.keptFolders() == folderNames({a, b, c}); }));
  {
    test::ScopedValue ending(Application::loopEnding(), std::function<void()>([] {}));
    Application::quit();
  }
  for (auto* window : ProjectWindows::shared().windows()) {
    window->close();
    EXPECT_FALSE(SessionKeeper::shared().isPending());
    QApplication::processEvents();
  }
  EXPECT_EQ(rememberedAtQuit(), folderNames({a, b, c}));
  EXPECT_EQ(session.keptFolders(), folderNames({a, b, c}));

  auto* first = ProjectWindows::shared().open(a);
  ProjectWindows::shared().open(b);
  ASSERT_TRUE(waitFor([&] { return session.keptFolders() == folderNames({a, b}); })) << "kept again once one opens";
  first->close();
  ASSERT_TRUE(waitFor([&] { return session.keptFolders() == folderNames({b}); }));
  ProjectWindows::shared().windowFor(b)->close();
  EXPECT_FALSE(SessionKeeper::shared().isPending());
  QApplication::processEvents();
  EXPECT_EQ(session.keptFolders(), folderNames({b}));
  EXPECT_EQ(rememberedAtQuit(), folderNames({b}));
}

TEST_F(ProjectWindowTest, FramesAreStoredPerContentOnlyOnceApplied) {
  test::TempFolder settings;
  Preferences preferences(settings.path() / "settings.json");
  QWidget window;
  window.setGeometry(50, 60, 500, 400);
  window.show();
  auto* welcome = new WindowFrameMemory(&window, "welcome", preferences);
  window.resize(510, 400);  // before the memory applied: not stored
  EXPECT_EQ(preferences.store().value("Quarnel window frame welcome"), std::nullopt);
  QApplication::processEvents();
  EXPECT_TRUE(welcome->isApplied());
  // A drag's many frames are stored once, a moment after it began.
  int stores = 0;
  const auto counted = preferences.store().observe("Quarnel window frame welcome", [&](const auto&) { ++stores; });
  window.resize(515, 400);
  window.resize(520, 400);
  EXPECT_EQ(stores, 0);
  ASSERT_TRUE(waitFor([&] { return stores > 0; }));
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(preferences.get<std::string>("Quarnel window frame welcome"), "50 60 520 400");

  // The project's memory takes the window over; the welcome one stores nothing more.
  preferences.set("Quarnel window frame project /p", std::string("70 80 640 480"));
  auto* project = new WindowFrameMemory(&window, "project /p", preferences);
  EXPECT_EQ(window.geometry(), QRect(70, 80, 640, 480));
  QApplication::processEvents();
  window.resize(700, 480);
  project->storePending();  // as a quit does
  EXPECT_EQ(preferences.get<std::string>("Quarnel window frame welcome"), "50 60 520 400");
  EXPECT_EQ(preferences.get<std::string>("Quarnel window frame project /p"), "70 80 700 480");
}

// Light and dark images of the project window for a person to review; they
// are written to QUARNEL_REVIEW_IMAGES when that names a folder.
TEST_F(ProjectWindowTest, LightAndDarkImagesForReview) {
  const QString root = project("blinky", "Blinky");
  ProjectWindow window(root, ProjectWindows::shared());
  window.resize(1000, 640);
  window.show();
  window.workspace()->model().select(folder.path() / "blinky/src/top.v");
  window.workspace()->model().isConsoleVisible.set(true);
  const QPalette light = qApp->palette();
  Preferences darkPreferences(folder.path() / "dark.json");
  AppearanceSettings dark(darkPreferences, true);
  dark.setMode(AppearanceSettings::Mode::dark);
  QApplication::processEvents();
  const QImage darkImage = window.grab().toImage();
  qApp->setPalette(light);
  QApplication::processEvents();
  const QImage lightImage = window.grab().toImage();
  EXPECT_FALSE(darkImage.isNull());
  EXPECT_NE(darkImage, lightImage);
  if (const char* review = std::getenv("QUARNEL_REVIEW_IMAGES")) {
    darkImage.save(QString(review) + "/project-window-dark.png");
    lightImage.save(QString(review) + "/project-window-light.png");
  }
  window.workspace()->model().isConsoleVisible.set(false);
}

// The disk-conflict alert cannot be escaped: it stays until a button
// resolves the conflict.
TEST_F(ProjectWindowTest, TheConflictAlertStaysUntilAButtonResolvesIt) {
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  model.select(folder.path() / "p/src/top.v");
  QTest::keyClicks(window.workspace()->editor(), "mine ");
  folder.write("p/src/top.v", "theirs\n");
  model.checkDocumentFile();
  ASSERT_TRUE(model.hasConflict.get());
  auto* alert = window.workspace()->conflictAlert();
  ASSERT_TRUE(alert);
  QTest::keyClick(alert, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(model.hasConflict.get());
  ASSERT_TRUE(window.workspace()->conflictAlert());
  EXPECT_TRUE(window.workspace()->conflictAlert()->isVisible());

  auto button = [&](const QString& text) {
    for (auto* b : window.workspace()->conflictAlert()->buttons())
      if (b->text() == text) return b;
    return static_cast<QAbstractButton*>(nullptr);
  };
  QTest::mouseClick(button("Keep My Version"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !model.hasConflict.get(); }));
  EXPECT_EQ(folder.read("p/src/top.v"), "mine module top; endmodule\n");
  EXPECT_EQ(window.workspace()->conflictAlert(), nullptr);

  // Taking the disk's version shows it in the editor and clears the edited mark.
  QTest::keyClicks(window.workspace()->editor(), "again ");
  folder.write("p/src/top.v", "theirs\n");
  model.checkDocumentFile();
  ASSERT_TRUE(window.workspace()->conflictAlert());
  QTest::mouseClick(button("Use Disk Version"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return window.workspace()->editor()->toPlainText() == "theirs\n"; }))
      << window.workspace()->editor()->toPlainText().toStdString();
  EXPECT_FALSE(model.hasConflict.get());
  EXPECT_EQ(window.workspace()->subtitle(), "top.v");
}

// The sheet says what Keep My Version keeps of the other program's changes,
// shows the lines of theirs it would drop, and none of its text is cut off.
TEST_F(ProjectWindowTest, TheConflictSheetShowsWhatKeepMyVersionKeepsAndDrops) {
  ProjectWindow window(project("p", "P"), ProjectWindows::shared());
  window.resize(1280, 800);
  window.show();
  auto& model = window.workspace()->model();
  model.select(folder.path() / "p/src/top.v");
  auto* editor = window.workspace()->editor();
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor, "// mine");
  folder.write("p/src/top.v", "// theirs\nmodule top; endmodule\n");
  model.checkDocumentFile();
  auto* sheet = window.workspace()->conflictAlert();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  EXPECT_THAT(sheet->explanation().toStdString(), testing::HasSubstr("keeps both"));
  EXPECT_TRUE(sheet->droppedDiff().isEmpty());
  for (auto* label : sheet->findChildren<QLabel*>())
    if (label->isVisible() && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
  QTest::mouseClick(sheet->keepButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !model.hasConflict.get(); }));
  EXPECT_EQ(folder.read("p/src/top.v"), "// theirs\nmodule top; endmodule\n// mine");

  // Both change the first line: the sheet shows theirs before anything is written.
  editor->moveCursor(QTextCursor::Start);
  QTest::keyClicks(editor, "mine ");
  folder.write("p/src/top.v", "// other\nmodule top; endmodule\n// mine");
  model.checkDocumentFile();
  sheet = window.workspace()->conflictAlert();
  ASSERT_TRUE(sheet);
  EXPECT_THAT(sheet->explanation().toStdString(), testing::HasSubstr("overlaps yours"));
  EXPECT_EQ(sheet->droppedDiff(), "@@ line 1\n-// theirs\n+// other\n");
  EXPECT_EQ(folder.read("p/src/top.v"), "// other\nmodule top; endmodule\n// mine") << "nothing written yet";
  QTest::mouseClick(sheet->keepButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !model.hasConflict.get(); }));
  EXPECT_EQ(folder.read("p/src/top.v"), "mine // theirs\nmodule top; endmodule\n// mine");
}

// Quitting saves the edits of every window first, keeps edits in conflict
// in a recovery file (told when the folder opens next), and leaves no child
// process running, even one that ignores SIGTERM and has a child of its own.
TEST_F(ProjectWindowTest, QuitSavesKeepsConflictedEditsAndEndsEveryChild) {
  // Quitting stops the process's shared models for good, so this runs in a
  // child process of its own: the tests after it still have them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        [&] {
          auto* saved = ProjectWindows::shared().open(project("a", "A"));
          auto* conflicted = ProjectWindows::shared().open(project("b", "B"));
          saved->workspace()->model().select(folder.path() / "a/src/top.v");
          QTest::keyClicks(saved->workspace()->editor(), "a ");
          conflicted->workspace()->model().select(folder.path() / "b/src/top.v");
          QTest::keyClicks(conflicted->workspace()->editor(), "b ");
          folder.write("b/src/top.v", "theirs\n");
          conflicted->workspace()->model().checkDocumentFile();
          ASSERT_TRUE(conflicted->workspace()->model().hasConflict.get());

          const auto script = folder.write("stubborn.sh", "#!/bin/sh\ntrap '' TERM\nsh -c \"trap '' TERM; sleep 30\" &\nwhile :; do sleep 0.05; done\n");
          fs::permissions(script, fs::perms::owner_all);
          auto child = Runner::start(Runner::Request{script}, nullptr);
          ASSERT_TRUE(child) << child.error().message();
          QTest::qWait(200);

          Application::terminate();
          EXPECT_EQ(folder.read("a/src/top.v"), "a module top; endmodule\n");
          EXPECT_EQ(folder.read("b/src/top.v"), "theirs\n");
          ASSERT_TRUE(fs::exists(folder.path() / "b/.quarnel/recovery"));
          EXPECT_FALSE(fs::is_empty(folder.path() / "b/.quarnel/recovery"));
          EXPECT_EQ(test::liveProcessesInGroup(child->pid()), std::vector<int>{});
          EXPECT_TRUE(child->finish().wasCancelled);

          const QString key = WorkspaceView::recoveryNoticeKey(qs(folder.path() / "b"));
          EXPECT_TRUE(Preferences::shared().get<std::string>(key).has_value());
          delete saved;
          delete conflicted;
          auto* reopened = ProjectWindows::shared().open(qs(folder.path() / "b"));
          EXPECT_TRUE(waitFor([&] { return reopened->findChild<QMessageBox*>() != nullptr; }));
          EXPECT_FALSE(Preferences::shared().get<std::string>(key).has_value());
        }();
        std::fprintf(stderr, "%s\n", HasFailure() ? "failed" : "quit");
        std::_Exit(HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "quit");
}

// Once the event loop has ended, every window goes before the application
// object: the project windows in the order they opened, then the others.
TEST_F(ProjectWindowTest, TheEndDestroysEveryWindowTheProjectWindowsFirst) {
  std::vector<std::string> gone;
  const auto follow = [&gone](QObject* window, std::string name) {
    QObject::connect(window, &QObject::destroyed, [&gone, name] { gone.push_back(name); });
  };
  auto* notice = new QMessageBox(QMessageBox::Information, "Quarnel", "A notice", QMessageBox::Ok);
  notice->show();
  follow(notice, "notice");
  follow(ProjectWindows::shared().open(project("b", "B")), "b");
  follow(ProjectWindows::shared().openWelcome(), "welcome");
  follow(ProjectWindows::shared().open(project("a", "A")), "a");
  auto* hidden = new QWidget;
  follow(hidden, "hidden");
  auto* dialog = new QMessageBox(hidden);
  follow(dialog, "dialog");

  Application::destroyWindows();
  ASSERT_GE(gone.size(), 3u);
  EXPECT_EQ(std::vector(gone.begin(), gone.begin() + 3), (std::vector<std::string>{"b", "welcome", "a"}));
  EXPECT_THAT(gone, testing::UnorderedElementsAre("b", "welcome", "a", "notice", "hidden", "dialog"));
  EXPECT_TRUE(ProjectWindows::shared().windows().empty());
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// A sheet over the window blocks its menu shortcuts; Ctrl+Q still quits.
/// Whether Ctrl+Q pressed in `target` quits: quitting ends the event loop,
/// and a loop that runs out of time returns 1. The quit ends only this
/// loop, so that later tests' loops still run.
bool ctrlQQuitsFrom(QWidget* target) {
  QEventLoop loop;
  auto ending = std::exchange(Application::loopEnding(), [&loop] { loop.exit(0); });
  QTimer::singleShot(0, target, [target] {
    QTest::keyClick(target->focusWidget() ? target->focusWidget() : target, Qt::Key_Q, Qt::ControlModifier);
  });
  QTimer::singleShot(3000, &loop, [&loop] { loop.exit(1); });
  const bool quit = loop.exec() == 0;
  Application::loopEnding() = std::move(ending);
  return quit;
}

TEST_F(ProjectWindowTest, CtrlQQuitsWhileAnAgentSheetShows) {
  auto* window = ProjectWindows::shared().open(project("p", "P"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  window->workspace()->model().isAgentPanelVisible.set(true);
  ASSERT_TRUE(waitFor([&] { return window->workspace()->agentPanel() != nullptr; }));
  window->workspace()->agentPanel()->showAllSessions();
  auto* sheet = window->workspace()->agentPanel()->sessionsSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  EXPECT_TRUE(ctrlQQuitsFrom(sheet));
  sheet->close();
}

TEST_F(ProjectWindowTest, CtrlQQuitsFromTheSettingsWindow) {
  auto* window = ProjectWindows::shared().open(project("p", "P"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto& settings = SettingsWindow::open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
  EXPECT_TRUE(ctrlQQuitsFrom(&settings));
  settings.close();
}

// The end stops the process's shared models for good, so this runs in a
// child process of its own: the tests after it still have them.
TEST_F(ProjectWindowTest, TheEndStopsAndJoinsTheSharedModelsWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto stopsAndJoins = [this]() -> std::string {
    // A version probe that would take half a minute: the end stops it and
    // joins its thread well within the limit, and nothing comes back after.
    const auto slow = folder.write("slow-tool", "#!/bin/sh\nsleep 30\n");
    fs::permissions(slow, fs::perms::owner_all);
    auto& toolchains = Application::toolchains();
    toolchains.probeVersion(slow, {"--version"});
    if (!toolchains.probing().contains(slow)) return "the probe didn't start";
    auto& boards = Application::boardStore();
    const auto revision = boards.revision();
    QTest::qWait(200);
    QElapsedTimer took;
    took.start();
    if (!Application::stopSharedWork(10s)) return "a shared model's work wasn't joined";
    if (took.elapsed() >= 5000) return "the end took " + std::to_string(took.elapsed()) + " ms";
    QTest::qWait(50);
    if (toolchains.versions().contains(slow)) return "the stopped probe still answered";
    boards.rescan();
    QTest::qWait(200);
    if (boards.revision() != revision) return "the board store still rescans";
    return {};
  };
  EXPECT_EXIT(
      {
        const auto fault = stopsAndJoins();
        std::fprintf(stderr, "%s\n", fault.empty() ? "joined" : fault.c_str());
        std::_Exit(fault.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "joined");
}

TEST_F(ProjectWindowTest, TwoProjectWindowsShareTheNavigatorsTab) {
  auto* one = ProjectWindows::shared().open(project("one", "One"));
  auto* two = ProjectWindows::shared().open(project("two", "Two"));
  ASSERT_TRUE(one->workspace() && two->workspace());
  one->show();
  two->show();
  QTest::mouseClick(one->workspace()->navigator()->tab(NavigatorMode::files), Qt::LeftButton);
  EXPECT_EQ(two->workspace()->navigator()->currentView(), two->workspace()->navigator()->folderView());
  QTest::mouseClick(two->workspace()->navigator()->tab(NavigatorMode::hierarchy), Qt::LeftButton);
  EXPECT_TRUE(one->workspace()->navigator()->hierarchyView());
}

}  // namespace
}  // namespace quarnel
