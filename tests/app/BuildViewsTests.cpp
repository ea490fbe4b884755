// The build toolbar, panel, problems and report in a project window, and
// the Project menu: clicked with QTest on the offscreen platform, and real
// iCE40 builds of the shipped example started from the window.

#include "window/ProjectWindow.hpp"

#include "BuildSamples.hpp"
#include "agent/AgentPanelModel.hpp"
#include "agent/AgentSetup.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "build/BuildPanel.hpp"
#include "build/BuildReportView.hpp"
#include "build/BoardStatusButton.hpp"
#include "build/BuildToolbar.hpp"
#include "build/InstanceUsageView.hpp"
#include "build/NetworkPasswordSheet.hpp"
#include "build/ProblemsView.hpp"
#include "build/ProjectMenu.hpp"
#include "build/SeedSweepSheet.hpp"
#include "build/SimulationReportView.hpp"
#include "common/TestSupport.hpp"
#include "editor/CodeTextView.hpp"
#include "navigator/HierarchyView.hpp"
#include "navigator/Navigator.hpp"
#include "support/ByteCountText.hpp"
#include "support/Date.hpp"
#include "support/Files.hpp"
#include "shell/Application.hpp"
#include "support/Preferences.hpp"
#include "support/QtText.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QComboBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Item = ProjectCommands::Item;
using Tab = WorkspaceModel::BottomTab;

// Finds the labels at any depth, hidden ones included, in the order Qt lists them. An empty result
// means there is no such label, so the tests use this for absence as well as for wording and
// order. Widgets of other classes with the same object name are left out.
std::vector<QString> labelTexts(QWidget* root, const QString& objectName) {
  std::vector<QString> texts;
  for (auto* label : root->findChildren<QLabel*>(objectName)) texts.push_back(label->text());
  return texts;
}

// Whether a process of the run (one naming the project folder) is still there.
bool toolRunsIn(const fs::path& root) {
  // An entry that is no process, or whose process has just ended, gives an empty line here and is
  // passed over. The arguments in cmdline are separated by zero bytes, which find on a std::string
  // searches across.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string line((std::istreambuf_iterator<char>(in)), {});
    if (line.find("nextpnr") == std::string::npos) continue;
    std::error_code error;
    // A tool started with relative paths doesn't name the folder in its arguments, so its working
    // folder counts too. The link holds a resolved path, which is why root is made canonical
    // before the two are compared; root has to exist for that. The error code keeps a process that
    // ended meanwhile, or whose link can't be read, from throwing.
    const auto cwd = fs::read_symlink(entry.path() / "cwd", error);
    if (line.find(root.string()) != std::string::npos || (!error && cwd == fs::canonical(root))) return true;
  }
  return false;
}

// The windows and the agent's setup belong to the process, not to one test, so what a test changes
// there has to be put back. TearDown deletes the windows before the folder member is destroyed, so
// no window outlives the files it shows. Tests may edit the project freely, since they work on a
// copy in their own temporary folder.
class BuildViews : public ::testing::Test {
 protected:
  // Counted as looked for: no look for the agent's CLI of its own changes
  // what the problems offer while a test reads them.
  void SetUp() override { Application::agentSetup().hasChecked.set(true); }
  void TearDown() override {
    for (auto* window : ProjectWindows::shared().windows()) delete window;
  }
  /// A project window on a copy of the shipped example, loaded.
  ProjectWindow* openExample() {
    const fs::path copy = folder.path() / "ice40-blinky";
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", copy, fs::copy_options::recursive);
    auto* window = ProjectWindows::shared().open(QString::fromStdString(copy.string()));
    window->show();
    // The project is loaded after the window has opened, so the workspace is checked before its
    // model is reached. This is an EXPECT because an ASSERT returns without a value and can't be
    // used in a function that returns a window; a failed load is reported and the test goes on.
    EXPECT_TRUE(waitFor([&] { return window->workspace() && window->workspace()->model().project.get(); }));
    return window;
  }
  test::TempFolder folder;
};

// Goes both ways between panel and model: values set in the model have to show in the widgets, and
// a change of tab has to arrive in the model.
TEST_F(BuildViews, ThePanelBeforeTheFirstBuildSaysWhatComes) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* panel = window->workspace()->findChild<BuildPanel*>();
  ASSERT_TRUE(panel);
  model.isConsoleVisible.set(true);
  EXPECT_EQ(panel->tabs()->tabText(0), "Console");
  // isVisibleTo tells whether the notice would show if the panel did, so the answer doesn't depend
  // on the state of the widgets around the panel.
  EXPECT_TRUE(panel->emptyConsoleNotice()->isVisibleTo(panel));
  EXPECT_FALSE(panel->copyButton()->isEnabled());
  panel->tabs()->setCurrentIndex(1);
  EXPECT_EQ(model.bottomTab.get(), Tab::problems);
  EXPECT_EQ(labelTexts(panel->problems(), "emptyText"),
            std::vector<QString>{"Build the project (Ctrl+B) to see errors and warnings here."});
  // Only the console tab carries the console's tools.
  EXPECT_FALSE(panel->clearButton()->isVisibleTo(panel));
  // The buttons may follow the console's text a little later. The click has to wait for Clear to
  // be enabled, because a disabled button ignores it and the console would stay full.
  model.console.append("hello\n");
  panel->tabs()->setCurrentIndex(0);
  ASSERT_TRUE(waitFor([&] { return panel->clearButton()->isEnabled(); }));
  QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !panel->copyButton()->isEnabled() && panel->emptyConsoleNotice()->isVisibleTo(panel); }));

  // The toolbar: Build enabled, no programmer yet, Simulate for the testbench.
  auto* toolbar = window->buildToolbar();
  ASSERT_TRUE(toolbar);
  EXPECT_TRUE(toolbar->buildButton()->isEnabled());
  EXPECT_TRUE(toolbar->programButton()->text().contains("Set Up Programmer…"));
  EXPECT_TRUE(toolbar->simulateButton()->isVisibleTo(toolbar));
  EXPECT_TRUE(toolbar->simulateButton()->text().endsWith("Simulate")) << "a word beside the glyph, as Build has";
  auto* menu = window->projectMenu();
  EXPECT_TRUE(menu->action(Item::build)->isEnabled());
  EXPECT_EQ(menu->action(Item::build)->shortcut(), QKeySequence("Ctrl+B"));
  EXPECT_FALSE(menu->action(Item::cancel)->isEnabled());
  // The folder already holds a project, so there is nothing to set up.
  EXPECT_FALSE(menu->action(Item::setUpAsProject)->isEnabled());
}

