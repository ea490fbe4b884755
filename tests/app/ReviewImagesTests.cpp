// Pictures of the console, the navigator and the build panel in the light and the dark
// appearance, for a person to look at: written to $QUARNEL_REVIEW_IMAGES
// (default: a "review" folder in the temporary folder) as PNG files.
#include "BuildSamples.hpp"
#include "build/BuildPanel.hpp"
#include "build/BuildReportView.hpp"
#include "console/ConsoleView.hpp"
#include "editor/CodeEditorView.hpp"
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/FindBar.hpp"
#include "navigator/AddFilesSheet.hpp"
#include "navigator/HierarchyView.hpp"
#include "navigator/Navigator.hpp"
#include "navigator/NewFileSheet.hpp"
#include "project/NewProjectWindow.hpp"
#include "project/ProjectSetupView.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/Application.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/UserFolders.hpp"

#include "common/SoCFolder.hpp"
#include "common/TestSupport.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/ProblemsModel.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabBar>
#include <QTest>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Every save in the tests calls this, so the folder is made on first use; mkpath also succeeds
// when it already exists. A variable set to an empty text counts as unset, because qgetenv gives
// an empty array for both. The result of mkpath is not looked at: a folder that cannot be made
// shows up as a failed save() in the tests' EXPECT_TRUE.
QString reviewFolder() {
  const QByteArray chosen = qgetenv("QUARNEL_REVIEW_IMAGES");
  const QString folder = chosen.isEmpty() ? QDir::temp().filePath("quarnel-review") : QString::fromLocal8Bit(chosen);
  QDir().mkpath(folder);
  return folder;
}

// Lines as yosys, nextpnr and the workspace write them.
constexpr std::string_view consoleText =
    "\x1b[1m\xE2\x96\xB6 Synthesis\x1b[0m\n"
    "$ yosys -q -p 'synth_ice40 -top blinky -json build/blinky.json' src/blinky.v\n"
    "blinky.v:12: Warning: Identifier `\\b' is implicitly declared.\n"
    "Warning: Wire blinky.\\b is used but has no driver.\n"
    "Number of cells:                 72\n"
    "     SB_CARRY                       23\n"
    "\x1b[32mInfo:\x1b[0m Max frequency for clock 'clk$SB_IO_IN_$glb_clk': 185.22 MHz (PASS at 12.00 MHz)\n"
    "ERROR: Unable to place cell 'led_SB_LUT4_O', no BELs remaining to implement cell type 'SB_LUT4'\n"
    "\x1b[1;31m\xE2\x96\xA0 Place and Route failed\x1b[0m\n"
    "\x1b[2mdim note\x1b[0m \x1b[7minverse\x1b[0m \x1b[38;5;208m256-colour\x1b[0m \x1b[38;2;90;200;250mRGB\x1b[0m\n"
    "Progress: 100%\n";

// Loads a real project once and takes 2 × (1 + 3) = 8 pictures of it: the console and three
// navigator tabs per appearance, with names such as console-dark.png.
TEST(ReviewImages, ConsoleAndNavigatorInBothAppearances) {
  test::TempFolder folder;
  // The workspace opens this copy, so whatever it writes lands in the temporary folder and not in
  // the examples.
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder.path() / "ice40-blinky", fs::copy_options::recursive);
  auto model = WorkspaceModel::create(folder.path() / "ice40-blinky", QtMainExecutor::shared());
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  // qWait runs the event loop, which work handed to the main thread needs in order to arrive; a
  // plain sleep would hold it up. Both conditions count, the callback and a hierarchy, since the
  // navigator pictures need both. 500 turns of 10 ms bound the wait at about 5 seconds.
  for (int i = 0; i < 500 && !(loaded && model->hierarchy.get()); ++i) QTest::qWait(10);
  ConsoleModel console;
  console.append(consoleText);
  // The palette belongs to the whole process, so it is kept before the first appearance is set and
  // put back at the end; otherwise later tests would run in the dark one.
  const QPalette before = QApplication::palette();
  AppearanceSettings appearance(Preferences::shared(), true);
  for (auto mode : {AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    // Set before the widgets are made, so they are built under the appearance they are pictured
    // in.
    appearance.setMode(mode);
    ConsoleView view(console);
    view.resize(760, 260);
    view.show();
    // No qWait lies between show() and this grab, unlike for the navigator below, so the view is
    // brought up to date by a direct call.
    view.refresh();
    const QString name = mode == AppearanceSettings::Mode::dark ? "dark" : "light";
    EXPECT_TRUE(view.grab().save(reviewFolder() + "/console-" + name + ".png"));
    for (auto tab : {NavigatorMode::project, NavigatorMode::hierarchy, NavigatorMode::files}) {
      Navigator navigator(*model, Preferences::shared());
      navigator.choose(tab);
      navigator.resize(260, 420);
      navigator.show();
      QTest::qWait(20);
      // fromUtf8 gets only a pointer and reads up to the terminating null, so the tab's text has
      // to end in one. Giving arg() both values at once keeps a "%" in the first from being taken
      // as a place marker for the second.
      const QString file = QString("/navigator-%1-%2.png").arg(QString::fromUtf8(NavigatorModes::text(tab).data()), name);
      EXPECT_TRUE(navigator.grab().save(reviewFolder() + file));
    }
  }
  // The mode goes back first and the saved palette second, so that the saved palette has the last
  // word whatever setMode did to it.
  appearance.setMode(AppearanceSettings::Mode::system);
  QApplication::setPalette(before);
  model->close();
}

