// The generator sheets with the installed tools: on new iCEBreaker and
// iCEstick projects the clock sheet plans with icepll and its PLL builds
// into the design beside the board clock; on a copy of the iCE40 example
// the FIFO and filter checks show what yosys measured, and Create writes
// the block.
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "creation/ShippedBoardProjects.hpp"
#include "generators/ClockSheet.hpp"
#include "generators/FifoSheet.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/GeneratorSheets.hpp"
#include "generators/NumberField.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <regex>

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The value of a result row by its title.
QString rowValue(const QWidget* area, const QString& title) {
  for (const auto* rows : area->findChildren<QFormLayout*>())
    for (int row = 0; row < rows->rowCount(); ++row) {
      const auto* label = rows->itemAt(row, QFormLayout::LabelRole);
      const auto* value = rows->itemAt(row, QFormLayout::FieldRole);
      if (!label || !value) continue;
      const auto* name = qobject_cast<QLabel*>(label->widget());
      const auto* text = qobject_cast<QLabel*>(value->widget());
      if (name && text && name->text() == title) return text->text();
    }
  return {};
}

struct GeneratorSheetsRealTools : testing::Test {
  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;
  QWidget window;
  GeneratorSheets* sheets = nullptr;

  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys");
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder.path() / "blinky", fs::copy_options::recursive);
    model = WorkspaceModel::create(folder.path() / "blinky", QtMainExecutor::shared(), test::installedTools());
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded && model->project.get(); }));
    sheets = new GeneratorSheets(model, model->generatedBlocks(), model->clocks(), model->memories(), model->filters(),
                                 model->roms(), model->projectBoard(), &window);
  }
  void TearDown() override {
    if (model) model->close();
  }
};

/// The frequency an iCE40 PLL module makes from `inputMHz`, read from the
/// divider values icepll chose (simple feedback), in binary or decimal.
std::optional<double> pllOutputMHz(const std::string& module, double inputMHz) {
  const auto divider = [&](const char* name) -> std::optional<int> {
    std::smatch found;
    if (!std::regex_search(module, found, std::regex(std::string("\\.") + name + R"(\(\d+'([bd])(\d+)\))")))
      return std::nullopt;
    return std::stoi(found[2].str(), nullptr, found[1].str() == "b" ? 2 : 10);
  };
  const auto r = divider("DIVR"), f = divider("DIVF"), q = divider("DIVQ");
  if (!r || !f || !q) return std::nullopt;
  return inputMHz * (*f + 1) / ((*r + 1) * double(1 << *q));
}

/// A new project from the shipped Blinky template on a shipped board, open
/// in a window's model that knows the shipped boards.
struct NewBoardProject {
  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;

  explicit NewBoardProject(const std::string& boardID) {
    const auto made = test::newBlinkyProject(folder.path(), "board", boardID);
    if (!made) return;
    auto services = test::installedTools();
    services.boards = [boards = test::shippedBoards()] { return boards; };
    model = WorkspaceModel::create(*made, QtMainExecutor::shared(), std::move(services));
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    if (!waitFor([&] { return loaded && model->project.get(); })) model.reset();
  }
  ~NewBoardProject() {
    if (model) model->close();
  }
  /// The window's generator sheets, with Add Clock open at `mhz`.
  GeneratorSheets* openClockSheet(QWidget& window, double mhz) {
    auto* sheets = new GeneratorSheets(model, model->generatedBlocks(), model->clocks(), model->memories(),
                                       model->filters(), model->roms(), model->projectBoard(), &window);
    model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(mhz));
    return sheets;
  }
};

struct SheetClockCase {
  std::string name;
  std::string board;
  std::string primitive;
  std::size_t outputs = 1;  ///< the board clock comes along where the PLL takes its own pad
};

void PrintTo(const SheetClockCase& c, std::ostream* out) { *out << c.name; }

class SheetClockRealTools : public testing::TestWithParam<SheetClockCase> {};