// Three requests go to the agent from one window: fixing the errors, explaining the design and
// writing a testbench. Each one ends as text in the composer's draft, which is emptied in between
// so that one request's text can't be taken for the next one's.
TEST_F(BuildViews, TheProblemsAndTheNextStepsHandOverToTheAgentPanel) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* panel = window->workspace()->findChild<BuildPanel*>();
  ASSERT_TRUE(panel);
  auto run = test::sampleBuild();
  run.reports[0].diagnostics = {
      {BuildDiagnostic::Severity::warning, "Identifier `b' is implicitly declared.", "src/blinky.v", 3, {}, "yosys"},
      {BuildDiagnostic::Severity::error, "syntax error, unexpected ';'", "src/blinky.v", 2, {}, "yosys",
       BuildDiagnostic::Code::syntaxError},
      {BuildDiagnostic::Severity::error, "Module `nope' referenced is not part of the design.", std::nullopt, {}, {},
       "yosys"}};
  model.lastRun.set(run);
  model.problems().showTab(Tab::problems);
  // Rebuilding at once lets the checks read the rows without a wait. Buttons are looked up again
  // after a rebuild rather than kept from before it.
  panel->problems()->rebuild();
  // Gives an empty string as long as the workspace has no agent model, so the waits can call it
  // from the start.
  const auto draft = [&] {
    const auto& agent = window->workspace()->agentModel();
    return agent ? agent->draft.get() : std::string();
  };

  // Without the agent's CLI nothing offers to fix with it.
  auto& readiness = Application::agentSetup().readiness;
  // The readiness is shared by the whole process. It is kept here and set back below, both for the
  // rest of this test and for the tests that run after it.
  const auto checked = readiness.get();
  readiness.set(AgentSetup::NotInstalled{});
  panel->problems()->rebuild();
  EXPECT_FALSE(panel->problems()->findChild<QPushButton*>("fixAllWithClaude"));
  EXPECT_FALSE(panel->problems()->findChild<QPushButton*>("fixWithClaude"));
  readiness.set(checked);
  panel->problems()->rebuild();

  // Without a ready agent the request waits in the composer, not lost.
  auto* all = panel->problems()->findChild<QPushButton*>("fixAllWithClaude");
  ASSERT_TRUE(all);
  ASSERT_TRUE(all->isEnabled());
  QTest::mouseClick(all, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !draft().empty(); }));
  EXPECT_TRUE(model.isAgentPanelVisible.get());
  // Nothing is handed on as a message: the request stays in the draft, where the user can still
  // change it.
  EXPECT_EQ(model.agentMessage.get(), std::nullopt);
  const auto prompt = draft();
  EXPECT_TRUE(prompt.starts_with("Fix these build problems:\n\n- error (yosys) src/blinky.v:2: syntax error")) << prompt;
  EXPECT_EQ(prompt.find("implicitly declared"), std::string::npos) << "warnings are not passed";
  // An error with a file and a line brings the source around it along, in a fenced block.
  EXPECT_NE(prompt.find("src/blinky.v around line 2:\n```\n"), std::string::npos) << prompt;

  // A typed composer is left alone by the explain request.
  window->workspace()->agentModel()->draft.set("");
  model.showsNextSteps.set(true);
  auto* ask = panel->findChild<QToolButton*>("askClaude");
  ASSERT_TRUE(ask && ask->isEnabled());
  QTest::mouseClick(ask, Qt::LeftButton);
  // The request is in the draft as soon as the click returns, so this check needs no wait. The
  // same holds for the next one, where the draft has to stay unchanged.
  EXPECT_EQ(draft(), ProblemsModel::explainDesignText);
  window->workspace()->agentModel()->draft.set("my own words");
  QTest::mouseClick(ask, Qt::LeftButton);
  EXPECT_EQ(draft(), "my own words");

  // A failed simulation in a project without testbenches offers one.
  window->workspace()->agentModel()->draft.set("");
  // The target is worked out from the design's hierarchy, which is read in the background. It
  // gives the button its module name, so it has to be there before the rows are built.
  ASSERT_TRUE(waitFor([&] { return model.problems().hierarchyTestbenchTarget().has_value(); }));
  ASSERT_TRUE(model.projectFiles.get());
  // The list is changed in a copy and set as a whole, so that the change goes through the model's
  // value and whoever follows it can take notice.
  auto files = *model.projectFiles.get();
  files.testbenches.clear();
  model.projectFiles.set(files);
  ASSERT_TRUE(model.simulation().testbenches().empty());
  model.simulationError.set("This project has no testbench.");
  // The run set above is still there. The last activity turns the problems from that build to the
  // simulation.
  model.lastActivity.set(WorkspaceModel::Activity::simulation);
  panel->problems()->rebuild();
  auto* write = panel->problems()->findChild<QPushButton*>("writeTestbench");
  ASSERT_TRUE(write);
  EXPECT_TRUE(write->text().endsWith("Write Testbench for \u201Cblinky\u201D with Claude")) << write->text().toStdString();
  QTest::mouseClick(write, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !draft().empty(); }));
  EXPECT_TRUE(draft().starts_with("Write a self-checking testbench for the module `blinky` in src/blinky.v.")) << draft();
}

// The outcome and the activity take one place of their own: whatever they
// say, the board and the buttons after them stay where they are.
TEST_F(BuildViews, TheToolbarButtonsStayPutAsTheStatusChanges) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* toolbar = window->buildToolbar();
  window->resize(1400, 800);  // room for a long status to take, were it let
  // Where the buttons start: past the status's place (Simulate hides
  // during a run, the board's button without a board).
  auto* slot = toolbar->findChild<QWidget*>("statusSlot");
  ASSERT_TRUE(slot);
  // right() is one less than the x where the next widget could start. That makes no difference
  // here, since the values are only compared with each other.
  const auto boardX = [&] {
    QTest::qWait(20);  // layouts are redone in turns: the status's, the toolbar's, the window's
    return slot->geometry().right();
  };
  // Taken while there is no outcome and no activity. Every later position is compared with this
  // one and not with the one before it, so small shifts can't add up unnoticed.
  const int before = boardX();
  model.buildError.set("yosys couldn't be started: the program is missing");
  EXPECT_EQ(boardX(), before);
  // A long refusal shows its first clause whole in its place, on two lines
  // where one is too short (it was cut at "until you tru…"), with the end
  // of the reason it leads to (it was cut before it), and the sentence
  // whole on hover.
  const std::string refusal = "Quarnel doesn't build this project until you trust it: its project file's synthesis "
                              "arguments (yosys) hold “-m plugin.so”; if you trust that, choose Trust Project in the "
                              "banner at the top of the window.";
  // Taken while a short status is shown, so a second line of text that made the toolbar grow would
  // be noticed below.
  const int toolbarHeight = toolbar->height();
  model.buildError.set(refusal);
  EXPECT_EQ(boardX(), before);
  // Where the text breaks depends on the font and the width, so the break is turned back into a
  // space before the wording is compared. Only the start and the end are checked, since what lies
  // between them may be left out.
  const auto shown = toolbar->statusButton()->text().replace(u'\n', u' ').toStdString();
  EXPECT_TRUE(shown.starts_with("Quarnel doesn't build this project until you trust it")) << shown;
  EXPECT_TRUE(shown.ends_with("hold “-m plugin.so”")) << shown;
  EXPECT_EQ(toolbar->statusButton()->toolTip().toStdString(), refusal);
  EXPECT_EQ(toolbar->height(), toolbarHeight) << "two lines fit the toolbar as it is";
  model.buildError.set(std::nullopt);
  // The phase is set before isBuilding and cleared after it, so the activity has a phase to name
  // for as long as the build seems to run. The error is cleared first, which makes the place
  // change from an outcome to an activity.
  model.buildPhase.set(BuildReport::Phase::placeAndRoute);
  model.isBuilding.set(true);
  EXPECT_TRUE(toolbar->activityLabel()->isVisible());
  EXPECT_EQ(boardX(), before);
  model.buildPhase.set(BuildReport::Phase::pack);
  EXPECT_EQ(boardX(), before);
  model.isBuilding.set(false);
  model.buildPhase.set(std::nullopt);
  EXPECT_EQ(boardX(), before);
}