// The build panel's Problems and Report tabs after a build with a sweep
// and changes, and the Report after a failed simulation.
TEST(ReviewImages, BuildPanelInBothAppearances) {
  test::TempFolder folder;
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder.path() / "ice40-blinky", fs::copy_options::recursive);
  auto model = WorkspaceModel::create(folder.path() / "ice40-blinky", QtMainExecutor::shared());
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  // This test waits for the project instead of the hierarchy, as the panel is filled from the
  // sample results set below.
  for (int i = 0; i < 500 && !(loaded && model->project.get()); ++i) QTest::qWait(10);
  BuildRun run = test::sampleBuild();
  // Replaces the messages of the second report, so sampleBuild() must give at least two reports.
  // One warning and one error, in different files, give the Problems tab both severities to show.
  run.reports[1].diagnostics = {
      {BuildDiagnostic::Severity::warning, "Identifier `b' is implicitly declared.", "src/blinky.v", 12},
      {BuildDiagnostic::Severity::error, "package does not have a pin named 'Z99'", "constraints/icestick.pcf", 3,
       std::nullopt, "nextpnr-ice40", BuildDiagnostic::Code::pinNotInPackage}};
  model->lastRun.set(run);
  // Compared only after the messages were replaced, so the comparison is made from the same run
  // that lastRun holds.
  model->lastComparison.set(test::sampleComparison(run));
  const QPalette before = QApplication::palette();
  AppearanceSettings appearance(Preferences::shared(), true);
  for (auto mode : {AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    appearance.setMode(mode);
    const QString name = mode == AppearanceSettings::Mode::dark ? "dark" : "light";
    // The panel takes the console as its child and deletes it.
    auto* console = new ConsoleView(model->console);
    // The panel dies at the end of each pass and takes the console with it, which is why a new
    // console comes from the heap every time; one on the stack would be deleted wrongly.
    BuildPanel panel(model, model->builds(), model->problems(), model->simulation(), console, [](const QString&) {});
    panel.resize(900, 560);
    panel.show();
    // The light pass ends with the simulation as last activity, and lastSimulation stays set.
    // Without this line the dark report-build picture would be taken in that state.
    model->lastActivity.set(WorkspaceModel::Activity::build);
    for (auto [tab, file] : {std::pair{WorkspaceModel::BottomTab::problems, "problems"},
                             std::pair{WorkspaceModel::BottomTab::report, "report-build"}}) {
      model->problems().showTab(tab);
      QTest::qWait(30);
      EXPECT_TRUE(panel.grab().save(reviewFolder() + QString("/panel-%1-%2.png").arg(file, name)));
    }
    // The loop above ended on the Report tab, so it is still chosen here and only the activity
    // changes. Swapping the two pairs would put the Problems tab in this picture.
    model->lastSimulation.set(test::sampleSimulation());
    model->lastActivity.set(WorkspaceModel::Activity::simulation);
    QTest::qWait(30);
    EXPECT_TRUE(panel.grab().save(reviewFolder() + "/panel-report-simulation-" + name + ".png"));
  }
  appearance.setMode(AppearanceSettings::Mode::system);
  QApplication::setPalette(before);
  model->close();
}

// The New Project window over the shipped boards, on the board and on the
// part side, and the set-up sheet of a plain folder.
TEST(ReviewImages, NewProjectWindowInBothAppearances) {
  test::TempFolder folder;
  // Declared outside the loop because both windows keep to this store through a plain pointer; it
  // must outlive them.
  SettingsStore defaults(folder.path() / "settings.json");
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  const QPalette before = QApplication::palette();
  AppearanceSettings appearance(Preferences::shared(), true);
  for (auto mode : {AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    appearance.setMode(mode);
    const QString name = mode == AppearanceSettings::Mode::dark ? "dark" : "light";
    // Filled anew in each pass, since the window takes the services by move; locations is passed
    // without a move and serves both passes.
    NewProjectModel::Services services;
    services.defaults = &defaults;
    services.documents = folder.path();
    NewProjectWindow window(QtMainExecutor::shared(), std::move(services), locations);
    window.show();
    // The database arrives through the event loop, and the board is chosen only once it is there
    // to be looked up in.
    for (int i = 0; i < 500 && !window.model().database.get(); ++i) QTest::qWait(10);
    window.model().setBoardID("lattice.icestick");
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(reviewFolder() + "/new-project-board-" + name + ".png"));
    window.model().setMode(NewProjectModel::Mode::part);
    window.model().setFamily("xilinx7");
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(reviewFolder() + "/new-project-part-" + name + ".png"));
  }
  // Taken once, after the loop, so this picture is in the dark appearance that the last pass left
  // behind.
  test::writeSoCFolder(folder, "soc");
  WorkspaceModel::Services services;
  services.boards = [] { return Application::boards(); };
  auto model = WorkspaceModel::create(folder.path() / "soc", QtMainExecutor::shared(), std::move(services));
  ProjectSetupView sheet(model, DeviceDatabase::shared().value(), nullptr);
  sheet.show();
  // Here the wait ends when the flag turns false, the reverse of the loops that wait for a value
  // to appear.
  for (int i = 0; i < 500 && sheet.model().isReading.get(); ++i) QTest::qWait(10);
  QTest::qWait(30);
  EXPECT_TRUE(sheet.grab().save(reviewFolder() + "/project-setup.png"));
  model->close();
  appearance.setMode(AppearanceSettings::Mode::system);
  QApplication::setPalette(before);
}

