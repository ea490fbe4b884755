// The Virtual Inputs panel: choosing signals, their defaults and the
// clock, and the controls that set, pulse and read the inputs of the model
// core behind the simulated vxJTAG adapter; typed values that aren't
// numbers or don't fit are refused and write nothing.
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "instruments/VirtualInputsView.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/VirtualInputRig.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quarnel {
namespace {

using Values = VirtualInputsModel::VirtualInputValues;

// Each test gets its own project folder, simulated core, model and panel. Tests act on the panel's
// widgets and then check the stored project or the core, waiting for both, since changes reach
// them through the event loop.
class VirtualInputsViews : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
                 R"("top":"top","sources":["src/*.v"],"flow":{"buildWith":"openxc7"}})");
    folder.write("src/top.v", "module top(input clk, input rst, output [3:0] led);\n"
                              "  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
    // The tests rely on these declarations: speed is 5 bits wide, so 31 is its largest value, and
    // its initial 3 is the placeholder of an empty default. The one-bit go gets a switch in place
    // of a field.
    folder.write("src/core.v", "module core(input clk, input rst, output [3:0] led);\n"
                               "  reg go = 1'b0;\n  reg [4:0] speed = 5'd3;\nendmodule\n");
    // Comes last because the model reads the project and its sources from the folder.
    open();
  }
  /// The window's model on the folder, and the panel.
  void open() {
    WorkspaceModel::Services services;
    services.detectBoard = [](const ProjectFile&) { return DetectedBoard{std::nullopt, test::vxjtagDevice()}; };
    // The openers lead to the fixture's own core, so what the panel writes shows up in its write
    // count.
    services.pinSources = test::vxjtagOpeners(core);
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // The panel is built on references into the model, so it can be made only once the model
    // exists and must be gone before the model is.
    view = std::make_unique<VirtualInputsView>(*model, model->virtualInputs(), model->projectBoard(),
                                               model->programming());
    view->resize(900, 600);
    view->show();
  }
  void TearDown() override {
    // The panel goes first, as it still refers to the model that is closed next.
    view.reset();
    model->close();
  }
  // Records a build under the project's root in place of running one, then has the model and the
  // panel take it up. The reload isn't awaited here, so callers wait for the board rows to appear.
  void built() {
    test::recordVirtualInputBuild(model->rootURL);
    model->reloadTree();
    view->rebuild();
  }
  // Looks up the row first and the widget inside it second, because names such as "set", "value"
  // and "default" recur from row to row. A missing row gives null just as a missing widget does,
  // which the tests use to check that a control is absent.
  template <class T>
  T* in(const std::string& row, const QString& name) const {
    auto* box = view->findChild<QWidget*>(QString::fromStdString(row));
    return box ? box->findChild<T*>(name) : nullptr;
  }
  // Finds a refusal by how its text begins, since the labels are not looked up by name. The result
  // is empty when the row is missing or shows no refusal, so a wait can poll it while the panel
  // changes.
  QString problemUnder(const std::string& row) const {
    auto* box = view->findChild<QWidget*>(QString::fromStdString(row));
    QString text;
    for (auto* label : box ? box->findChildren<QLabel*>() : QList<QLabel*>{})
      if (label->text().startsWith("Not a number") || label->text().startsWith("Doesn't fit")) text = label->text();
    return text;
  }
  // Selecting everything first makes the typed text replace the old. Nothing is committed here:
  // the caller presses Return or clicks Set.
  void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  // Reads the model's project and not the widgets, so it shows what was really stored. It is empty
  // while the project has no virtual input settings.
  std::optional<VirtualInputSettings> stored() const { return model->project->value().project.virtualInputs; }

  test::TempFolder folder;
  // Made with the fixture, before SetUp runs, because open() hands it to the services. It outlives
  // a reopened model, and the tests hold on to it to count writes.
  std::shared_ptr<rigs::VirtualInputCoreModel> core =
      std::make_shared<rigs::VirtualInputCoreModel>(test::coreInputLayout().inputs);
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<VirtualInputsView> view;
};

TEST_F(VirtualInputsViews, ChoosesSignalsTheirDefaultsAndTheClock) {
  auto* enabled = view->findChild<QCheckBox*>("buildWithVirtualInputs");
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(enabled->isChecked());
  EXPECT_FALSE(view->findChild<QPushButton*>("buildAndProgram")->isEnabled());
  EXPECT_FALSE(view->findChild<QWidget*>("Clock")) << "no signal yet";

  auto* add = view->findChild<QToolButton*>("addSignal");
  ASSERT_TRUE(add && add->isEnabled());
  QAction* speed = nullptr;
  // The menu has two levels, a group for each scope and its signals below. The item's text puts
  // two spaces between the name and the width, and the match is exact.
  for (auto* group : add->menu()->actions())
    for (auto* item : group->menu() ? group->menu()->actions() : QList<QAction*>{})
      if (item->text() == "u_core.speed  [5]") speed = item;
  ASSERT_TRUE(speed) << "the instance's signals, with their widths";
  speed->trigger();
  ASSERT_TRUE(waitFor([&] { return stored() && stored()->inputs.size() == 1; }));
  EXPECT_TRUE(stored()->enabled) << "adding a signal turns them on";
  // The settings are stored before the panel has necessarily caught up, so the clock's picker is
  // awaited separately.
  ASSERT_TRUE(waitFor([&] { return view->findChild<QComboBox*>("clock") != nullptr; }));
  EXPECT_EQ(view->findChild<QComboBox*>("clock")->currentText(), "clk") << "the top's clk without a choice";

  auto* field = in<QLineEdit>("signal:u_core.speed", "default");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->placeholderText(), "3") << "the source's value";
  // 0x3F is 63, above the 31 that 5 bits hold, so the text is a valid number and is refused for
  // its size alone.
  typeInto(field, "0x3F");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !problemUnder("signal:u_core.speed").isEmpty(); }));
  EXPECT_EQ(problemUnder("signal:u_core.speed"), "Doesn't fit in 5 bits: at most 31 \u00B7 0x1F.");
  EXPECT_FALSE(stored()->inputs.front().defaultValue) << "a refused default isn't stored";
  // The field is looked up again before each entry, because showing a refusal may rebuild the row
  // and leave the earlier pointer behind.
  field = in<QLineEdit>("signal:u_core.speed", "default");
  typeInto(field, "abc");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return problemUnder("signal:u_core.speed").startsWith("Not a number"); }));
  EXPECT_EQ(problemUnder("signal:u_core.speed"),
            "Not a number: write 5, 0x1F or 0b101, or leave it empty for the source's value.");
  field = in<QLineEdit>("signal:u_core.speed", "default");
  // Spaces around the number and underscores within it are accepted: this is read as 10 in
  // decimal.
  typeInto(field, " 1_0 ");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return stored()->inputs.front().defaultValue == 10u; }));

  QTest::mouseClick(in<QToolButton>("signal:u_core.speed", "remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return stored()->inputs.empty(); }));
  EXPECT_TRUE(stored()->enabled) << "removing the last signal leaves them on";
}

TEST_F(VirtualInputsViews, SetsPulsesAndReadsOnTheBoardAndRefusesWhatDoesntFit) {
  bool saved = false;
  // Neither signal gets a default of its own, so the source's values stand. Going through the
  // model skips the choosing of signals, which has its own test.
  model->virtualInputs().setVirtualInputSettings(true, {{"u_core.go", std::nullopt}, {"u_core.speed", std::nullopt}}, "clk",
                                                 [&](auto) { saved = true; });
  ASSERT_TRUE(waitFor([&] { return saved; }));
  built();
  ASSERT_TRUE(waitFor([&] { return in<QPushButton>("board:u_core.speed", "set") != nullptr; }));
  EXPECT_FALSE(in<QLineEdit>("board:u_core.go", "value")) << "a one-bit input has a switch";
  EXPECT_TRUE(in<QCheckBox>("board:u_core.go", "switch"));

  auto* field = in<QLineEdit>("board:u_core.speed", "value");
  typeInto(field, "0x11");
  QTest::mouseClick(in<QPushButton>("board:u_core.speed", "set"), Qt::LeftButton);
  // The whole map is compared: 0x11 arrives as 17 for speed, and go must still be 0, so setting
  // one input leaves the other alone.
  ASSERT_TRUE(waitFor([&] { return model->virtualInputs().virtualInputs->values.get() == Values{{"u_core.go", 0}, {"u_core.speed", 17}}; }))
      << model->virtualInputs().virtualInputs->failure.get().value_or("");
  ASSERT_TRUE(waitFor([&] { return in<QLabel>("board:u_core.speed", "readBack") != nullptr; }));
  EXPECT_EQ(in<QLabel>("board:u_core.speed", "readBack")->text(), "17 \u00B7 0x11");
  EXPECT_TRUE(waitFor([&] {
    auto* status = view->findChild<QLabel*>("status");
    return status && status->text() == "Values as read back from the chip.";
  }));
  // This count is the baseline for the rest of the test: refusals must leave it at 1, and the
  // pulse must take it to 2.
  EXPECT_EQ(core->writes, 1);

  // What isn't a number, or doesn't fit, is refused under its row.
  for (const auto& [typed, refusal] : std::vector<std::pair<QString, QString>>{
           {"abc", "Not a number: write 5, 0x1F or 0b101."},
           {"0x1FF", "Doesn't fit in 5 bits: at most 31 \u00B7 0x1F."}}) {
    typeInto(in<QLineEdit>("board:u_core.speed", "value"), typed);
    QTest::mouseClick(in<QPushButton>("board:u_core.speed", "set"), Qt::LeftButton);
    // Waiting for the exact sentence matters on the second pass, when the first refusal may still
    // be showing. 0x1FF is 511, a proper number that is too large for 5 bits.
    ASSERT_TRUE(waitFor([&] { return problemUnder("board:u_core.speed") == refusal; })) << typed.toStdString();
    EXPECT_EQ(core->writes, 1) << "nothing written for " << typed.toStdString();
  }

  QTest::mouseClick(in<QPushButton>("board:u_core.go", "pulse"), Qt::LeftButton);
  // Both conditions are needed: the count alone could be reached while the operation is still
  // running, before the values are final.
  ASSERT_TRUE(waitFor([&] { return core->writes == 2 && !model->virtualInputs().virtualInputs->isActive.get(); }));
  EXPECT_EQ(model->virtualInputs().virtualInputs->values.get().at("u_core.go"), 0u) << "the pulse is over";
  QTest::mouseClick(view->findChild<QPushButton*>("read"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !model->virtualInputs().virtualInputs->isActive.get(); }));
  EXPECT_EQ(core->writes, 2) << "Read writes nothing";
  test::saveForReview(view.get(), "virtual-inputs-panel");
}

// On iCE40 the panel says why before anything is ticked and offers nothing
// that would switch them on; switched on elsewhere, they can be switched off.
TEST_F(VirtualInputsViews, APartWithoutThemSaysWhyAndOffersNothingToTick) {
  // Closes the panel and then the model, rewrites the project for an iCE40 part and opens it
  // again. The enabled flag is written straight into the file, since the panel wouldn't let it be
  // ticked for this family.
  const auto reopen = [&](bool enabled) {
    view.reset();
    model->close();
    folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                 R"("top":"top","sources":["src/*.v"],"virtualInputs":{"enabled":)" +
                     std::string(enabled ? "true" : "false") + R"(,"inputs":[]}})");
    open();
  };
  reopen(false);
  auto* reason = view->findChild<QLabel*>("unavailableReason");
  ASSERT_TRUE(reason);
  EXPECT_TRUE(reason->text().contains("Quarnel can't reach the JTAG of this family (ice40)")) << reason->text().toStdString();
  EXPECT_TRUE(reason->text().contains("Builds go on without them."));
  EXPECT_FALSE(view->findChild<QCheckBox*>("buildWithVirtualInputs")->isEnabled());
  EXPECT_FALSE(view->findChild<QToolButton*>("addSignal")->isEnabled());
  EXPECT_FALSE(view->findChild<QPushButton*>("buildAndProgram")->isEnabled());
  EXPECT_FALSE(view->findChild<QLabel*>("status")) << "no \"add a signal first\" where none can be added";

  // With the setting already on in the file, the same box that was disabled above must now be
  // usable, and one click has to store it as off.
  reopen(true);
  auto* enabled = view->findChild<QCheckBox*>("buildWithVirtualInputs");
  ASSERT_TRUE(enabled->isEnabled() && enabled->isChecked());
  enabled->click();
  ASSERT_TRUE(waitFor([&] { return stored() && !stored()->enabled; }));
}

}  // namespace
}  // namespace quarnel