// A sentence of megabytes (a name from outside quoted whole) reaches its
// labels cut short: a label that wraps its words would take seconds to lay
// it out at every resize.
TEST_F(BuildViews, ALongRefusalReachesItsLabelsCutShort) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* panel = window->workspace()->findChild<BuildPanel*>();
  ASSERT_TRUE(panel);
  // About a million letters between two quotation marks. The quotes and the full stop make it
  // possible to tell below which end of the sentence was cut off.
  const std::string refusal = "No testbench \u201c" + std::string(std::size_t(1) << 20, 'c') + "\u201d.";
  // The three arguments are the recorded run, the refusal and its fix. Without a run, the refusal
  // is all there is to show.
  model.setBuildOutcome(std::nullopt, refusal, std::nullopt);
  auto* status = window->buildToolbar()->statusButton();
  ASSERT_TRUE(waitFor([&] { return status->isVisibleTo(window) && status->text().startsWith("No testbench"); }));
  // The limit counts bytes and size() counts UTF-16 units. The opening quote takes three bytes but
  // one unit, so the text can't have more units than bytes, and the one added is for the ellipsis.
  EXPECT_LE(status->toolTip().size(), qsizetype(shownSentenceBytes) + 1);
  panel->problems()->rebuild();
  auto* message = panel->problems()->findChild<QLabel*>("runError");
  ASSERT_TRUE(message);
  // Two more than the tooltip is allowed, because this label has something of its own before the
  // sentence. That is also why the next check uses contains and not startsWith.
  EXPECT_LE(message->text().size(), qsizetype(shownSentenceBytes) + 3);
  EXPECT_TRUE(message->text().contains("No testbench \u201cccc"));
  // The cut falls among the letters, so the closing quote and the full stop are gone and the
  // ellipsis stands right after a c.
  EXPECT_TRUE(message->text().endsWith("c\u2026"));
}

// A build refused for the analyzer's settings says why in the toolbar and
// in Problems, lists what typing found below it, and goes once the
// analyzer's settings change.
TEST_F(BuildViews, ARefusedBuildSaysWhyAndItsRefusalGoesWithTheAnalyzersSettings) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* panel = window->workspace()->findChild<BuildPanel*>();
  ASSERT_TRUE(panel);
  // A successful run is put in first. It shows at the end that a refusal which has gone doesn't
  // bring the older success back as the outcome.
  model.lastRun.set(test::sampleBuild());
  const std::string refusal =
      "The logic analyzer can't be built in: The design already uses uart_rx, uart_tx, which the analyzer needs for its UART.";
  // The fix names the instrument to open, and the button checked below takes its words from it.
  model.setBuildOutcome(std::nullopt, refusal, ProblemFix{ProblemFix::Instrument{ProblemFix::Instrument::Kind::logicAnalyzer}});
  model.lintDiagnostics.set({{BuildDiagnostic::Severity::error, "syntax error, unexpected ';'", "src/blinky.v", 4, {},
                              "verilator", BuildDiagnostic::Code::syntaxError}});

  auto* status = window->buildToolbar()->statusButton();
  ASSERT_TRUE(waitFor([&] { return status->isVisibleTo(window) && status->text().startsWith("The logic analyzer"); }))
      << status->text().toStdString();
  EXPECT_EQ(status->toolTip().toStdString(), refusal);
  // A disabled button would ignore the click, and the check of the tab after it would then fail
  // for a reason that is harder to see.
  ASSERT_TRUE(status->isEnabled());
  QTest::mouseClick(status, Qt::LeftButton);
  EXPECT_EQ(model.bottomTab.get(), Tab::problems);
  panel->problems()->rebuild();
  auto* message = panel->problems()->findChild<QLabel*>("runError");
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->text().endsWith(QString::fromStdString(refusal)));
  // The successful run gets no section of its own here. Rows found while typing are named with a t
  // and their position, those of a run with a b.
  EXPECT_EQ(labelTexts(panel->problems(), "sectionHeader"), std::vector<QString>{"While Typing"});
  EXPECT_TRUE(panel->problems()->findChild<QWidget*>("problemRow_t0")) << "the live syntax error is listed too";
  auto* fix = panel->problems()->findChild<QPushButton*>("fix");
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->text(), "Show the Logic Analyzer");

  // Switched off, the analyzer refuses nothing any more.
  std::optional<std::optional<std::string>> saved;
  model.logicAnalyzer().saveLogicAnalyzerSettings(LogicAnalyzerSettings{}, [&](auto failure) { saved = failure; });
  ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
  EXPECT_EQ(*saved, std::nullopt);
  // The refusal has to be gone by the time the save has answered, so there is no wait here.
  EXPECT_EQ(model.buildError.get(), std::nullopt);
  panel->problems()->rebuild();
  EXPECT_FALSE(panel->problems()->findChild<QLabel*>("runError"));
  // The row from typing has nothing to do with the analyzer, so it outlives the refusal.
  EXPECT_TRUE(panel->problems()->findChild<QWidget*>("problemRow_t0"));
  // The refused build recorded no run: the success before it is no outcome of it.
  EXPECT_TRUE(waitFor([&] { return !status->isVisibleTo(window); })) << status->text().toStdString();
}