// Project ▸ Add Clock… on a new project at 48 MHz, put into the top: a
// counter on the new clock beside the template's logic on the board clock,
// built by the window's Build through place and route.
TEST_P(SheetClockRealTools, AClockFromTheSheetDrivesACounterBesideTheBoardClockThroughPlaceAndRoute) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40", "icepack");
  const auto& c = GetParam();
  NewBoardProject project(c.board);
  ASSERT_TRUE(project.model);
  const auto& model = project.model;
  QWidget window;
  auto* sheets = project.openClockSheet(window, 100);
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  sheet->outputField(0)->edit()->selectAll();
  QTest::keyClicks(sheet->outputField(0)->edit(), "48");
  ASSERT_TRUE(waitFor([&] { return sheet->request().outputs.front().mhz == 48 && sheet->hasPlan() && !sheet->isCalculating(); },
                      60s));
  ASSERT_TRUE(sheet->plan()->has_value()) << sheet->plan()->error().message();
  const auto plan = sheet->plan()->value();
  EXPECT_EQ(plan.primitive, c.primitive);
  ASSERT_EQ(sheet->request().outputs.size(), c.outputs);
  EXPECT_EQ(plan.outputs.front().achievedMHz, 48.0);
  EXPECT_EQ(sheet->resultArea()->findChild<QLabel*>("clockReaches")->text(), "48 MHz");
  ASSERT_TRUE(plan.padChoice);
  QStringList shown;
  for (const auto* label : sheet->resultArea()->findChildren<QLabel*>()) shown << label->text();
  EXPECT_TRUE(shown.contains(QString::fromStdString(plan.padChoice->message()))) << shown.join(" | ").toStdString();
  test::saveForReview(sheet, QString::fromStdString("clock-sheet-" + c.name));
  ASSERT_TRUE(sheet->insertBox()->isChecked());
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }, 30s));
  // Which wire runs at what: the logic moved onto the board clock handed on
  // isn't at the 48 MHz asked for.
  EXPECT_EQ(sheet->statusLabel()->text().toStdString(),
            c.outputs == 2 ? "Wrote src/clocks/pll_48m.v and put its instance into src/top.v, where the logic on clk "
                             "now runs on pll_48m_clk1, the board clock it hands on; pll_48m_clk carries the 48 MHz "
                             "asked for."
                           : "Wrote src/clocks/pll_48m.v and put its instance into src/top.v; pll_48m_clk carries the "
                             "48 MHz asked for.");
  test::saveForReview(sheet, QString::fromStdString("clock-sheet-" + c.name + "-created"));
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->clockSheet(); }));

  const auto module = project.folder.read("board/src/clocks/pll_48m.v");
  EXPECT_EQ(pllOutputMHz(module, 12), 48.0) << module;
  EXPECT_NE(module.find("// " + plan.padChoice->message() + "\n"), std::string::npos) << module;
  auto top = project.folder.read("board/src/top.v");
  ASSERT_NE(top.find("pll_48m u_pll_48m ("), std::string::npos) << top;
  // The template's logic stays on the board clock: straight from the pin,
  // or handed on by a PLL that takes the pin.
  const auto boardClock = c.outputs == 2 ? "wire logic_clk = pll_48m_clk1;" : "wire logic_clk = clk;";
  EXPECT_NE(top.find(boardClock), std::string::npos) << top;
  const auto leds = top.find("    assign led = pattern");
  ASSERT_NE(leds, std::string::npos) << top;
  top.insert(leds + std::string_view("    assign led = pattern").size(), " ^ {LEDS{fast[25]}}");
  top.insert(leds, "    reg [25:0] fast = 0;\n    always @(posedge pll_48m_clk) fast <= fast + 1'b1;\n");
  project.folder.write("board/src/top.v", top);

  ASSERT_TRUE(model->builds().build());
  ASSERT_TRUE(waitFor([&] { return !model->isBuilding.get(); }, 300s));
  ASSERT_TRUE(model->lastRun.get()) << model->console.buffer().plainText();
  const auto& run = model->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << top << model->console.buffer().plainText();
  const auto placed = run.reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(placed && placed->utilization);
  const auto pll = std::ranges::find(*placed->utilization, std::string("ICESTORM_PLL"), &BuildReport::Resource::name);
  ASSERT_NE(pll, placed->utilization->end());
  EXPECT_EQ(pll->used, 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, SheetClockRealTools,
                         testing::Values(SheetClockCase{"IceBreaker", "1bitsquared.icebreaker", "SB_PLL40_2_PAD", 2},
                                         SheetClockCase{"IceStick", "lattice.icestick", "SB_PLL40_CORE", 1}),
                         [](const auto& info) { return info.param.name; });

