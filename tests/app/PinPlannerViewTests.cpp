// The Pins panel: a row per port bit from the workspace's report, and an
// edit in a row rewriting the constraint file through the workspace.
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "pins/PinPlannerView.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/PinsModel.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace quarnel {
namespace {

class PinPlannerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"top",)"
                 R"("sources":["src/*.v"],"constraints":["constraints/*.pcf"],"boardId":"stick"})");
    folder.write("src/top.v", "module top(input clk, output [1:0] led);\nendmodule\n");
    folder.write("constraints/top.pcf", "# pins\r\nset_io clk 21\r\n");
    BoardLibrary::Entry stick;
    stick.board.id = "stick";
    stick.board.name = "Stick";
    stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
    stick.board.signals = {{.name = "led[0]", .pin = "99", .group = "LED"}, {.name = "led[1]", .pin = "98", .group = "LED"}};
    boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
    WorkspaceModel::Services services;
    services.boards = [this] { return boards; };
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded && model->pins().pinReport.get().has_value(); }));
    view = std::make_unique<PinPlannerView>(*model);
    view->resize(900, 400);
    view->show();
  }
  void TearDown() override {
    view.reset();
    model->close();
  }
  int rowOf(const QString& name) const {
    for (int r = 0; r < view->table()->rowCount(); ++r)
      if (view->table()->item(r, PinPlannerView::port)->text() == name) return r;
    return -1;
  }
  QString cell(const QString& name, PinPlannerView::Column column) const {
    const int row = rowOf(name);
    return row < 0 ? QString("(no row)") : view->table()->item(row, column)->text();
  }

  test::TempFolder folder;
  std::shared_ptr<const BoardLibrary> boards;
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<PinPlannerView> view;
};

TEST_F(PinPlannerViewTest, RowsShowEachBitAndEditsRewriteTheFile) {
  EXPECT_EQ(view->table()->rowCount(), 3);
  EXPECT_EQ(cell("clk", PinPlannerView::pin), "21");
  EXPECT_EQ(cell("clk", PinPlannerView::bank), "3") << "from the shipped package pins";
  EXPECT_EQ(cell("led[0]", PinPlannerView::status), "No pin");
  EXPECT_TRUE(view->choices(rowOf("led[0]"), PinPlannerView::pin).contains("led[1]")) << "the board's free signals";

  // Through the cell's editor, as a user types a pin and presses Return.
  const auto index = view->table()->model()->index(rowOf("led[1]"), PinPlannerView::pin);
  view->table()->setCurrentIndex(index);
  view->table()->edit(index);
  auto* box = view->table()->viewport()->findChild<QComboBox*>();
  ASSERT_TRUE(box);
  box->setEditText("98");
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return cell("led[1]", PinPlannerView::pin) == "98"; }));
  EXPECT_EQ(folder.read("constraints/top.pcf"), "# pins\r\nset_io clk 21\r\nset_io -nowarn led[1] 98\r\n")
      << "the file's own line endings";

  // A board signal chosen by name brings its pin.
  view->edit(rowOf("led[0]"), PinPlannerView::pin, "led[0]");
  ASSERT_TRUE(waitFor([&] { return cell("led[0]", PinPlannerView::pin) == "99"; }));
  EXPECT_EQ(cell("led[0]", PinPlannerView::boardSignal), "led[0]");

  view->edit(rowOf("led[0]"), PinPlannerView::pull, "up");
  ASSERT_TRUE(waitFor([&] { return cell("led[0]", PinPlannerView::pull) == "up"; }));
  view->edit(rowOf("clk"), PinPlannerView::pin, "1000");
  EXPECT_EQ(view->message()->text(), "The package has no pin 1000.");
  EXPECT_TRUE(view->message()->isVisible());
  view->edit(rowOf("clk"), PinPlannerView::pin, "");
  ASSERT_TRUE(waitFor([&] { return cell("clk", PinPlannerView::status) == "No pin"; }));
  EXPECT_FALSE(view->message()->isVisible());
}

}  // namespace
}  // namespace quarnel