// A programming run is shown as one: its status, its section and its report.
TEST_F(BuildViews, AFailedProgrammingIsShownAsAProgrammingNotAsTheBuild) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* panel = window->workspace()->findChild<BuildPanel*>();
  ASSERT_TRUE(panel);
  // A good build is there first, so the status, the section and the report all have something else
  // they could wrongly show.
  model.lastRun.set(test::sampleBuild());
  BuildRun programming;
  programming.id = Uuid::random();
  BuildReport report;
  report.phase = BuildReport::Phase::program;
  report.status = BuildReport::Status::failed;
  report.diagnostics = {{BuildDiagnostic::Severity::error, "unable to open ftdi device: -3 (device not found)",
                         std::nullopt, {}, {}, "openFPGALoader", BuildDiagnostic::Code::programmerNotFound}};
  // Programming is recorded as a run like a build, with a single report in the program phase. That
  // phase is what tells the two apart.
  programming.reports = {report};
  model.setProgrammingOutcome(programming, std::nullopt, std::nullopt);
  model.lintDiagnostics.set({{BuildDiagnostic::Severity::warning, "unused", "src/blinky.v", 4, {}, "verilator"}});

  auto* status = window->buildToolbar()->statusButton();
  ASSERT_TRUE(waitFor([&] { return status->text() == "Programming Failed"; })) << status->text().toStdString();
  model.problems().showTab(Tab::problems);
  panel->problems()->rebuild();
  // The run's section comes before the one from typing.
  EXPECT_EQ(labelTexts(panel->problems(), "sectionHeader"), (std::vector<QString>{"Last Programming", "While Typing"}));
  auto* failure = panel->problems()->findChild<QWidget*>("problemRow_b0");
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->findChild<QPushButton*>("fixWithClaude")) << "no agent plugs the board in";
  // This row does offer the agent, which shows that the button is missing above because of the
  // kind of failure and not because the agent isn't available.
  EXPECT_TRUE(panel->problems()->findChild<QWidget*>("problemRow_t0")->findChild<QPushButton*>("fixWithClaude"));
  EXPECT_FALSE(panel->problems()->findChild<QWidget*>("problemRow_b1")) << "one failure, one row";
  auto* reportView = panel->findChild<BuildReportView*>();
  ASSERT_TRUE(reportView);
  reportView->rebuild();
  const auto titles = labelTexts(reportView, "reportTitle");
  // The size is checked with an ASSERT because the next line reads the first title and would run
  // past the end of an empty list.
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_TRUE(titles[0].startsWith("Programming of")) << titles[0].toStdString();
  EXPECT_EQ(labelTexts(reportView, "phaseTitle"), std::vector<QString>{"Programming"});
}

// The request is put straight into the model, so the question can be asked without a programmer or
// a finished build.
TEST_F(BuildViews, TheFlashConfirmationAnswersNoOnEveryDismissal) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  model.programming().flashRequest.set(FlashRequest{});
  auto* toolbar = window->buildToolbar();
  ASSERT_TRUE(waitFor([&] { return toolbar->flashConfirmation() != nullptr; }));
  EXPECT_EQ(toolbar->flashConfirmation()->text(), "Write the Design to the Flash?");
  toolbar->flashConfirmation()->reject();  // Escape or closing the dialog
  // The request is cleared whatever the answer is, so its absence alone doesn't prove a no. The
  // two checks after it do: nothing is being programmed, and no confirmation is left behind.
  EXPECT_TRUE(waitFor([&] { return !model.programming().flashRequest.get(); }));
  EXPECT_FALSE(model.isProgramming.get());
  EXPECT_FALSE(model.programming().flashConfirmed);
}

TEST_F(BuildViews, ThePasswordSheetAnswersWhatIsTypedOrNothing) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* sheet = window->workspace()->passwordSheet();
  // Collects one entry for every callback, with an empty one for a dismissed sheet. Its size shows
  // whether a question was answered once, twice or not at all.
  std::vector<std::optional<NetworkPasswordAnswer>> answers;
  // Returns once the sheet is up. A caller has to assert the result before it uses current(),
  // which is null while no question is open.
  const auto ask = [&](NetworkPasswordRequest request) {
    model.askPassword(std::move(request), [&](auto answer) { answers.push_back(answer); });
    return waitFor([&] { return sheet->current() != nullptr; });
  };
  ASSERT_TRUE(ask(NetworkPasswordRequest{.board = "lab", .host = "10.0.0.9", .wasRefused = true}));
  EXPECT_EQ(sheet->current()->windowTitle(), "Upload password for lab");
  // The wording is worked out from the request alone, so it can be checked without looking for a
  // label. The request stays in the model until it is answered.
  EXPECT_EQ(NetworkPasswordSheet::message(*model.passwordRequest.get()),
            "The board refused the password. Enter the upload_password from its ESPHome secrets.");
  EXPECT_EQ(sheet->submitButton()->text(), "Upload");
  // An empty field is never sent: the button stays off and Return does nothing.
  EXPECT_FALSE(sheet->submitButton()->isEnabled());
  QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
  // A wait for a condition can't show that something doesn't happen, so an unwanted answer is
  // simply given some time to arrive.
  QTest::qWait(20);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(sheet->current());
  QTest::keyClicks(sheet->passwordField(), "s3cret");
  EXPECT_TRUE(sheet->submitButton()->isEnabled());
  // On the box itself: the row spans the sheet, so its middle is empty space.
  QTest::mouseClick(sheet->rememberBox(), Qt::LeftButton, {}, QPoint(6, sheet->rememberBox()->height() / 2));
  QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
  EXPECT_EQ(answers.back(), (NetworkPasswordAnswer{.password = "s3cret", .remember = false}));
  EXPECT_FALSE(model.passwordRequest.get());

  // The second question is of the other kind, so the title, the button and the message all differ.
  // What was typed and unchecked for the first one must not carry over.
  ASSERT_TRUE(ask(NetworkPasswordRequest{.board = "bench", .host = "h", .isAdapterToken = true}));
  EXPECT_EQ(sheet->current()->windowTitle(), "Token for bench");
  EXPECT_EQ(sheet->submitButton()->text(), "Program");
  EXPECT_TRUE(sheet->passwordField()->text().isEmpty()) << "every question starts empty";
  EXPECT_TRUE(sheet->rememberBox()->isChecked());
  EXPECT_EQ(NetworkPasswordSheet::message(*model.passwordRequest.get()),
            "The Wi-Fi JTAG adapter (h) opens its JTAG ports only with its token: the ADAPTER_TOKEN from its secrets.h. "
            "It travels unencrypted over plain HTTP: use it only on a network you trust.");
  // Changed in a copy and passed to message alone. The open sheet and the model's request stay as
  // they are.
  auto moved = *model.passwordRequest.get();
  moved.pairedDevice = "bench.local:80";
  EXPECT_TRUE(NetworkPasswordSheet::message(moved).contains(
      "The kept one was given to bench.local:80; this adapter answers from another address, so enter it only if it's "
      "yours."));
  sheet->current()->reject();  // Escape or closing the sheet
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers.back(), std::nullopt);

  // A question withdrawn by the model (its run stopped) closes the sheet
  // without a second answer.
  ASSERT_TRUE(ask(NetworkPasswordRequest{.board = "lab"}));
  // This already hands the third answer to the callback. The sheet then closes because of it, and
  // its closing must not be taken for a dismissal, which would make four.
  model.answerPassword(std::nullopt);
  EXPECT_TRUE(waitFor([&] { return sheet->current() == nullptr; }));
  QTest::qWait(50);
  EXPECT_EQ(answers.size(), 3u);
}