// The iCEBreaker's PLL takes the board clock's own pad: with the output
// that hands it on removed, the template's logic on clk can't stay, so
// Create says so and writes nothing, neither the block nor the top.
TEST(SheetClockOnItsOwnPad, WithoutTheHandedOnOutputCreateWritesNothing) {
  QUARNEL_NEEDS_PROGRAMS("icepll");
  NewBoardProject project("1bitsquared.icebreaker");
  ASSERT_TRUE(project.model);
  const auto& model = project.model;
  QWidget window;
  auto* sheets = project.openClockSheet(window, 48);
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->removeOutputButton(1));
  QTest::mouseClick(sheet->removeOutputButton(1), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->request().outputs.size() == 1 && sheet->hasPlan() && !sheet->isCalculating(); },
                      60s));
  ASSERT_TRUE(sheet->insertBox()->isChecked());
  const auto top = project.folder.read("board/src/top.v");
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->failureLabel()->isVisibleTo(sheet); }, 30s));
  EXPECT_EQ(sheet->failureLabel()->text().toStdString(),
            "“top” also clocks logic from “clk”, but the PLL takes that clock on its own pad, where nothing else can: "
            "give the clock an output at 12 MHz, which hands it on, and put the instance in again.");
  EXPECT_EQ(sheets->clockSheet(), sheet) << "the sheet stays for the user to add the output";
  EXPECT_FALSE(fs::exists(project.folder.path() / "board/src/clocks/pll_48m.v"));
  EXPECT_FALSE(model->project.get()->project.clocks);
  EXPECT_EQ(project.folder.read("board/src/top.v"), top);
}

// Yosys's estimate is a warning, not a refusal: the build may place a block
// in fewer block RAMs than it counts. A FIFO of 16 × 8192 on the HX1K's 16
// block RAMs is written, as the agent's fifo_setup writes the same request.
// A clock asked for at the bound the last build's timing advice gave its
// logic lands above it, as icepll makes no setting there: the sheet says
// so, and Use asks for the PLL's fastest setting at or under it.
TEST_F(GeneratorSheetsRealTools, AnOutputAboveTheTimingAdvicesBoundOffersTheSettingUnderIt) {
  QUARNEL_NEEDS_PROGRAMS("icepll");
  BuildReport place;
  place.phase = BuildReport::Phase::placeAndRoute;
  place.timing = BuildReport::Timing{{{"pll_48m_clk", 38.13, 48, "u_pll_48m.uut", 48}}, {}};
  BuildRun run;
  run.reports = {place};
  model->lastRun.set(run);
  auto request = model->clocks().newClockRequest(34.31);
  request.name = "pll_48m";
  model->generatedBlocks().clockEditor.set(request);
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(waitFor([&] { return sheet->hasPlan(); }, 30s));
  const auto* over = sheet->resultArea()->findChild<QWidget*>("clockOverBound1");
  ASSERT_TRUE(over);
  const auto* words = over->findChild<QLabel*>("generatorMessage");
  ASSERT_TRUE(words);
  EXPECT_EQ(words->text().toStdString(),
            "34.5 MHz is above 34.31 MHz, the most the last build's timing allows the logic on it (a tenth below the "
            "38.13 MHz it reached). The PLL's nearest setting at or under that is 33.75 MHz.");
  auto* use = over->findChild<QPushButton*>("clockUseSetting");
  ASSERT_TRUE(use);
  EXPECT_EQ(use->text(), "Use 33.75 MHz");
  test::saveForReview(sheet, "clock-sheet-over-bound");
  QTest::mouseClick(use, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->request().outputs.front().mhz == 33.75; }));
  ASSERT_TRUE(waitFor([&] {
    return sheet->hasPlan() && (**sheet->plan()).outputs.front().achievedMHz == 33.75 &&
           !sheet->resultArea()->findChild<QWidget*>("clockOverBound1");
  }, 30s));
  EXPECT_EQ(sheet->outputField(0)->value(), 33.75);
}

