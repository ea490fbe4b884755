// The schematic import in the window: Project ▸ Import KiCad Schematic…
// and a dropped .kicad_sch open the import sheet, which on this machine
// (no kicad-cli) says what to install; with an exporter standing in for
// kicad-cli the sheet shows the plan, its top-module tick and Import.
#include "schematic/SchematicImportSheet.hpp"

#include "schematic/PlanView.hpp"
#include "schematic/SchematicChangeBar.hpp"
#include "build/BuildLook.hpp"
#include "shell/AppearanceSettings.hpp"
#include "settings/KiCadCLIRow.hpp"
#include "settings/ToolRow.hpp"
#include "support/SettingsStore.hpp"

#include "common/TestSupport.hpp"
#include "library/CoreLibrary.hpp"
#include "packs/PackLoader.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/UserFolders.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "workspace/SchematicsModel.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenuBar>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using ImportPhase = SchematicImportState::Phase;

constexpr const char* glueProjectText =
    R"({"schema":1,"name":"Glue","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"top",)"
    R"("sources":["src/**/*.v"]})";

// Gives a test a project on disk and clears up what outlives the test body: windows still
// registered, models made without a window, and the static chooser that a test may have replaced.
struct SchematicViewsTest : testing::Test {
  // Declared first, so destroyed last: the files stay until the models below are gone.
  test::TempFolder folder;
  // Only models a test creates itself go in here. Tests with a ProjectWindow reach the window's
  // own model and leave its closing to the window.
  std::vector<std::shared_ptr<WorkspaceModel>> models;
  // Copied while the fixture is built, before a test body can put its own function in place.
  const decltype(SchematicSheets::chooseSchematic) chooser = SchematicSheets::chooseSchematic;

  // Runs after the body has returned, also when an ASSERT left it early. Windows go before the
  // models are closed.
  void TearDown() override {
    for (auto* window : ProjectWindows::shared().windows()) delete window;
    for (auto& model : models) model->close();
    // The chooser is static, so a lambda left in it would be called by later tests with references
    // to locals that no longer exist.
    SchematicSheets::chooseSchematic = chooser;
  }
  // Writes the project file, one source and a schematic, and returns the project's root, which is
  // one level below the temporary folder.
  fs::path project() {
    folder.write("glue/glue.quarnel", glueProjectText);
    folder.write("glue/src/top.v", "module top; endmodule\n");
    folder.write("glue/hw/sr-latch.kicad_sch", "(kicad_sch)");
    return folder.path() / "glue";
  }
  // Searches the actions at every depth of the menu bar for one with exactly this text. The result
  // is null when there is none, so check it before use.
  static QAction* menuItem(ProjectWindow& window, const QString& text) {
    for (auto* action : window.menuBar()->findChildren<QAction*>())
      if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(SchematicViewsTest, TheSchematicChooserOpensInTheFolderItIsGiven) {
  const auto root = project();
  // The dialog is built but not shown, so its folder and mode can be read without a modal loop
  // waiting for a user.
  const auto dialog = SchematicSheets::schematicDialog(nullptr, root);
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), root);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
}