TEST_F(BuildViews, TheReportShowsTheSweepTheChangesAndTheUsageOfItsOwnRun) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* report = window->workspace()->findChild<BuildPanel*>()->report();
  // One run is used for both the report and the comparison. The changes are shown for a comparison
  // whose later run has the id of the run on display, and a second sample would have another id.
  const BuildRun run = test::sampleBuild();
  model.lastRun.set(run);
  model.lastComparison.set(test::sampleComparison(run));
  model.problems().showTab(Tab::report);
  ASSERT_TRUE(waitFor([&] { return report->findChild<QWidget*>("changesSection") != nullptr; }));
  // Both dates of the report in one format, the user's locale's.
  EXPECT_EQ(labelTexts(report, "reportTitle"),
            std::vector<QString>{"Build of " + QString::fromStdString(localDateTimeText(run.started))});
  // The comparison is made a second time here. Its earlier run has a new id but again starts two
  // hours before this one, so the text of the date is the same.
  EXPECT_EQ(labelTexts(report, "changesDate"),
            std::vector<QString>{"Compared with the build of " +
                                 QString::fromStdString(localDateTimeText(test::sampleComparison(run).earlier.started))});
  // Seed 2 reported no clocks and is listed all the same.
  EXPECT_EQ(labelTexts(report, "seedLabel"), (std::vector<QString>{"Default seed", "Seed 1", "Seed 2"}));
  const auto names = labelTexts(report, "changeName");
  // The two names have figures that differ between the samples: 190 and 212 logic cells in all, 38
  // and 60 LUTs in u_uart.
  EXPECT_NE(std::ranges::find(names, "ICESTORM_LC"), names.end());
  EXPECT_NE(std::ranges::find(names, "u_uart"), names.end());
  EXPECT_FALSE(labelTexts(report, "changeProblem").empty());  // the resolved warning
  auto* usage = report->findChild<InstanceUsageView*>();
  ASSERT_TRUE(usage);
  // One row for the top, one for u_div and one for u_uart.
  EXPECT_EQ(usage->table()->model()->rowCount(), 3);
  EXPECT_EQ(usage->kinds()->count(), 2);  // LUTs and flip-flops

  // A click on a row shows its instance in the navigator's Hierarchy tab.
  auto& preferences = Preferences::shared();
  const QString modeKey = QString::fromUtf8(NavigatorModes::settingsKey.data());
  // The navigator's tab is a stored preference. It is set to the files so that the click has a tab
  // to switch, and removed again below so that later tests start without it.
  preferences.set(modeKey, std::string("files"));
  auto* navigator = window->workspace()->findChild<Navigator*>();
  ASSERT_TRUE(navigator);
  ASSERT_TRUE(waitFor([&] { return !navigator->hierarchyView(); })) << "the Files tab is shown";
  // The hierarchy is read in the background, and the click needs its root to find the instance it
  // should select.
  ASSERT_TRUE(waitFor([&] { return model.hierarchy.get() && model.hierarchy->value().root; }));
  const QRect top = usage->table()->visualRect(usage->table()->model()->index(0, 0));
  // visualRect gives a place within the viewport, so the click goes to the viewport and not to the
  // table around it, where the header would shift it. The first row is the instance with the empty
  // path, hence the root expected below.
  QTest::mouseClick(usage->table()->viewport(), Qt::LeftButton, {}, top.center());
  // The mode changes with the click itself, while the view that belongs to it may come later and
  // is waited for.
  EXPECT_EQ(navigator->shownMode(), NavigatorMode::hierarchy);
  ASSERT_TRUE(waitFor([&] { return navigator->hierarchyView() != nullptr; }));
  EXPECT_EQ(navigator->hierarchyView()->selectedRow(), model.hierarchy->value().root->id);
  ASSERT_TRUE(model.document.get());
  EXPECT_EQ(model.document->value().url.filename(), "blinky.v");
  preferences.remove(modeKey);

  // Keeping the packed seed writes it into the project; the line then says so.
  auto* keep = report->findChild<QPushButton*>("keepSeed");
  ASSERT_TRUE(keep);
  EXPECT_EQ(keep->text(), "Use Seed 1 for Builds");
  QTest::mouseClick(keep, Qt::LeftButton);
  // The button and the line that takes its place have the same object name. labelTexts finds
  // labels alone, so it gives nothing until the button has been replaced.
  ASSERT_TRUE(waitFor([&] { return labelTexts(report, "keepSeed") == std::vector<QString>{"Builds use seed 1."}; }));
  EXPECT_EQ(model.project.get()->project.flow.nextpnr.seed, 1);

  // A comparison that belongs to another run is not shown.
  BuildComparison other = test::sampleComparison(run);
  // Everything but the id stays the same, so the id alone has to decide that the comparison
  // doesn't belong here.
  other.later.id = Uuid::random();
  model.lastComparison.set(other);
  EXPECT_TRUE(waitFor([&] { return report->findChild<QWidget*>("changesSection") == nullptr; }));
  // The sweep is part of the run itself, so it stays. This also shows that the section above is
  // gone by itself and not with the whole report.
  EXPECT_TRUE(report->findChild<QWidget*>("seedSweepSection"));
}

// After a build that was cancelled, the report stays the last good build's,
// whose files build/ still holds, and says what became of the newer one,
// which is a click away.
TEST_F(BuildViews, TheReportKeepsTheLastGoodBuildAndMarksTheCancelledOne) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* report = window->workspace()->findChild<BuildPanel*>()->report();
  BuildRun good = test::sampleBuild();
  good.sweep.reset();
  // reports[2] is the pack report, the last phase of the sample.
  good.reports[2].artifacts = {{BuildReport::Artifact::Kind::bitstream, "build/blinky.bin"}};
  const auto root = model.rootURL;
  fs::create_directories(root / "build");
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // before the outcome that names it is set.
  std::ofstream(root / "build/blinky.bin") << "bits";
  model.setBuildOutcome(good, std::nullopt, std::nullopt);
  BuildRun cancelled;
  cancelled.id = Uuid::random();
  // The titles tell the two builds apart by their time alone, so the times have to differ in what
  // the text shows. Five minutes are enough for that.
  cancelled.started = good.started + std::chrono::minutes(5);
  cancelled.reports = {BuildReport{.phase = BuildReport::Phase::synthesis, .status = BuildReport::Status::cancelled}};
  // The order of the two calls makes the case: the good build has to be known as the last success
  // before the cancelled one arrives.
  model.setBuildOutcome(cancelled, std::nullopt, std::nullopt);
  model.problems().showTab(Tab::report);
  const auto title = [&](const BuildRun& run) {
    return std::vector<QString>{"Build of " + QString::fromStdString(localDateTimeText(run.started))};
  };
  ASSERT_TRUE(waitFor([&] { return labelTexts(report, "reportTitle") == title(good); }));
  EXPECT_EQ(labelTexts(report, "laterBuildText"),
            std::vector<QString>{"Synthesis was cancelled in the later build of " +
                                 QString::fromStdString(localDateTimeText(cancelled.started)) +
                                 ", so build/ keeps the files of this one, the last that succeeded: Program loads its "
                                 "bitstream."});
  // The figures come from the place and route report. The cancelled run has nothing but a
  // synthesis report, so they can't be its own.
  EXPECT_FALSE(labelTexts(report, "resourceCounts").empty()) << "the good build's figures";
  EXPECT_TRUE(report->findChild<QPushButton*>("showBitstream"));
  auto* other = report->findChild<QPushButton*>("otherBuild");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->text(), "Show the Cancelled Build");

  QTest::mouseClick(other, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return labelTexts(report, "reportTitle") == title(cancelled); }));
  // The same label now speaks from the other side: the cancelled build is on display and the
  // earlier one is named.
  EXPECT_EQ(labelTexts(report, "laterBuildText"),
            std::vector<QString>{"build/ still holds the files of the earlier build of " +
                                 QString::fromStdString(localDateTimeText(good.started)) +
                                 ", the last that succeeded: Program loads its bitstream."});
  EXPECT_FALSE(report->findChild<QPushButton*>("showBitstream")) << "the file isn't the cancelled build's";
  // The button is looked up again, because the report was built anew for the other run and the
  // pointer from before may no longer be valid.
  QTest::mouseClick(report->findChild<QPushButton*>("otherBuild"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return labelTexts(report, "reportTitle") == title(good); }));

  // A build that succeeds is shown alone.
  BuildRun next = good;
  next.id = Uuid::random();
  next.started = cancelled.started + std::chrono::minutes(5);
  model.setBuildOutcome(next, std::nullopt, std::nullopt);
  ASSERT_TRUE(waitFor([&] { return labelTexts(report, "reportTitle") == title(next); }));
  EXPECT_FALSE(report->findChild<QWidget*>("laterBuildNotice"));
}