TEST_F(GeneratorSheetsRealTools, TheFifoAndFilterSheetsShowWhatYosysMeasuredAndWriteWhatTheyWarnAbout) {
  auto request = model->memories().newFifoRequest(16);
  request.depth = 8192;
  request.name = model->memories().defaultFifoName(16, 8192);
  model->generatedBlocks().fifoEditor.set(request);
  auto* fifo = sheets->fifoSheet();
  ASSERT_TRUE(fifo);
  ASSERT_TRUE(waitFor([&] { return fifo->check() && !fifo->isChecking(); }, 120s));
  QStringList lines;
  for (const auto* label : fifo->resultArea()->findChildren<QLabel*>()) lines << label->text();
  EXPECT_TRUE(rowValue(fifo->resultArea(), "Block RAM").contains("SB_RAM40_4K")) << lines.join(" | ").toStdString();
  EXPECT_TRUE(rowValue(fifo->resultArea(), "Block RAM").contains(" of 16 block RAMs"));
  EXPECT_TRUE(lines.contains("The part has 16 block RAMs: this FIFO doesn't fit.")) << lines.join(" | ").toStdString();
  EXPECT_TRUE(fifo->createButton()->isEnabled());
  test::saveForReview(fifo, "fifo-sheet-yosys");
  QTest::mouseClick(fifo->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fifo->isCreated(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "blinky/src/fifos/fifo_16x8192.v"));
  QTest::mouseClick(fifo->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->fifoSheet(); }));

  model->generatedBlocks().filterEditor.set(model->filters().newFilterRequest());
  auto* filter = sheets->filterSheet();
  ASSERT_TRUE(filter);
  ASSERT_TRUE(waitFor([&] { return filter->check() && !filter->isChecking(); }, 180s));
  ASSERT_TRUE(filter->check()->cost && *filter->check()->cost)
      << (filter->check()->cost ? filter->check()->cost->error().message() : std::string("no cost"));
  EXPECT_TRUE(rowValue(filter->resultArea(), "Cost").endsWith(" logic cells"))
      << rowValue(filter->resultArea(), "Cost").toStdString();
  EXPECT_TRUE(rowValue(filter->resultArea(), "Clocks a Sample").startsWith("42"))
      << rowValue(filter->resultArea(), "Clocks a Sample").toStdString()
      << ": 8 a section and channel (a sum in 4 parts), and 18 after the last";
  test::saveForReview(filter, "filter-sheet-yosys");
  // Its multiplier, built from logic, needs more cells than the HX1K has:
  // the sheet says so and still offers Create.
  QStringList filterLines;
  for (const auto* label : filter->resultArea()->findChildren<QLabel*>()) filterLines << label->text();
  EXPECT_TRUE(filterLines.join(" | ").contains("This part doesn't have room for the filter: choose a lower order"))
      << filterLines.join(" | ").toStdString();
  EXPECT_TRUE(filter->createButton()->isEnabled());
}

}  // namespace
}  // namespace quarnel