TEST_F(SchematicViewsTest, TheMenuAndADropOpenTheSheetWhichSaysWhatToInstall) {
  // With kicad-cli on the machine the import needn't reach the failed phase that the rest of this
  // test waits for.
  if (KiCadCLI::firstExecutable(KiCadCLI::locate(std::nullopt, Runner::captureInLoginShell())))
    GTEST_SKIP() << "kicad-cli is installed here";
  const auto root = project();
  ProjectWindow window(QString::fromStdString(root.string()), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  // The window fills in the project and the tree after it is shown, so both are awaited before the
  // menu is judged.
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.tree.get(); }));
  // The text ends in the one character U+2026, not in three dots; menuItem compares exactly.
  auto* item = menuItem(window, "Import KiCad Schematic\u2026");
  ASSERT_TRUE(item);
  EXPECT_TRUE(waitFor([&] { return item->isEnabled(); }));
  EXPECT_EQ(item->toolTip(), "Import KiCad Schematic\u2026") << "no placeholder tooltip";
  int asked = 0;
  // Answers in place of the file dialog, which would wait for a user. It counts its calls, so a
  // menu item that asks twice is noticed.
  SchematicSheets::chooseSchematic = [&](QWidget*, const fs::path& start) -> std::optional<fs::path> {
    ++asked;
    EXPECT_EQ(start, root) << "the chooser opens in the project, not where the program was started";
    return root / "hw/sr-latch.kicad_sch";
  };
  item->trigger();
  // The state is empty until the import has begun, so it is tested before its phase is read.
  ASSERT_TRUE(waitFor([&] {
    const auto state = model.schematics().schematicImport.get();
    return state && state->phase == ImportPhase::failed;
  }, std::chrono::seconds(20)));
  EXPECT_EQ(asked, 1);
  auto* sheet = window.workspace()->schematicSheets()->importSheet();
  ASSERT_TRUE(sheet);
  const auto lines = sheet->lines();
  // An ASSERT, because the next lines index into the list.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "sr-latch.kicad_sch can't be imported");
  EXPECT_TRUE(lines[1].startsWith("Quarnel reads schematics with KiCad's own command-line tool")) << lines[1].toStdString();
  EXPECT_FALSE(sheet->importButton()->isVisible());
  // After Escape the pointer in sheet may be stale; the wait asks the owner for its current sheet
  // instead.
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !window.workspace()->schematicSheets()->importSheet(); }));
  // Closing the sheet must clear the model's state too. The drop below relies on it: a failed
  // state left over from the menu's import would satisfy its wait at once.
  EXPECT_FALSE(model.schematics().schematicImport.get());

  // A drop of a schematic takes the same road, never a silent refusal.
  EXPECT_TRUE(window.workspace()->handleDrop({QString::fromStdString((root / "hw/sr-latch.kicad_sch").string())}));
  ASSERT_TRUE(waitFor([&] {
    const auto state = model.schematics().schematicImport.get();
    return state && state->phase == ImportPhase::failed;
  }, std::chrono::seconds(20)));
  EXPECT_TRUE(window.workspace()->schematicSheets()->importSheet());
}

TEST_F(SchematicViewsTest, ThePlanViewShowsWhatTheImportWritesAndImports) {
  auto pack = PackLoader::load(resourcesFolder() / "packs" / "quarnel.cores");
  ASSERT_TRUE(pack);
  // A library of this one pack, shared by value with the service below, so it lives as long as the
  // model may ask for it.
  const auto library = std::make_shared<const CoreLibrary>(CoreLibrary::build(std::vector<Pack>{*pack}));
  WorkspaceModel::Services services;
  services.coreLibrary = [library] { return library; };
  // Takes the place of kicad-cli: it ignores the schematic, puts a prepared netlist where the
  // import wants one and reports success.
  services.exportSchematic = [](const fs::path&, const fs::path& netlist, std::stop_token) -> std::expected<void, std::string> {
    // Without overwrite_existing, copy_file fails when the netlist's file is already there.
    fs::copy_file(fs::path(QUARNEL_TESTS_DIR) / "schematic/fixtures/sr-latch.xml", netlist,
                  fs::copy_options::overwrite_existing);
    return {};
  };
  const auto root = project();
  auto model = WorkspaceModel::create(root, QtMainExecutor::shared(), services);
  // Handed to the fixture before the first wait, so that the model is closed even if an ASSERT
  // ends the test.
  models.push_back(model);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  QWidget window;
  window.resize(900, 700);
  window.show();
  // Made before the import begins, since it is what opens a sheet when the model's import state
  // appears.
  SchematicSheets sheets(model, model->schematics(), &window);
  model->schematics().beginSchematicImport(root / "hw/sr-latch.kicad_sch");
  // The sheet is expected as soon as the import has begun; the plan comes later, so the ready
  // phase has a wait of its own.
  ASSERT_TRUE(sheets.importSheet());
  auto* sheet = sheets.importSheet();
  ASSERT_TRUE(waitFor([&] { return model->schematics().schematicImport.get() && model->schematics().schematicImport.get()->phase == ImportPhase::ready; }));
  // The whole sheet in order. The file name sr-latch becomes the module sr_latch, as a plain
  // Verilog identifier can't hold a hyphen; U1, a 74LS00, maps to ttl_7400; the connector J1 is
  // left out. The four pins in the note are two inputs for each of the two gates nobody wired.
  EXPECT_EQ(sheet->lines(),
            (QStringList{"Import sr-latch.kicad_sch", "Module", "sr_latch \u2014 src/schematic/sr_latch.v", "Ports",
                         "Inputs: S_N, R_N", "Outputs: Q", "Parts", "U1  74LS00  \u2192  ttl_7400",
                         "Left out, not logic: J1 Conn_01x04", "Adds the models to src/lib/: ttl_7400", "Notes",
                         "Inputs on no net, tied high in the Verilog (TTL reads them so): U1.9, U1.10, U1.12, U1.13"}))
      << "the two unused gates' inputs float";
  EXPECT_EQ(sheet->fileLine()->text(), "Creates src/schematic/sr_latch.v.");
  EXPECT_TRUE(sheet->importButton()->isEnabled());
  EXPECT_TRUE(sheet->importAndAskButton()->isDefault()) << "Return imports and asks Claude";
  EXPECT_TRUE(sheet->useAsTopBox()->isChecked());
  // Lets pending layout and painting finish before the picture is taken.
  QCoreApplication::processEvents();
  test::saveForReview(sheet, "schematic-import-plan");
  // The box starts ticked, so this click takes the tick off. The next line checks that the change
  // reached the plan in the model and not just the box.
  sheet->useAsTopBox()->click();
  EXPECT_FALSE(model->schematics().schematicImport.get()->plan->useAsTop);
  sheet->importButton()->click();
  // The import is over when the model drops its state. The sheet may close a little later, hence
  // the second wait.
  ASSERT_TRUE(waitFor([&] { return !model->schematics().schematicImport.get(); }));
  ASSERT_TRUE(waitFor([&] { return !sheets.importSheet(); }));
  EXPECT_TRUE(fs::exists(root / "src/schematic/sr_latch.v"));
  // Still the value from glueProjectText, although a new module was written.
  EXPECT_EQ(model->project->value().project.top, "top") << "the tick was taken off";
  // The import also records the schematic in the project file, once.
  EXPECT_EQ(model->project->value().project.schematics->size(), 1u);
}