TEST_F(BuildViews, TheSeedSweepSheetOpensAtEightAndStartsOnlyWhatCanRun) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  QAction* sweep = window->projectMenu()->action(Item::seedSweep);
  // Triggering a disabled action does nothing, so the test waits until the project allows a sweep.
  ASSERT_TRUE(waitFor([&] { return sweep->isEnabled(); }));
  sweep->trigger();
  ASSERT_TRUE(model.isSeedSweepPresented.get());
  auto* sheet = window->workspace()->seedSweepSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->count(), 8);
  EXPECT_TRUE(sheet->countButton(8)->isChecked());
  EXPECT_TRUE(sheet->startButton()->isEnabled());
  QTest::mouseClick(sheet->countButton(16), Qt::LeftButton);
  EXPECT_EQ(sheet->count(), 16);
  // The number is asked of the model and not written here, so the test doesn't decide how many
  // runs fit at a time. It checks that the label follows the count of 16.
  EXPECT_TRUE(sheet->parallelLabel()->text().startsWith(QString::number(model.builds().sweepParallelism(16)) + " at a time"));
  EXPECT_TRUE(sheet->parallelLabel()->text().contains("(the default seed)"));
  test::saveForReview(sheet, "seed-sweep-sheet");
  sheet->reject();  // Escape: nothing starts
  // The flag has to be false again before the sheet is opened a second time, or setting it to true
  // below would be no new request.
  EXPECT_TRUE(waitFor([&] { return !model.isSeedSweepPresented.get(); }));
  EXPECT_FALSE(model.isBuilding.get());

  // Opened again, it starts at 8 once more.
  model.isSeedSweepPresented.set(true);
  // The sheet is asked for anew instead of through the old pointer. The 16 chosen before it was
  // dismissed must not be kept.
  ASSERT_TRUE(window->workspace()->seedSweepSheet());
  EXPECT_EQ(window->workspace()->seedSweepSheet()->count(), 8);
  window->workspace()->seedSweepSheet()->reject();
}

TEST_F(BuildViews, TheSimulationReportListsItsChecksAndOpensTheirLines) {
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* report = window->workspace()->findChild<BuildPanel*>()->report();
  // With a build and a simulation both there, the report has two to choose from. The last activity
  // decides which one is in front.
  model.lastRun.set(test::sampleBuild());
  model.lastSimulation.set(test::sampleSimulation());
  model.lastActivity.set(WorkspaceModel::Activity::simulation);
  model.problems().showTab(Tab::report);
  SimulationReportView* simulation = nullptr;
  // The assignment inside the condition keeps the view that ended the wait, so it needn't be
  // looked up again.
  ASSERT_TRUE(waitFor([&] { return (simulation = report->findChild<SimulationReportView*>()) != nullptr; }));
  EXPECT_EQ(labelTexts(simulation, "simulationVerdict"), std::vector<QString>{"Simulation Failed"});
  // The sample ends at 2500 steps of 1 ns, which is 2.5 µs.
  EXPECT_EQ(labelTexts(simulation, "simulatedTime"), std::vector<QString>{"\u00B7 simulated 2.5 \u00B5s"});
  EXPECT_TRUE(labelTexts(simulation, "failureCause").empty()) << "its failed checks say why";
  const auto output = labelTexts(simulation, "simulationOutput");
  ASSERT_EQ(output.size(), 1u);
  // The sample has 45 lines, 50 apart, so the line with t=250 is the sixth. The first five are
  // left out behind the ellipsis and the last 40 are shown.
  EXPECT_TRUE(output.front().startsWith("\u2026\nt=250 ")) << output.front().toStdString();
  // Of the three messages, the overflow has no file and no line and so gets no location. The
  // others show the file's name without its folder.
  EXPECT_EQ(labelTexts(simulation, "messageLocation"), (std::vector<QString>{"blinky_tb.v:31", "blinky_tb.v:18"}));
  // The button exists but is hidden, as the sample names no waveform.
  EXPECT_FALSE(simulation->findChild<QPushButton*>("openWaveform")->isVisibleTo(simulation));
  EXPECT_TRUE(simulation->simulateAgainButton()->isEnabled());
  // A build in progress blocks a new simulation as well. The button follows the flag without a
  // wait and without the view being replaced.
  model.isBuilding.set(true);
  EXPECT_FALSE(simulation->simulateAgainButton()->isEnabled());
  model.isBuilding.set(false);

  auto* failed = simulation->findChild<QWidget*>("failedChecks");
  ASSERT_TRUE(failed);
  auto* first = failed->findChild<QWidget*>("messageRow");
  QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
  ASSERT_TRUE(model.document.get());
  EXPECT_EQ(model.document.get()->url.filename(), "blinky_tb.v");
  EXPECT_EQ(model.revealedLine.get(), 31);

  // The build's report is still there, a click away, and back.
  auto* buildChoice = report->findChild<QToolButton*>("reportChoice_build");
  ASSERT_TRUE(buildChoice);
  EXPECT_TRUE(report->findChild<QToolButton*>("reportChoice_simulation")->isChecked());
  QTest::mouseClick(buildChoice, Qt::LeftButton);
  EXPECT_EQ(report->shownReport(), WorkspaceModel::Activity::build);
  // The choice changes with the click, and the old view goes a little later. From here on the
  // pointer to it must not be used.
  ASSERT_TRUE(waitFor([&] { return !report->findChild<SimulationReportView*>(); }));
  EXPECT_FALSE(report->findChildren<QLabel*>("phaseTitle").isEmpty()) << "the build's phases";
  QTest::mouseClick(report->findChild<QToolButton*>("reportChoice_simulation"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return report->findChild<SimulationReportView*>() != nullptr; }));
  // A run that only its program's ending failed says so under its verdict.
  auto ended = test::sampleSimulation();
  // Without failed checks the verdict needs another reason, so the cause that had to be empty
  // above is now expected.
  ended.outcome->failures.clear();
  ended.diagnostics.push_back({BuildDiagnostic::Severity::error, "vvp ended with exit status 66.", ended.testbench,
                               std::nullopt, std::nullopt, "vvp", BuildDiagnostic::Code::toolFailed});
  model.lastSimulation.set(ended);
  ASSERT_TRUE(waitFor([&] {
    // Looked up on every turn of the wait, since a changed simulation may replace the view while
    // the test is waiting.
    auto* shown = report->findChild<SimulationReportView*>();
    return shown && labelTexts(shown, "failureCause") == std::vector<QString>{"vvp ended with exit status 66."};
  }));

  // A new run's report comes to the front.
  model.lastRun.set(test::sampleBuild(300));
  // The new run alone could leave the simulation in front. The activity says which of the two is
  // the newer.
  model.lastActivity.set(WorkspaceModel::Activity::build);
  ASSERT_TRUE(waitFor([&] {
    return report->shownReport() == WorkspaceModel::Activity::build && !report->findChild<SimulationReportView*>();
  }));
}

