// Project Settings ▸ Blocks lists the project's clocks, FIFOs and filters,
// adds, edits, copies and removes them; a generated file's editor menu
// and its hierarchy row lead back to the block's sheet.
#include "app/WaitFor.hpp"
#include "app/QtInUSEnglish.hpp"
#include "common/TestSupport.hpp"
#include "editor/CodeTextView.hpp"
#include "generators/BlockSettingsSection.hpp"
#include "generators/ClockSheet.hpp"
#include "generators/FifoSheet.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheets.hpp"
#include "navigator/HierarchyView.hpp"
#include "project/ProjectSettingsSheet.hpp"
#include "support/Preferences.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view blocksProject =
    R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"xc7a35t","package":"csg324","speed":"-1"},)"
    R"("top":"top","sources":["src/**/*.v"],)"
    R"("fifos":[{"name":"rx_queue","width":8,"depth":512,"separateClocks":true}],)"
    R"("filters":[{"name":"lp","kind":"iir","response":"lowPass","sampleRate":48000,"frequency":1000}]})";

// Opens a project from a temporary folder in a real window, and stands in for the two points where
// a test would otherwise reach the user's desktop: the question before a removal and the
// clipboard.
class BlockSettings : public ::testing::Test {
 protected:
  // The files must be on disk before the window is made, since it reads the folder. Loading goes
  // on after show(), so this waits for the project and the module index. If that wait fails,
  // GoogleTest skips the test body but still runs TearDown.
  void SetUp() override {
    folder.write("p/p.quarnel", blocksProject);
    folder.write("p/src/top.v", "module top(input clk, output led);\n  rx_queue u_rx_queue();\nendmodule\n");
    folder.write("p/src/fifos/rx_queue.v", "module rx_queue; endmodule\n");
    window = std::make_unique<ProjectWindow>(QString::fromStdString((folder.path() / "p").string()),
                                             ProjectWindows::shared());
    window->show();
    ASSERT_TRUE(waitFor([&] { return model().project.get().has_value() && model().moduleIndex.get(); }));
    // The answer is read when the question is asked, not when the hook is set, so a test can flip
    // it between two clicks. The name is recorded whichever way the answer goes.
    GeneratorFields::removalAnswer = [this](const std::string& name) {
      asked.push_back(name);
      return answer;
    };
    GeneratorSheet::putOnClipboard = [this](const QString& text) { clipboard = text; };
  }
  // Both hooks are static and capture this fixture, so they must be cleared before it is
  // destroyed. The window is still null if SetUp stopped before making it.
  void TearDown() override {
    GeneratorFields::removalAnswer = nullptr;
    GeneratorSheet::putOnClipboard = nullptr;
    if (window) window->close();
  }
  WorkspaceModel& model() { return window->workspace()->model(); }
  /// The Blocks tab's section of a title ("Clocks", "FIFOs", "Filters").
  BlockSettingsSection* section(ProjectSettingsSheet* sheet, const QString& title) {
    // A section is recognised by a label of exactly this text somewhere inside it, and the first
    // match wins. Without a match the result is null, which the tests assert against before using
    // it.
    for (auto* found : sheet->findChildren<BlockSettingsSection*>())
      for (auto* label : found->findChildren<QLabel*>())
        if (label->text() == title) return found;
    return nullptr;
  }

  // Declared before the window on purpose: members are destroyed in reverse order, so the window
  // goes while its project folder still exists.
  test::TempFolder folder;
  std::unique_ptr<ProjectWindow> window;
  std::vector<std::string> asked;
  bool answer = true;
  QString clipboard;
};