// The plan's sections leave out what the plan hasn't, and its orange and
// note colours follow a change of appearance.
TEST(PlanView, SectionsLinesAndNoteIcons) {
  using Direction = SchematicPartModel::Direction;
  using Kind = SchematicReport::Issue::Kind;
  // Filled by hand, so the view is tested with neither a model nor an exporter.
  SchematicImport::Plan plan;
  plan.module = "counter";
  plan.file = "src/schematic/counter.v";
  {
    // Inputs and Outputs are listed even when empty, with a dash; Notes, left-out parts and added
    // models vanish with their heading or line.
    const PlanView bare(plan);
    EXPECT_EQ(bare.texts(), (QStringList{"Module", "counter \u2014 src/schematic/counter.v", "Ports", "Inputs: \u2014",
                                         "Outputs: \u2014", "Parts"}))
        << "no notes, no left-out lines, no cores";
  }
  // Directions are mixed on purpose: CLK and EN stand apart here but share the Inputs line, and
  // BUS comes before Q in Outputs, so ports are grouped by direction and keep their order within a
  // group.
  plan.report.ports = {{"CLK", "/CLK", Direction::input}, {"BUS", "/BUS", Direction::bidirectional},
                       {"Q", "/Q", Direction::output}, {"EN", "/EN", Direction::input}};
  plan.report.unmappedParts = {{"U9", "NE555"}, {"U10", "74LS999"}};
  SchematicReport::Issue ripple;
  ripple.kind = Kind::rippleClock;
  ripple.net = "/Q0";
  // The order matters: the first pin is the one being clocked, the second the one that drives it,
  // as the expected note shows.
  ripple.pins = {"U2.1", "U1.5"};
  SchematicReport::Issue undriven;
  undriven.kind = Kind::undrivenNet;
  undriven.net = "/RST";
  undriven.pins = {"U2.4"};
  plan.report.issues = {ripple, undriven};
  QWidget window;
  // Set before the view is made, so that its first colours are already the dark ones.
  window.setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::dark));
  auto* view = new PlanView(plan, &window);
  window.resize(620, 400);
  view->resize(620, 400);
  window.show();
  const QStringList texts = view->texts();
  EXPECT_TRUE(texts.contains("Inputs: CLK, EN"));
  EXPECT_TRUE(texts.contains("Outputs: BUS, Q")) << "bidirectional ports are listed with the outputs";
  EXPECT_TRUE(texts.contains("Left out, no model yet: U9 NE555, U10 74LS999"));
  ASSERT_GE(texts.size(), 2);
  // Notes is the last section: its heading and one line for each of the two issues. Net names lose
  // their leading slash, so "/Q0" reads Q0.
  EXPECT_EQ(texts.mid(texts.size() - 3),
            (QStringList{"Notes",
                         "U2.1 is clocked by another flip-flop or counter (\u201cQ0\u201d, from U1.5). On an FPGA, use "
                         "one clock and enables.",
                         "Nothing drives the net \u201cRST\u201d; it feeds U2.4."}));
  QStringList symbols;
  // An icon can't be compared as text, so each label carries its symbol's name in a property. They
  // come in the order of the issues: ripple clock first, then undriven net.
  for (auto* icon : view->findChildren<QLabel*>("noteIcon")) symbols << icon->property("planSymbol").toString();
  EXPECT_EQ(symbols, (QStringList{"cpu", "info.circle"}));
  auto* unmapped = view->findChild<QLabel*>("unmappedLine");
  ASSERT_TRUE(unmapped);
  const QColor darkOrange = unmapped->palette().color(QPalette::WindowText);
  test::saveForReview(&window, "schematic-plan-view-dark");
  // The same label is read again below, so the view has to recolour it in place; building its
  // lines anew would leave the pointer dangling.
  window.setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::light));
  EXPECT_NE(unmapped->palette().color(QPalette::WindowText), darkOrange) << "the light appearance's orange";
  EXPECT_EQ(unmapped->palette().color(QPalette::WindowText),
            toneColor(BuildPresentation::Tone::orange, window.palette()));
  test::saveForReview(&window, "schematic-plan-view-light");
}

