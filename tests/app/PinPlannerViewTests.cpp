// The pin planner: its header, filter and table from the workspace's
// report, and every edit of a row going through the workspace's pin
// operations, which rewrite the constraint file; failures in the "Pins"
// alert.
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "boards/ConstraintReader.hpp"
#include "pins/PinPlannerView.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/VirtualInputRig.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QApplication>
#include <QToolButton>
#include <QTest>

namespace quarnel {
namespace {

// SetUp only writes files and builds the board library. Loading waits for open(), so a test can
// first replace the source or the constraints.
class PinPlannerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("src/top.v", "module top(input clk, input btn, output [1:0] led, output spare);\nendmodule\n");
    folder.write("constraints/top.pcf",
                 "# pins\r\nset_io clk 21\r\nset_io led[0] 99  # LED D1\r\nset_io gone 44\r\nset_io\r\n");
    BoardLibrary::Entry stick;
    stick.board.id = "stick";
    stick.board.name = "Stick";
    // The target equals the one open() writes into the project, so the board fits the project's
    // device and package.
    stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
    stick.board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12}};
    // Pins 99, 98 and 97 cover the cases needed: one already used by led[0], one free, and one
    // active-low.
    stick.board.signals = {{.name = "led[0]", .pin = "99", .group = "LED", .label = "LED D1"},
                           {.name = "led[1]", .pin = "98", .group = "LED", .label = "LED D2 (PMOD 2 snap-off)"},
                           {.name = "btn_n", .pin = "97", .group = "Buttons", .label = "button", .activeLow = true}};
    boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
  }
  // The board argument is a piece of JSON placed after the constraints, so it brings its own
  // leading comma. Passing an empty string leaves boardId out, and an empty top gives a project
  // without a top module.
  void open(std::string_view board = R"(,"boardId":"stick")", std::string_view top = "top") {
    folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":")" +
                     std::string(top) + R"(",)"
                 R"("sources":["src/*.v"],"constraints":["constraints/*.pcf"])" + std::string(board) + "}");
    WorkspaceModel::Services services;
    services.boards = [this] { return boards; };
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    // The report is made apart from the tree, so both must be there before the view is built on
    // them.
    ASSERT_TRUE(waitFor([&] { return loaded && model->pins().pinReport.get().has_value(); }));
    view = std::make_unique<PinPlannerView>(*model, model->pins(), model->livePins(), model->virtualInputs(),
                                          model->projectBoard());
    view->resize(1400, 600);
    view->show();
  }
  // The view was built on parts of the model, so it goes first. The model is null when a test ends
  // before open() has made it.
  void TearDown() override {
    view.reset();
    if (model) model->close();
  }
  // Cells are found by object name, first as a label, then as a button. The plain QWidget search
  // comes last because it would match those two as well; it serves the status cell, whose text is
  // in a child label. The bracketed results let a poll go on while rows are being replaced and
  // make a failed check readable.
  QString text(const std::string& row, const char* cell) const {
    auto* r = view->row(row);
    if (!r) return "(no row)";
    if (auto* label = r->findChild<QLabel*>(cell)) return label->text();
    if (auto* button = r->findChild<QAbstractButton*>(cell)) return button->text();
    if (auto* status = r->findChild<QWidget*>(cell)) return status->findChild<QLabel*>("statusText")->text();
    return "(no cell)";
  }
  QMenu* menu(const std::string& row, const char* cell) const {
    auto* button = view->row(row)->findChild<QToolButton*>(cell);
    // The signal is sent by hand so that a menu filled just before it opens has its actions,
    // without a popup appearing.
    Q_EMIT button->menu()->aboutToShow();
    return button->menu();
  }
  // The whole text must match. A null result means no such entry, which the tests check for.
  static QAction* action(QMenu* menu, const QString& text) {
    for (auto* action : menu->actions())
      if (action->text() == text) return action;
    return nullptr;
  }
  std::vector<std::string> rowNames() const {
    std::vector<std::string> names;
    for (auto* row : view->rows()) names.push_back(row->reportRow().name);
    return names;
  }
  // The file is compared byte for byte, so a changed line ending or a lost comment counts as a
  // failure. The clk row must be visible as well, since the file can be written before the view
  // has its new rows.
  bool settledOn(const std::string& expected) {
    return waitFor([&] { return folder.read("constraints/top.pcf") == expected && view->row("clk") &&
                                view->row("clk")->isVisible(); });
  }

  test::TempFolder folder;
  std::shared_ptr<const BoardLibrary> boards;
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<PinPlannerView> view;
};

// An empty project's top has no ports and its constraints name every
// signal of the board: those unused are nothing to look at, while a line
// for a name the board doesn't give its pin still is.
TEST_F(PinPlannerViewTest, TheBoardsUnusedSignalsAreNothingToLookAt) {
  folder.write("src/top.v", "module top (\n);\n\nendmodule\n");
  // The generated file has a line for each of the board's signals, and none of them has a port
  // here. Only the added ledd, which isn't a signal of the board, should count.
  folder.write("constraints/top.pcf",
               ConstraintReader::boardConstraintsFile(boards->entries.front().board, ConstraintFormat::pcf) +
                   "set_io ledd 96\n");
  open();
  ASSERT_TRUE(view->summary());
  EXPECT_EQ(view->summary()->findChild<QLabel*>("statusText")->text(), "1 to look at");
  EXPECT_EQ(text("led[1]", "status"), "Unused board signal");
  EXPECT_EQ(text("ledd", "status"), "No such port");
}

TEST_F(PinPlannerViewTest, HeaderFilterAndCells) {
  open();
  EXPECT_EQ(view->title()->text(), "Pins of top");
  EXPECT_EQ(view->subtitle()->text(), "Board: Stick");
  ASSERT_TRUE(view->summary());
  // The four are btn, led[1] and spare, which have no pin, and gone, which has no port. clk and
  // led[0] are placed.
  EXPECT_EQ(view->summary()->findChild<QLabel*>("statusText")->text(), "4 to look at");
  EXPECT_EQ(view->headings(),
            (QStringList{"Port", "Direction", "Pin", "Bank", "Board Signal", "Pull", "Status"}))
      << "PCF writes a pull only";
  // Ports come in the order of the module, a vector from its highest bit down, and constraints
  // without a port at the end.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"clk", "btn", "led[1]", "led[0]", "spare", "gone"}));
  EXPECT_EQ(text("clk", "direction"), "Input");
  EXPECT_EQ(text("clk", "bank"), "3") << "from the shipped package pins";
  EXPECT_EQ(text("clk", "status"), "Placed");
  // The signal is found through the pin: led[0] is on 99, which the board calls led[0], and its
  // label follows the dot.
  EXPECT_EQ(text("led[0]", "signal"), "led[0] · LED D1");
  EXPECT_EQ(text("led[1]", "signal"), "—");
  EXPECT_EQ(text("led[1]", "status"), "No pin");
  EXPECT_EQ(text("led[1]", "pull"), "—");
  EXPECT_FALSE(view->row("led[1]")->findChild<QToolButton*>("pull")->isEnabled()) << "no pin yet";
  EXPECT_EQ(text("gone", "status"), "No such port");
  EXPECT_FALSE(view->row("gone")->pinField()->isEnabled());
  EXPECT_TRUE(view->row("gone")->findChild<QPushButton*>("remove")) << "a constraint no port has";
  EXPECT_FALSE(view->row("clk")->findChild<QPushButton*>("remove"));
  EXPECT_TRUE(view->row("gone")->findChild<QToolButton*>("show"));
  EXPECT_FALSE(view->row("spare")->findChild<QToolButton*>("show")) << "no file line to show";
  ASSERT_TRUE(view->unreadable());
  const auto lines = view->unreadable()->findChildren<QLabel*>();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->text(), "Lines Quarnel couldn't read:");
  EXPECT_TRUE(lines[1]->text().startsWith("constraints/top.pcf:5: ")) << lines[1]->text().toStdString();

  QTest::mouseClick(view->filterButton(PinPlannerView::Filter::unassigned), Qt::LeftButton);
  // gone is missing from this filter because it has a pin, 44. The problems filter below adds it,
  // as its trouble is the missing port.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"btn", "led[1]", "spare"}));
  QTest::mouseClick(view->filterButton(PinPlannerView::Filter::problems), Qt::LeftButton);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"btn", "led[1]", "spare", "gone"}));
  EXPECT_EQ(view->summary()->findChild<QLabel*>("statusText")->text(), "4 to look at") << "the whole report";
  test::saveForReview(view.get(), "pin-planner-board");
}

TEST_F(PinPlannerViewTest, TheDirectionColumnHoldsItsLongestWord) {
  // An inout port is needed here, as its direction has the longest name.
  folder.write("src/top.v", "module top(input clk, inout sda);\nendmodule\n");
  open();
  ASSERT_TRUE(view->row("sda"));
  auto* direction = view->row("sda")->findChild<QLabel*>("direction");
  ASSERT_TRUE(direction);
  EXPECT_EQ(direction->text(), "Bidirectional");
  // The layout is settled only once pending events have run, so the width is read after them. It
  // is compared with the text in the label's own font, which keeps the check independent of the
  // system's font.
  QApplication::processEvents();
  EXPECT_GE(direction->width(), direction->fontMetrics().horizontalAdvance("Bidirectional"));
}

// The steps build on one another: each expected file contains the edits made before it.
TEST_F(PinPlannerViewTest, EditsGoThroughTheWorkspace) {
  open();
  // The board's signals by group, clocks first, each with its pin and user.
  auto* signals = menu("led[1]", "signal");
  QStringList sections;
  // Section titles are the separators of the menu that carry a text.
  for (auto* a : signals->actions())
    if (a->isSeparator()) sections << a->text();
  EXPECT_EQ(sections, (QStringList{"Clocks", "LED", "Buttons"}));
  // A pin already taken names its port, while the free pin 98 is listed without a note.
  EXPECT_TRUE(action(signals, "clk · 21 — used by clk"));
  ASSERT_TRUE(action(signals, "led[1] · LED D2 (PMOD 2 snap-off) · 98"));
  action(signals, "led[1] · LED D2 (PMOD 2 snap-off) · 98")->trigger();
  // The new line is added at the end with the file's CRLF ending. The lines before it stay as they
  // were, the unreadable one included.
  ASSERT_TRUE(settledOn("# pins\r\nset_io clk 21\r\nset_io led[0] 99  # LED D1\r\nset_io gone 44\r\nset_io\r\n"
                        "set_io -nowarn led[1] 98\r\n"));
  ASSERT_TRUE(waitFor([&] { return text("led[1]", "status") == "Placed"; }));
  EXPECT_EQ(text("led[1]", "signal"), "led[1] · LED D2 (PMOD 2 snap-off)") << "the column fits the label";

  // A pin typed moves led[0]; the old pin's board label goes with it.
  auto* field = view->row("led[0]")->pinField();
  field->setText("97");
  QTest::keyClick(field, Qt::Key_Return);
  // Pin 97 is the board's button, so the comment changes from LED D1 to button. The line keeps its
  // place in the file.
  ASSERT_TRUE(settledOn("# pins\r\nset_io clk 21\r\nset_io led[0] 97  # button\r\nset_io gone 44\r\nset_io\r\n"
                        "set_io -nowarn led[1] 98\r\n"));
  // The file and the status are updated at different times, so the status is waited for
  // separately.
  ASSERT_TRUE(waitFor([&] { return text("led[0]", "status") == "Active-low board pin"; }))
      << "the board's button is active-low, led isn't named so";

  action(menu("led[1]", "pull"), "Pull-up")->trigger();
  ASSERT_TRUE(waitFor([&] { return text("led[1]", "pull") == "Pull-up"; }));
  QTest::mouseClick(view->row("gone")->findChild<QPushButton*>("remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !view->row("gone"); }));

  // A bus onto a board group from the context menu.
  auto context = view->row("led[1]")->contextMenu();
  ASSERT_TRUE(context);
  auto* assign = context->actions().front()->menu();
  EXPECT_EQ(context->actions().front()->text(), "Assign led to");
  // The group gives led[0] pin 99 and led[1] pin 98. led[0] was moved to 97 above, so finding it
  // on 99 with its LED D1 comment again shows that the assignment was written.
  action(assign, "LED")->trigger();
  ASSERT_TRUE(waitFor([&] { return folder.read("constraints/top.pcf").find("led[0] 99  # LED D1") != std::string::npos; }))
      << folder.read("constraints/top.pcf");
  EXPECT_FALSE(view->row("clk")->contextMenu()) << "not a bit of a vector";
}

TEST_F(PinPlannerViewTest, FailuresShowInTheAlertAndShowRevealsTheLine) {
  open();
  auto* field = view->row("clk")->pinField();
  field->setText("1000");
  QTest::keyClick(field, Qt::Key_Return);
  // The alert is expected as soon as Return is pressed: the pin is refused against the package's
  // list, with no wait for a file change.
  ASSERT_TRUE(view->alert());
  EXPECT_EQ(view->alert()->windowTitle(), "Pins");
  EXPECT_EQ(view->alert()->text(), "The package has no pin 1000.");
  // An empty field takes the pin away. The same field is used again, so the refused edit must have
  // left the row in place.
  field->setText("");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return !view->alert(); })) << "a success clears the failure";
  ASSERT_TRUE(waitFor([&] { return view->row("clk") && text("clk", "status") == "No pin"; }));

  // Show selects the constraint file that holds the row's line, which opens it in the workspace.
  QTest::mouseClick(view->row("gone")->findChild<QToolButton*>("show"), Qt::LeftButton);
  EXPECT_EQ(model->selection.get(), folder.path() / "constraints/top.pcf");
}

TEST_F(PinPlannerViewTest, WithoutABoardPinsComeFromThePackage) {
  // The library still holds a board for this very target, but the project names none, so the
  // planner must not pick it on its own.
  open("");
  EXPECT_EQ(view->subtitle()->text(), "No board: pins are checked against the constraints only.");
  EXPECT_TRUE(view->headings().contains("Package Pin"));
  EXPECT_EQ(text("led[1]", "packagePin"), "Choose…");
  // The package's own note on a pin follows its number, and a pin without one, such as 98 below,
  // shows the number alone.
  EXPECT_EQ(text("clk", "packagePin"), "21 · GBIN");
  auto* pins = menu("led[1]", "packagePin");
  // The package's pins are grouped under their bank, where the board's signals had their groups.
  EXPECT_EQ(pins->actions().front()->text(), "Bank 0");
  EXPECT_TRUE(action(pins, "99 — used by led[0]"));
  action(pins, "98")->trigger();
  ASSERT_TRUE(waitFor([&] { return text("led[1]", "packagePin") == "98"; }));
  EXPECT_FALSE(view->row("led[1]")->contextMenu()) << "no board, no groups";
}

TEST_F(PinPlannerViewTest, TheVirtualInputsOfTheLastBuildShowAboveTheTable) {
  open();
  EXPECT_FALSE(view->virtualInputStrip()) << "no build yet";
  // The build is recorded while no view exists, and the new view is built on the same model. The
  // strip must therefore be found from the project folder when the view is made.
  view.reset();
  test::recordVirtualInputBuild(folder.path());
  view = std::make_unique<PinPlannerView>(*model, model->pins(), model->livePins(), model->virtualInputs(),
                                          model->projectBoard());
  view->show();
  ASSERT_TRUE(view->virtualInputStrip());
  EXPECT_TRUE(view->virtualInputStrip()->isVisible());
}

TEST_F(PinPlannerViewTest, NoTopModule) {
  // The source has no module and the project names no top, but the constraint file still lists
  // pins. Those lines alone must not produce a summary.
  folder.write("src/top.v", "// nothing yet\n");
  open(R"(,"boardId":"stick")", "");
  // The notice is put into the content area, so it is looked for there and given time to appear.
  ASSERT_TRUE(waitFor([&] { return view->content()->findChild<QWidget*>("noTopModule"); }));
  EXPECT_EQ(view->title()->text(), "Pins of —");
  EXPECT_FALSE(view->summary()) << "no rows show, so none are counted, nor all placed";
}

}  // namespace
}  // namespace quarnel
