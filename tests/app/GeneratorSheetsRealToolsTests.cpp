// The FIFO and filter sheets on a copy of the iCE40 example with the
// installed yosys: the check shows what yosys measured, and Create writes
// the block.
#include "common/TestSupport.hpp"
#include "generators/FifoSheet.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/GeneratorSheets.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/WorkspaceTestSupport.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <QFormLayout>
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
    sheets = new GeneratorSheets(model, &window);
  }
  void TearDown() override {
    if (model) model->close();
  }
};

TEST_F(GeneratorSheetsRealTools, TheFifoAndFilterSheetsShowWhatYosysMeasuredAndWriteTheirBlocks) {
  model->fifoEditor.set(model->newFifoRequest(8));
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

  model->filterEditor.set(model->newFilterRequest());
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