TEST(SchematicChangeList, RowsNameTheChangeAndTheNetWithoutTheRootSlash) {
  using D = NetlistDiff;
  // Each change beside the row it should give. Just one leading slash goes: "/CLK" gives CLK,
  // "//a" gives /a, "/" gives an empty name, and "RST" stays as it is. An empty pin list leaves
  // its place in the sentence blank.
  const std::vector<std::pair<D::Change, SchematicChangeList::Row>> cases = {
      {D::PartAdded{"U2", "74LS00"}, {"\u2295", "U2 74LS00 added"}},
      {D::PartRemoved{"R1", "10k"}, {"\u2296", "R1 10k removed"}},
      {D::PartChanged{"U1", "74LS00", "74HC00"}, {"\u21c4", "U1 changed from 74LS00 to 74HC00"}},
      {D::NetAdded{"/CLK", {"U1.1", "U2.3"}}, {"\u2295", "Net \u201cCLK\u201d added: U1.1, U2.3"}},
      {D::NetAdded{"/", {}}, {"\u2295", "Net \u201c\u201d added: "}},
      {D::NetRemoved{"//a", {}}, {"\u2296", "Net \u201c/a\u201d removed (was )"}},
      {D::PinsJoined{"RST", {"U4.1"}}, {"\u2295", "Net \u201cRST\u201d now also reaches U4.1"}},
      {D::PinsLeft{"/Q", {"U1.4"}}, {"\u2296", "Net \u201cQ\u201d no longer reaches U1.4"}},
  };
  for (const auto& [change, row] : cases) {
    const auto shown = SchematicChangeList::describe(change);
    EXPECT_EQ(shown.text, row.text);
    EXPECT_EQ(shown.symbol, row.symbol) << row.text.toStdString();
  }
}