// The sheets of new and added files, and the find bar over the editor.
TEST(ReviewImages, FileSheetsAndTheFindBarInBothAppearances) {
  test::TempFolder folder;
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder.path() / "ice40-blinky", fs::copy_options::recursive);
  // The folder to import mixes a design file, a header, a test bench, constraints, a VHDL file and
  // a Makefile. Its blinky.v has the same file name as the project's own src/blinky.v.
  folder.write("outside/uart/rtl/uart_tx.v", "module uart_tx(input clk, output tx); endmodule\n");
  folder.write("outside/uart/rtl/defs.vh", "localparam W = 8;\n");
  folder.write("outside/uart/tb/uart_tx_tb.v", "module uart_tx_tb; initial $finish; endmodule\n");
  folder.write("outside/uart/uart.pcf", "set_io tx 1\n");
  folder.write("outside/uart/blinky.v", "module blinky(input clk); endmodule\n");
  folder.write("outside/uart/uart.vhd", "entity uart is end;\n");
  folder.write("outside/uart/Makefile", "all:\n");
  WorkspaceModel::Services services;
  // The model makes its documents through this function, and the editor view further down shows
  // the one that openFile leaves in model->document.
  services.makeEditorDocument = [](const std::string& text, Language language) {
    return std::make_shared<EditorDocumentBridge>(text, language);
  };
  auto model = WorkspaceModel::create(folder.path() / "ice40-blinky", QtMainExecutor::shared(), std::move(services));
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  for (int i = 0; i < 500 && !(loaded && model->hierarchy.get()); ++i) QTest::qWait(10);
  std::optional<ImportOutcome> outcome;
  // The answer would come through the callback, but nothing here gives one: the pictures need only
  // the pending request, which both passes read from importRequest.
  model->files().requestImport({folder.path() / "outside/uart"}, {.requester = "Claude"}, {},
                       [&](ImportOutcome answer) { outcome = answer; });
  for (int i = 0; i < 500 && !model->importRequest.get(); ++i) QTest::qWait(10);
  // ASSERT and not EXPECT, because the loop dereferences the request. It leaves the test before
  // the palette is touched, so there is nothing to put back.
  ASSERT_TRUE(model->importRequest.get());
  const QPalette before = QApplication::palette();
  AppearanceSettings appearance(Preferences::shared(), true);
  for (auto mode : {AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    appearance.setMode(mode);
    const QString name = mode == AppearanceSettings::Mode::dark ? "dark" : "light";
    AddFilesSheet addFiles(model, model->files(), *model->importRequest.get(), nullptr);
    addFiles.show();
    QTest::qWait(30);
    EXPECT_TRUE(addFiles.grab().save(reviewFolder() + "/add-files-" + name + ".png"));
    NewFileSheet newFile(model, model->files(),
                         NewFilePreset{.kind = NewSourceFile::Kind::testbench, .module = "blinky"}, nullptr);
    newFile.show();
    QTest::qWait(30);
    EXPECT_TRUE(newFile.grab().save(reviewFolder() + "/new-file-" + name + ".png"));
    // "wire" is a reserved word in Verilog and cannot name a module, so the same sheet is pictured
    // a second time with a name it has to object to.
    newFile.nameField()->setText("wire");
    newFile.kindPicker()->setCurrentIndex(0);
    QTest::qWait(30);
    EXPECT_TRUE(newFile.grab().save(reviewFolder() + "/new-file-problem-" + name + ".png"));
    CodeEditorView editor;
    editor.resize(760, 360);
    // The next line reads model->document without a wait, so it relies on openFile having set it
    // on return. The second pass opens the same path again for its new editor.
    model->openFile(folder.path() / "ice40-blinky/src/blinky.v");
    editor.textView()->show(model->document.get());
    editor.show();
    editor.findBar()->showFind(true);
    editor.findBar()->searchField()->setText("clk");
    QTest::qWait(30);
    EXPECT_TRUE(editor.grab().save(reviewFolder() + "/find-bar-" + name + ".png"));
  }
  appearance.setMode(AppearanceSettings::Mode::system);
  QApplication::setPalette(before);
  model->close();
}

}  // namespace
}  // namespace quarnel