// A suite of its own, so that the tests which run real tools can be picked or left out by name.
// Each one starts by naming the programs it needs.
class BuildViewsRealTools : public BuildViews {};

TEST_F(BuildViewsRealTools, BuildFromTheToolbarShowsPhasesOutcomeAndReport) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* toolbar = window->buildToolbar();
  std::vector<std::string> words;
  // Called for changes of two values, so the same text can come twice in a row and is noted once.
  // While there is no activity there is no text, and nothing is noted.
  const auto record = [&] {
    if (auto text = BuildPresentation::activityText(model); text && (words.empty() || words.back() != *text))
      words.push_back(*text);
  };
  auto phases = model.buildPhase.observe(record);
  // The phase alone isn't enough: the text for preparing is expected while the build runs and has
  // no phase yet, which shows when this flag changes.
  auto building = model.isBuilding.observe(record);
  QTest::mouseClick(toolbar->buildButton(), Qt::LeftButton);
  EXPECT_TRUE(toolbar->buildButton()->text().contains("Cancel Build"));
  // The build counts as running before the click returns, as the changed button shows. Otherwise
  // this wait would be over at once and the checks would see no result.
  ASSERT_TRUE(waitFor([&] { return !model.isBuilding.get(); }, std::chrono::seconds(120)));
  EXPECT_EQ(words, (std::vector<std::string>{"Preparing…", "Synthesis", "Place and Route", "Bitstream"}));
  ASSERT_TRUE(toolbar->statusButton()->isVisibleTo(toolbar));
  EXPECT_EQ(toolbar->statusButton()->text(), "Build Succeeded");

  // A successful build leads to its report, while the failed and refused runs in the other tests
  // lead to the problems.
  QTest::mouseClick(toolbar->statusButton(), Qt::LeftButton);
  EXPECT_TRUE(model.isConsoleVisible.get());
  EXPECT_EQ(model.bottomTab.get(), Tab::report);
  auto* panel = window->workspace()->findChild<BuildPanel*>();
  auto* report = panel->report();
  QTest::qWait(50);
  // The utilisation rows are nextpnr's own counts.
  const auto place = model.lastRun.get()->reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(place && place->utilization);
  std::vector<QString> expected;
  // The expected rows are made from the run's figures by the presentation code. The check is
  // therefore that the view shows all of them in the same order, not how a count is worded.
  for (const auto& row : BuildPresentation::utilizationRows(*place->utilization))
    expected.push_back(QString::fromStdString(row.counts));
  // Two empty lists would be equal too, so the comparison below would prove nothing without this.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(labelTexts(report, "resourceCounts"), expected);
  EXPECT_FALSE(labelTexts(report, "clockName").empty());
  ASSERT_TRUE(report->findChild<QPushButton*>("showBitstream"));
  auto* netlist = report->findChild<QPushButton*>("showNetlist");
  ASSERT_TRUE(netlist);
  panel->resize(900, 420);
  test::saveForReview(panel, "build-report");
  QTest::mouseClick(netlist, Qt::LeftButton);
  EXPECT_EQ(model.selection.get(), model.builds().lastNetlistURL());
}

TEST_F(BuildViewsRealTools, KeepRunningMakesTheAgentsBuildTheWindowsSoItOutlivesTheAgent) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  auto* window = openExample();
  auto& model = window->workspace()->model();
  auto* toolbar = window->buildToolbar();
  EXPECT_FALSE(toolbar->keepRunningButton()->isVisibleTo(toolbar));
  std::optional<BuildRun> answered;
  model.builds().buildForAgent(std::nullopt, [&](std::optional<BuildRun> run, auto) { answered = run; });
  // The claim marks a build as the agent's. It exists as soon as the call returns, so the label
  // and the button can be checked without a wait.
  ASSERT_TRUE(model.builds().agentClaim());
  EXPECT_TRUE(toolbar->agentBuildLabel()->isVisibleTo(toolbar));
  ASSERT_TRUE(toolbar->keepRunningButton()->isVisibleTo(toolbar));
  test::saveForReview(toolbar, "build-toolbar-agent-build");

  // The handle is copied before the click, because the model may give up its claim when the window
  // takes the build over. The copy stands for what the agent still holds.
  const TaskHandle claim = *model.builds().agentClaim();
  QTest::mouseClick(toolbar->keepRunningButton(), Qt::LeftButton);
  EXPECT_FALSE(toolbar->keepRunningButton()->isVisibleTo(toolbar));
  EXPECT_FALSE(toolbar->agentBuildLabel()->isVisibleTo(toolbar));
  // Before the click this would have been the agent's way to stop the build. Now it must have no
  // effect, or the status below would not be a success.
  claim.cancel();  // the agent's connection is gone
  ASSERT_TRUE(waitFor([&] { return !model.isBuilding.get(); }, std::chrono::seconds(120)));
  // The agent's callback is still answered with the finished run, although the build no longer
  // belongs to it.
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status(), BuildReport::Status::succeeded) << model.console.buffer().plainText();
  EXPECT_EQ(toolbar->statusButton()->text(), "Build Succeeded");
}

