// The generator sheets on a copy of the iCE40 example with the installed
// tools: the clock sheet plans with icepll and its PLL builds into the
// design; the FIFO and filter checks show what yosys measured, and Create
// writes the block.
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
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
/// divider values icepll wrote into it (simple feedback).
std::optional<double> pllOutputMHz(const std::string& module, double inputMHz) {
  const auto divider = [&](const char* name) -> std::optional<int> {
    std::smatch found;
    if (!std::regex_search(module, found, std::regex(std::string("\\.") + name + R"(\(\d+'b([01]+)\))")))
      return std::nullopt;
    return std::stoi(found[1].str(), nullptr, 2);
  };
  const auto r = divider("DIVR"), f = divider("DIVF"), q = divider("DIVQ");
  if (!r || !f || !q) return std::nullopt;
  return inputMHz * (*f + 1) / ((*r + 1) * double(1 << *q));
}

TEST_F(GeneratorSheetsRealTools, AClockFromTheSheetIsPlannedByIcepllAndBuildsIntoOnePLL) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "nextpnr-ice40", "icepack");
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(100));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  sheet->outputField(0)->edit()->selectAll();
  QTest::keyClicks(sheet->outputField(0)->edit(), "48");
  ASSERT_TRUE(waitFor([&] { return sheet->request().outputs.front().mhz == 48 && sheet->hasPlan() && !sheet->isCalculating(); },
                      60s));
  EXPECT_EQ(sheet->request().inputMHz, 12.0) << "the iCEstick's clock";
  EXPECT_EQ(sheet->plan()->value().primitive, "SB_PLL40_CORE");
  const double planned = sheet->plan()->value().outputs.front().achievedMHz;
  EXPECT_EQ(planned, 48.0);
  EXPECT_EQ(sheet->resultArea()->findChild<QLabel*>("clockReaches")->text(), "48 MHz");
  ASSERT_TRUE(sheet->insertBox()->isChecked());
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->clockSheet(); }, 30s));

  const auto module = folder.read("blinky/src/clocks/pll_48m.v");
  EXPECT_EQ(pllOutputMHz(module, 12), planned) << module;
  auto top = folder.read("blinky/src/blinky.v");
  ASSERT_NE(top.find("pll_48m u_pll_48m ("), std::string::npos) << top;
  // The counter runs on the PLL's clock, so synthesis keeps the PLL.
  const auto edge = top.find("posedge clk)");
  ASSERT_NE(edge, std::string::npos);
  top.replace(edge, std::string_view("posedge clk)").size(), "posedge pll_48m_clk)");
  folder.write("blinky/src/blinky.v", top);

  ASSERT_TRUE(model->builds().build());
  ASSERT_TRUE(waitFor([&] { return !model->isBuilding.get(); }, 300s));
  ASSERT_TRUE(model->lastRun.get()) << model->console.buffer().plainText();
  const auto& run = model->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << model->console.buffer().plainText();
  const auto placed = run.reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(placed && placed->utilization);
  const auto pll = std::ranges::find(*placed->utilization, std::string("ICESTORM_PLL"), &BuildReport::Resource::name);
  ASSERT_NE(pll, placed->utilization->end());
  EXPECT_EQ(pll->used, 1);
}

TEST_F(GeneratorSheetsRealTools, TheFifoAndFilterSheetsShowWhatYosysMeasuredAndWriteTheirBlocks) {
  model->generatedBlocks().fifoEditor.set(model->memories().newFifoRequest(8));
  auto* fifo = sheets->fifoSheet();
  ASSERT_TRUE(fifo);
  ASSERT_TRUE(waitFor([&] { return fifo->check() && !fifo->isChecking(); }, 120s));
  QStringList lines;
  for (const auto* label : fifo->resultArea()->findChildren<QLabel*>()) lines << label->text();
  EXPECT_TRUE(rowValue(fifo->resultArea(), "Block RAM").contains("SB_RAM40_4K")) << lines.join(" | ").toStdString();
  EXPECT_TRUE(rowValue(fifo->resultArea(), "Block RAM").contains(" of 16 block RAMs"));
  test::saveForReview(fifo, "fifo-sheet-yosys");
  QTest::mouseClick(fifo->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fifo->isCreated(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "blinky/src/fifos/fifo_8x512.v"));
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
  EXPECT_TRUE(rowValue(filter->resultArea(), "Clocks a Sample").startsWith("43")) << "20 a section and 3";
  test::saveForReview(filter, "filter-sheet-yosys");
  QTest::mouseClick(filter->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return filter->isCreated(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "blinky/sim/filters/lowpass_1k_tb.v"));
}

}  // namespace
}  // namespace quarnel