TEST_F(SchematicViewsTest, TheChangeBarTellsWhatTheReimportDid) {
  const auto root = project();
  ProjectWindow window(QString::fromStdString(root.string()), ProjectWindows::shared());
  window.resize(1200, 800);
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.tree.get(); }));
  auto* bar = window.workspace()->schematicChangeBar();
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->isVisible()) << "no change: no room taken";

  // Written again without differences: no list to show.
  SchematicChange change;
  change.schematic = "sr-latch.kicad_sch";
  change.module = "sr_latch";
  change.file = "src/schematic/sr_latch.v";
  // The change is put straight into the model, so the bar is tested without a reimport. It follows
  // at once; nothing here waits.
  model.schematics().schematicChange.set(change);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->messageLabel()->text(), "sr-latch.kicad_sch changed in KiCad: src/schematic/sr_latch.v was written again.");
  EXPECT_FALSE(bar->showChangesButton()->isVisible());
  EXPECT_TRUE(bar->askButton()->isVisible());
  EXPECT_TRUE(bar->dismissButton()->isVisible());
  EXPECT_EQ(bar->dismissButton()->toolTip(), "Dismiss");
  // Dismiss clears the change in the model, and the bar hides because it shows that value.
  bar->dismissButton()->click();
  EXPECT_FALSE(model.schematics().schematicChange.get());
  EXPECT_FALSE(bar->isVisible());

  // A failure says why, and offers neither the list nor the agent.
  change.diff.changes = {NetlistDiff::PartAdded{"U2", "74LS00"}};
  // The diff holds a change this time, so the list button is hidden because of the outcome, not
  // for want of rows.
  change.outcome = SchematicChange::Failed{"KiCad couldn't export the schematic: no reason given"};
  model.schematics().schematicChange.set(change);
  EXPECT_EQ(bar->messageLabel()->text(), "sr-latch.kicad_sch changed in KiCad but wasn't imported again: KiCad couldn't "
                                         "export the schematic: no reason given");
  EXPECT_FALSE(bar->showChangesButton()->isVisible());
  EXPECT_FALSE(bar->askButton()->isVisible());

  // The list is as high as its rows, up to where it scrolls.
  change.outcome = SchematicChange::Regenerated{};
  model.schematics().schematicChange.set(change);
  ASSERT_TRUE(bar->showChangesButton()->isVisible());
  bar->showChangesButton()->click();
  ASSERT_TRUE(bar->changeList());
  EXPECT_EQ(bar->changeList()->texts(), QStringList{"U2 74LS00 added"});
  EXPECT_LT(bar->changeList()->height(), SchematicChangeList::tallest);
  bar->changeList()->close();
  // The list may close later than asked. The next click must find it gone to open one with the new
  // rows.
  ASSERT_TRUE(waitFor([&] { return !bar->showsChanges(); }));
  // With the part added above this makes 61 rows, enough to reach the height limit.
  for (int i = 0; i < 60; ++i) change.diff.changes.push_back(NetlistDiff::NetAdded{"/N" + std::to_string(i), {"U1.1"}});
  model.schematics().schematicChange.set(change);
  bar->showChangesButton()->click();
  ASSERT_TRUE(bar->changeList());
  EXPECT_EQ(bar->changeList()->height(), SchematicChangeList::tallest + 2);
  test::saveForReview(&window, "schematic-change-bar");
  bar->changeList()->close();

  // Ask Claude: the bar goes at once, the agent panel then gets the prompt.
  bar->askButton()->click();
  // The change is gone without a wait; the agent panel is awaited, as it opens afterwards.
  EXPECT_FALSE(model.schematics().schematicChange.get());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(waitFor([&] { return model.isAgentPanelVisible.get(); }));
}

// Settings ▸ Toolchains: the kicad-cli chosen there is the one the import
// and the checks of linked schematics look at first.
TEST(KiCadCLIRow, ChoosingAndGoingBackToTheDefault) {
  test::TempFolder folder;
  SettingsStore settings(folder.path() / "settings.json");
  // This test has no fixture to restore the static chooser, so it does so itself in its last line.
  // Keep to EXPECT in between: a failing ASSERT would return early and leave the lambda installed.
  const auto chooser = ToolRow::chooseExecutable;
  std::vector<fs::path> opened;
  ToolRow::chooseExecutable = [&](QWidget*, const QString& tool, const fs::path& current) -> std::optional<fs::path> {
    EXPECT_EQ(tool, "kicad-cli");
    opened.push_back(current);
    return fs::path("/opt/kicad/bin/kicad-cli");
  };
  KiCadCLIRow row(&settings, nullptr);
  row.show();
  EXPECT_FALSE(row.useDefaultButton()->isVisible());
  row.chooseButton()->click();
  // Read through SchematicsModel, not from the row, so this proves that the choice was stored
  // where the import looks.
  EXPECT_EQ(SchematicsModel::kicadCLIChoice(&settings), fs::path("/opt/kicad/bin/kicad-cli"));
  EXPECT_EQ(row.sourceLine()->text(), "Chosen: /opt/kicad/bin/kicad-cli");
  EXPECT_TRUE(row.useDefaultButton()->isVisible());
  // A second choice opens beside the first.
  row.chooseButton()->click();
  // The first opening had no choice to start from and got an empty path; the second got the stored
  // one.
  EXPECT_EQ(opened, (std::vector<fs::path>{"", "/opt/kicad/bin/kicad-cli"}));
  row.useDefaultButton()->click();
  // Going back removes the setting: the answer is no value, not an empty path.
  EXPECT_EQ(SchematicsModel::kicadCLIChoice(&settings), std::nullopt);
  ToolRow::chooseExecutable = chooser;
}

}  // namespace
}  // namespace quarnel