TEST_F(BuildViewsRealTools, AMissingPinIsExplainedAndItsFixOpensTheConstraints) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  auto* window = openExample();
  auto& model = window->workspace()->model();
  const fs::path pcf = model.rootURL / "constraints/icestick.pcf";
  // Asks for a pin that the chip doesn't have, so the run fails because of the constraints and not
  // because of the source. The file is closed at the end of the statement, before the build reads
  // it.
  std::ofstream(pcf, std::ios::app) << "set_io led[0] Z99\n";
  QTest::mouseClick(window->buildToolbar()->buildButton(), Qt::LeftButton);
  // A new window has no last run, so the second half makes sure that this build has been recorded
  // and not merely stopped.
  ASSERT_TRUE(waitFor([&] { return !model.isBuilding.get() && model.lastRun.get(); }, std::chrono::seconds(120)));
  EXPECT_EQ(window->buildToolbar()->statusButton()->text(), "Build Failed");
  // The failed build brings the problems to the front by itself; the test hasn't chosen a tab.
  EXPECT_EQ(model.bottomTab.get(), Tab::problems);
  auto* problems = window->workspace()->findChild<ProblemsView*>();
  ASSERT_TRUE(waitFor([&] { return !labelTexts(problems, "headline").empty(); }));
  const auto headlines = labelTexts(problems, "headline");
  EXPECT_TRUE(headlines.front().contains("Z99")) << headlines.front().toStdString();
  problems->resize(900, 420);
  test::saveForReview(problems, "build-problems");
  QPushButton* open = nullptr;
  // Several problems can each have a button of this name, so the right one is found by its text.
  // What follows the file's name is left open.
  for (auto* button : problems->findChildren<QPushButton*>("fix"))
    if (button->text().startsWith("Open icestick.pcf")) open = button;
  ASSERT_TRUE(open);
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_TRUE(model.document.get());
  EXPECT_EQ(model.document.get()->url.filename(), "icestick.pcf");
  // The constraints are the user's own file, so the fix has to open them for editing.
  EXPECT_FALSE(model.document.get()->readOnly);
}

TEST_F(BuildViewsRealTools, CtrlPeriodCancelsDuringPlaceAndRoute) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  auto* window = openExample();
  auto& model = window->workspace()->model();
  // Build is enabled once the project has loaded.
  auto* build = window->projectMenu()->action(Item::build);
  ASSERT_TRUE(waitFor([&] { return build->isEnabled(); }));
  build->trigger();
  ASSERT_TRUE(waitFor([&] { return model.isBuilding.get(); }));
  // The cancel has to come while nextpnr is at work, since toolRunsIn looks for that program. The
  // wait is long because synthesis has to finish first.
  ASSERT_TRUE(waitFor([&] { return model.buildPhase.get() == BuildReport::Phase::placeAndRoute; }, std::chrono::seconds(120)));
  // Qt passes a shortcut on in the active window, so the window is activated before the key is
  // sent.
  window->activateWindow();
  QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !model.isBuilding.get(); }, std::chrono::seconds(30)));
  EXPECT_EQ(window->buildToolbar()->statusButton()->text(), "Build Cancelled");
  // The process may need a moment to end after the model has stopped counting the build as
  // running, so this is waited for and not checked once.
  EXPECT_TRUE(waitFor([&] { return !toolRunsIn(model.rootURL); }));
}


TEST_F(BuildViewsRealTools, ATimingFailureNamesTheAchievedFrequency) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  auto* window = openExample();
  auto& model = window->workspace()->model();
  const fs::path file = model.rootURL / "blinky.quarnel";
  std::string text = readFile(file).value();
  // A length of 0 replaces nothing, so this inserts the setting before the key that is found, and
  // its trailing comma keeps the JSON valid. The key has to be in the file: without it find gives
  // npos, and replace throws.
  text.replace(text.find(R"("timingAllowFail")"), 0, R"("freqMHz" : 400, )");
  std::ofstream(file) << text;
  model.reloadProject();
  // The build takes its settings from the loaded project. Started before the new frequency has
  // arrived there, it would run without the requirement this test is about.
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.project.get()->project.flow.nextpnr.freqMHz; }));
  QTest::mouseClick(window->buildToolbar()->buildButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !model.isBuilding.get() && model.lastRun.get(); }, std::chrono::seconds(120)));
  model.problems().showTab(Tab::problems);
  auto* problems = window->workspace()->findChild<ProblemsView*>();
  ASSERT_TRUE(waitFor([&] { return !labelTexts(problems, "headline").empty(); }));
  const auto headlines = labelTexts(problems, "headline");
  // The other headlines may come before it, so the one about the clock is searched for by its
  // first words.
  const auto timing = std::ranges::find_if(headlines, [](const QString& h) { return h.startsWith("Clock “"); });
  ASSERT_NE(timing, headlines.end()) << headlines.front().toStdString();
  // nextpnr's own achieved frequency, with one fraction digit, against the 400 MHz asked for.
  const auto place = model.lastRun.get()->reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(place && place->timing && !place->timing->clocks.empty());
  // The figure is taken from the run and written in the user's locale, since the result of place
  // and route isn't fixed by the test.
  EXPECT_TRUE(timing->contains(QString::fromStdString(localDecimal(place->timing->clocks.front().achievedMHz, 1))))
      << timing->toStdString();
  EXPECT_TRUE(timing->endsWith("400.0 MHz are required")) << timing->toStdString();
}

TEST_F(BuildViewsRealTools, AFailingTestbenchShowsSimulationFailedAndItsProblems) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  auto* window = openExample();
  auto& model = window->workspace()->model();
  const fs::path bench = model.rootURL / "sim/blinky_tb.v";
  std::string text = readFile(bench).value();
  // Changes the first expected value in the testbench from 3 to 9 and leaves the design alone, so
  // the simulation runs to its check and fails there. The 4 is the length of the literal that is
  // replaced.
  text.replace(text.find("5'd3"), 4, "5'd9");
  std::ofstream(bench) << text;
  auto* toolbar = window->buildToolbar();
  ASSERT_TRUE(toolbar->simulateButton()->isEnabled());
  QTest::mouseClick(toolbar->simulateButton(), Qt::LeftButton);
  // As with a build, the simulation must have ended and also have been recorded before its outcome
  // is read.
  ASSERT_TRUE(waitFor([&] { return !model.isSimulating.get() && model.lastSimulation.get(); }, std::chrono::seconds(60)));
  EXPECT_EQ(toolbar->statusButton()->text(), "Simulation Failed");
  EXPECT_EQ(model.bottomTab.get(), Tab::problems);
  // The failed check counts once, even though it also makes the whole run fail.
  EXPECT_EQ(BuildPresentation::status(model, model.problems()).errors, 1);
  QTest::mouseClick(toolbar->statusButton(), Qt::LeftButton);
  // The tab is already in front, and a click on a failed status has to leave it there instead of
  // going to the report.
  EXPECT_EQ(model.bottomTab.get(), Tab::problems);
}

}  // namespace
}  // namespace quarnel