TEST_F(BlockSettings, TheBlocksTabListsEachKindWithItsActions) {
  model().showProjectSettings(ProjectSettingsTab::blocks);
  auto* sheet = window->workspace()->projectSettings();
  ASSERT_TRUE(sheet);
  auto* clocks = section(sheet, "Clocks");
  auto* fifos = section(sheet, "FIFOs");
  auto* filters = section(sheet, "Filters");
  ASSERT_TRUE(clocks && fifos && filters);
  EXPECT_TRUE(clocks->rowNames().empty());
  const auto labels = clocks->findChildren<QLabel*>();
  EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel* l) { return l->text() == "No clocks yet. Add one with Project ▸ Add Clock…"; }));
  EXPECT_EQ(fifos->rowNames(), std::vector<std::string>{"rx_queue"});
  EXPECT_EQ(filters->rowNames(), std::vector<std::string>{"lp"});

  // Copy Instance puts the row's instance text on the clipboard.
  QTest::mouseClick(fifos->rowButton("rx_queue", "Copy Instance"), Qt::LeftButton);
  // The instance name is the block's name after "u_", the same name top.v already uses for it.
  EXPECT_TRUE(clipboard.contains("rx_queue u_rx_queue")) << clipboard.toStdString();
  EXPECT_TRUE(clipboard.contains(".wr_clk(clk)"));

  // Edit opens the kind's sheet over the settings, for that block.
  QTest::mouseClick(filters->rowButton("lp", "Edit…"), Qt::LeftButton);
  // qobject_cast gives null both when no sheet is open and when the open one is of another kind,
  // so the assertion below covers both.
  auto* editing = qobject_cast<FilterSheet*>(filters->openSheet());
  ASSERT_TRUE(editing);
  EXPECT_EQ(editing->titleLabel()->text(), "Edit Filter");
  editing->reject();
  // The sheet goes away some time after reject(), so its absence is waited for before the next
  // step.
  ASSERT_TRUE(waitFor([&] { return !filters->openSheet(); }));

  // Add Clock… opens a new clock; created, the section lists it with
  // Insert into Top until the top has it.
  QTest::mouseClick(clocks->addButton(), Qt::LeftButton);
  auto* adding = qobject_cast<ClockSheet*>(clocks->openSheet());
  ASSERT_TRUE(adding);
  EXPECT_EQ(adding->titleLabel()->text(), "Add Clock");
  // With the box off, creating the clock leaves top.v alone, so the new row still has its Insert
  // into Top button for the step further down.
  adding->insertBox()->setChecked(false);
  ASSERT_TRUE(waitFor([&] { return adding->createButton()->isEnabled(); }));
  QTest::mouseClick(adding->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return adding->isCreated(); }));
  QTest::mouseClick(adding->doneButton(), Qt::LeftButton);
  // Nothing was typed into the sheet, so pll_100m is the name it proposed itself.
  ASSERT_TRUE(waitFor([&] { return clocks->rowNames() == std::vector<std::string>{"pll_100m"}; }));
  auto* insert = clocks->rowButton("pll_100m", "Insert into Top");
  ASSERT_TRUE(insert);
  QTest::mouseClick(insert, Qt::LeftButton);
  // The button's disappearance shows that the insertion is done; top.v is read after that, not
  // straight after the click.
  ASSERT_TRUE(waitFor([&] { return !clocks->rowButton("pll_100m", "Insert into Top"); }));
  EXPECT_NE(folder.read("p/src/top.v").find("pll_100m u_pll_100m"), std::string::npos);

  // Remove asks first; a refusal changes nothing.
  answer = false;
  QTest::mouseClick(fifos->rowButton("rx_queue", "Remove"), Qt::LeftButton);
  // The hook answers inside the click, so a refusal can be checked at once, without waiting.
  EXPECT_EQ(asked, std::vector<std::string>{"rx_queue"});
  EXPECT_EQ(fifos->rowNames(), std::vector<std::string>{"rx_queue"});
  answer = true;
  QTest::mouseClick(fifos->rowButton("rx_queue", "Remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fifos->rowNames().empty(); }));
  EXPECT_FALSE(fs::exists(folder.path() / "p/src/fifos/rx_queue.v"));
  EXPECT_EQ(fifos->failureLabel(), nullptr);
}

TEST_F(BlockSettings, AFailedRemovalIsShownUnderTheRowsUntilOneSucceeds) {
  model().showProjectSettings(ProjectSettingsTab::blocks);
  auto* sheet = window->workspace()->projectSettings();
  ASSERT_TRUE(sheet);
  auto* filters = section(sheet, "Filters");
  ASSERT_TRUE(filters);
  // The project file changed on disk since it was read: the save is
  // refused, and the filter's files stay.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The extra newline leaves the JSON's meaning as it was, so the refusal comes from the file
  // having changed and not from its contents. The pause before it sets the write apart in time
  // from the one the window read.
  folder.write("p/p.quarnel", folder.read("p/p.quarnel") + "\n");
  // The fixture's answer is true by default, so the removal is confirmed and gets as far as the
  // save.
  QTest::mouseClick(filters->rowButton("lp", "Remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return filters->failureLabel() != nullptr; }));
  EXPECT_TRUE(filters->failureLabel()->text().startsWith("The filter couldn't be written: "))
      << filters->failureLabel()->text().toStdString();
  EXPECT_EQ(filters->rowNames(), std::vector<std::string>{"lp"});
  // Once the window has read the changed file again, the removal goes through.
  bool reloaded = false;
  // The callback runs when the reload has finished. Until then the window still holds the earlier
  // reading of the file, and a second try would meet the same refusal.
  model().reloadProject([&] { reloaded = true; });
  ASSERT_TRUE(waitFor([&] { return reloaded; }));
  QTest::mouseClick(filters->rowButton("lp", "Remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return filters->failureLabel() == nullptr && filters->rowNames().empty(); }));
}

using BlockSummaries = test::QtInUSEnglish;

TEST_F(BlockSummaries, EachKindSumsUpItsSettingsInOneLine) {
  ClockRequest clock{.name = "c", .inputMHz = 12};
  // The four outputs take one case apiece: an achieved 99.75 MHz is shown in place of the
  // requested 100, a zero phase is left out, 33.3333333 is shortened to 33.333333, and phases are
  // cut towards zero, -22.5 to -22 and 45.7 to 45.
  clock.outputs = {{.mhz = 100, .achievedMHz = 99.75}, {.mhz = 25, .phase = 90}, {.mhz = 33.3333333, .phase = -22.5},
                   {.mhz = 10, .phase = 45.7}};
  EXPECT_EQ(BlockSettingsSection::clockSummary(clock).toStdString(),
            "12 MHz → 99.75 MHz, 25 MHz 90°, 33.333333 MHz -22°, 10 MHz 45°");
  clock.outputs.clear();
  // With no outputs the arrow and the space after it stay.
  EXPECT_EQ(BlockSettingsSection::clockSummary(clock).toStdString(), "12 MHz → ");

  EXPECT_EQ(BlockSettingsSection::fifoSummary({.name = "f", .width = 8, .depth = 512}).toStdString(), "8 × 512 · one clock");
  EXPECT_EQ(BlockSettingsSection::fifoSummary({.name = "f", .width = 8, .depth = 512, .separateClocks = true}).toStdString(),
            "8 × 512 · two clocks");

  using K = FilterRequest::Kind;
  using R = FilterRequest::Response;
  // Sets just these four fields, so the order 4, Q 0.71, +0 dB and missing tap count in the
  // expected lines are the request's defaults; changing a default changes these texts.
  const auto filter = [](K kind, R response) {
    FilterRequest r;
    r.kind = kind;
    r.response = response;
    r.sampleRate = 48000;
    r.frequency = 1000;
    return r;
  };
  // A peaking filter shows gain and Q where the low-pass one further down shows its order.
  EXPECT_EQ(BlockSettingsSection::filterSummary(filter(K::iir, R::peaking)).toStdString(),
            "IIR · Peaking EQ · 1 kHz · +0 dB, Q 0.71 · 48 kHz");
  EXPECT_EQ(BlockSettingsSection::filterSummary(filter(K::fir, R::lowPass)).toStdString(),
            "FIR · Low-pass · 1 kHz · taps from the attenuation · 48 kHz");
  EXPECT_EQ(BlockSettingsSection::filterSummary(filter(K::iir, R::lowPass)).toStdString(),
            "IIR · Low-pass · 1 kHz · order 4 · 48 kHz");
  // An upper frequency turns the single value into a range, 1000 and 3400 giving 1 kHz–3.4 kHz,
  // and a set tap count replaces the words about the attenuation.
  auto band = filter(K::fir, R::lowPass);
  band.upperFrequency = 3400;
  band.taps = 101;
  EXPECT_EQ(BlockSettingsSection::filterSummary(band).toStdString(),
            "FIR · Low-pass · 1 kHz–3.4 kHz · 101 taps · 48 kHz") << "both edges, whatever the response";
}

TEST_F(BlockSettings, AGeneratedFileLeadsBackToItsSheetFromTheEditorAndTheHierarchy) {
  auto& m = model();
  const auto fifo = folder.path() / "p/src/fifos/rx_queue.v";
  m.select(fifo);
  // The document loads after the selection, so the editor's menu is built once the FIFO's file is
  // the one shown.
  ASSERT_TRUE(waitFor([&] { return m.document.get() && m.document.get()->url == fifo; }));
  // The caller owns the menu. It is never shown; its actions are searched by text and triggered
  // directly.
  std::unique_ptr<QMenu> menu(window->workspace()->editor()->makeContextMenu({5, 5}));
  QAction* edit = nullptr;
  for (auto* action : menu->actions())
    if (action->text() == "Edit FIFO…") edit = action;
  ASSERT_TRUE(edit);
  edit->trigger();
  auto* sheets = window->workspace()->generatorSheets();
  ASSERT_TRUE(sheets->fifoSheet());
  EXPECT_EQ(sheets->fifoSheet()->titleLabel()->text(), "Edit FIFO");
  sheets->fifoSheet()->reject();
  // The first sheet must be gone before the hierarchy half, or the later check for an open FIFO
  // sheet would pass on this one.
  ASSERT_TRUE(waitFor([&] { return !sheets->fifoSheet(); }));

  // The top instantiates the FIFO: its hierarchy row offers the same.
  ASSERT_TRUE(waitFor([&] {
    return m.hierarchy.get() && m.hierarchy->value().root && !m.hierarchy->value().root->children.empty();
  }));
  // A view made just for this test, but on the workspace's own model, so its menu item opens the
  // sheet in the workspace's generator sheets, where the check below looks.
  HierarchyView view(m, m.builds(), m.files(), m.problems(), m.projectCores(), m.virtualInputs(), m.generatedBlocks(),
                     m.logicAnalyzer(), Preferences::shared());
  const auto ids = view.rowIds();
  // Row ids contain the instance name, so the row is found by u_rx_queue from top.v.
  const auto row = std::ranges::find_if(ids, [](const std::string& id) { return id.find("u_rx_queue") != std::string::npos; });
  ASSERT_NE(row, ids.end());
  QMenu rowMenu;
  view.fillMenu(rowMenu, *row);
  QAction* rowEdit = nullptr;
  for (auto* action : rowMenu.actions())
    if (action->text() == "Edit FIFO…") rowEdit = action;
  ASSERT_TRUE(rowEdit);
  rowEdit->trigger();
  ASSERT_TRUE(sheets->fifoSheet());
  sheets->fifoSheet()->reject();
  // The top file itself is no generated block's file.
  QMenu rootMenu;
  view.fillMenu(rootMenu, m.hierarchy->value().root->id);
  // The prefix with its space matches an edit item for whichever kind of block, not just the
  // FIFO's.
  for (auto* action : rootMenu.actions()) EXPECT_FALSE(action->text().startsWith("Edit ")) << action->text().toStdString();
}

}  // namespace
}  // namespace quarnel
