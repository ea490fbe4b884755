// The clock, FIFO and filter sheets: opened from the Project menu's
// requests, edited as a user types, creating, reopening from the
// generated-file bar and the file menu, and removing their blocks; their
// words and the response plot's points and axes.
#include "app/QtInUSEnglish.hpp"
#include "common/TestSupport.hpp"
#include "editor/GeneratedFileBar.hpp"
#include "generators/ClockSheet.hpp"
#include "generators/FifoSheet.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "generators/GeneratorSheets.hpp"
#include "generators/NumberField.hpp"
#include "generators/SectionBox.hpp"
#include "navigator/FileActionsMenu.hpp"
#include "shell/AppearanceSettings.hpp"
#include "support/KeptScrollBar.hpp"
#include "support/OpaqueColour.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectCommands.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <tuple>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Builds the smallest project text these tests need. Family and device go into the JSON as they
// are, unescaped, so they must hold no quotes or backslashes: ("ecp5", "25k") gives a target with
// family ecp5 and device 25k, and top as the top module. Tests that need a package, constraints or
// stored clocks write their own JSON.
std::string projectFor(std::string_view family, std::string_view device) {
  return std::string(R"({"schema":1,"name":"p","target":{"family":")") + std::string(family) + R"(","device":")" +
         std::string(device) + R"("},"top":"top"})";
}

/// Types into a number field as a user does: the old text selected, the
/// new one keyed in.
void type(NumberField* field, const QString& text) {
  // The selection makes the first key replace the old text; without it the keys would land in what
  // is already there. The keys go in one at a time, so the sheet sees the values on the way:
  // typing 1024 passes 1, 10 and 102.
  field->edit()->selectAll();
  QTest::keyClicks(field->edit(), text);
}

/// The texts of a result area's lines, in order.
QStringList messages(const QWidget* area) {
  // The search goes through all descendants and takes only labels with this object name, so value
  // labels such as clockReaches stay out. An area without messages gives an empty list.
  QStringList texts;
  for (const auto* label : area->findChildren<QLabel*>("generatorMessage")) texts << label->text();
  return texts;
}

// Asks whether the progress row would show if the area did, which works although most tests leave
// the window hidden. An area without such a row counts as not spinning.
bool spinning(const QWidget* area) {
  const auto* progress = area->findChild<QWidget*>("generatorProgress");
  return progress && progress->isVisibleTo(area);
}

// A project in a temporary folder, a model opened on it and the sheets that follow the model. A
// test sets one of the model's editor requests, or performs the menu command, and then takes the
// open sheet from `sheets`; a null sheet means none is open. Members are destroyed in reverse
// order, so the window goes before the model and the model before its folder.
struct GeneratorSheetsTest : testing::Test {
  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;
  QWidget window;
  GeneratorSheets* sheets = nullptr;
  // Filled by the putOnClipboard hook that open() sets, so a test can compare what Copy handed
  // over.
  QString clipboard;

  // The default is a 7-series part, whose clocks are planned without an outside calculator, so a
  // plan can succeed here although no tool is found.
  void SetUp() override { open(projectFor("xilinx7", "xc7a35t")); }
  // May be called again by a test that wants another project: it closes the first model and
  // replaces the project file and the top. Other files in the folder stay, so constraints written
  // before the call are there when the new model loads.
  void open(const std::string& projectText,
            std::string_view topText = "module top(input clk, output led);\n    assign led = 1'b0;\nendmodule\n") {
    // On the first call there is no model yet. On a later one the old model is closed before the
    // files under it are rewritten.
    if (model) model->close();
    folder.write("p.quarnel", projectText);
    folder.write("src/top.v", topText);
    WorkspaceModel::Services services;
    // No outside tools: the checks answer at once, without an estimate
    // run, and a family whose PLL needs a calculator finds none.
    services.makeResolver = [] {
      // Both folder lists are emptied, so the result doesn't depend on what the machine has
      // installed; a yosys found through either could change the messages and costs the tests
      // compare.
      ToolResolver resolver;
      resolver.wellKnownFolders = {};
      resolver.pathFolders = {};
      return resolver;
    };
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    // Both conditions are needed before a test goes on: the callback says the tree was read, and
    // the tests read the project straight after.
    ASSERT_TRUE(waitFor([&] { return loaded && model->project.get(); }));
    window.resize(900, 700);
    // The old sheets were built on the closed model's parts, so they go before new ones are made.
    // On the first call the pointer is null, which delete accepts.
    delete sheets;
    sheets = new GeneratorSheets(model, model->generatedBlocks(), model->clocks(), model->memories(), model->filters(),
                                 model->roms(), model->projectBoard(), &window);
    // Answers the question asked before a block is removed, so a click on Remove runs through
    // without anyone to reply.
    GeneratorFields::removalAnswer = [](const std::string&) { return true; };
    GeneratorSheet::putOnClipboard = [this](const QString& text) { clipboard = text; };
  }
  void TearDown() override {
    // Both hooks are static and outlive the fixture, and the clipboard one holds a pointer to it.
    // Left set, a later test could write into a destroyed object.
    GeneratorFields::removalAnswer = nullptr;
    GeneratorSheet::putOnClipboard = nullptr;
    model->close();
  }
  // Dereferences the loaded project, so it may be called only after open() has seen the load
  // finish.
  const Project& project() const { return model->project.get()->project; }
  /// The Edit item the navigator's file menu offers for a file.
  QAction* editItem(QMenu& menu, const fs::path& file) {
    // The menu comes from the caller, because the action found in it must still exist when the
    // test triggers it.
    FileActionsMenu::fill(menu, {*model, model->files(), model->generatedBlocks(), model->simulation()}, file);
    for (auto* action : menu.actions())
      if (action->text().startsWith("Edit ")) return action;
    // Null is a valid answer too: it is what the FIFO test expects for a file that Quarnel didn't
    // generate.
    return nullptr;
  }
};

// ---- Clock ------------------------------------------------------------------

TEST_F(GeneratorSheetsTest, TheClockSheetPlansCreatesInsertsReopensAndRemoves) {
  // Goes in through the menu's own command, where other tests set the clock editor directly with a
  // chosen frequency.
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addClock, *model));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->titleLabel()->text(), "Add Clock");
  EXPECT_EQ(sheet->createButton()->text(), "Create");
  EXPECT_TRUE(sheet->createButton()->isDefault());
  EXPECT_FALSE(sheet->createButton()->isEnabled()) << "nothing planned yet";
  EXPECT_TRUE(spinning(sheet->resultArea()));
  EXPECT_EQ(sheet->removeButton(), nullptr);
  EXPECT_EQ(sheet->insertBox()->text(), "Put the instance into top");
  EXPECT_FALSE(sheet->nameField()->alignment() & Qt::AlignRight) << "a name reads from the left";
  // The plan arrives after the sheet opens, so Create is off at first and comes on once a plan is
  // there.
  ASSERT_TRUE(waitFor([&] { return sheet->hasPlan() && sheet->createButton()->isEnabled(); }));
  EXPECT_EQ(sheet->resultArea()->findChild<QLabel*>("clockReaches")->text(), "100 MHz");
  EXPECT_EQ(sheet->resultArea()->findChild<QLabel*>("clockDeviation")->text(), "exact");
  EXPECT_EQ(sheet->familyNoteLabel()->text().toStdString(),
            "The outputs share one VCO: outputs that are whole multiples of each other keep that ratio exactly.");
  // No clock-site table ships, and the sheet says what that costs.
  EXPECT_EQ(messages(sheet->resultArea()),
            QStringList{"Quarnel's table of 7-series clock sites isn't installed, so it can't plan 1080p60 HDMI clocks "
                        "(an MMCM in the HDMI pins' bank) for this part."});
  test::saveForReview(sheet, "clock-sheet");
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  // It says what it wrote and where the instance went, as the others do.
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }));
  EXPECT_EQ(sheet->statusLabel()->text(),
            "Wrote src/clocks/pll_100m.v and put its instance into src/top.v; pll_100m_clk carries the 100 MHz asked "
            "for.");
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->clockSheet(); }));
  // The editor request is what opened the sheet, so closing must clear it along with the window.
  EXPECT_FALSE(model->generatedBlocks().clockEditor.get());
  EXPECT_TRUE(fs::exists(folder.path() / "src/clocks/pll_100m.v"));
  // Module and instance names both come from the request's name: 100 MHz gives pll_100m, and its
  // instance is that with u_ in front.
  EXPECT_NE(folder.read("src/top.v").find("pll_100m u_pll_100m"), std::string::npos);
  ASSERT_TRUE(project().clocks);
  EXPECT_EQ(project().clocks->front().outputs.front().achievedMHz, 100.0) << "stored with what the PLL reaches";

  // The generated file's bar and the file menu reopen it.
  model->select(folder.path() / "src/clocks/pll_100m.v");
  GeneratedFileBar bar(model, model->generatedBlocks(), &window);
  // The bar finds the block behind the selected file some time after it is built, hence the wait
  // before its texts are read.
  ASSERT_TRUE(waitFor([&] { return bar.block().has_value(); }));
  EXPECT_EQ(bar.noticeLabel()->text().toStdString(),
            "Generated by Quarnel from the clock “pll_100m”. Changes here are overwritten when it's regenerated.");
  EXPECT_EQ(bar.editButton()->text(), "Edit Clock…");
  QTest::mouseClick(bar.editButton(), Qt::LeftButton);
  // No wait here: the click sets the editor request and the sheet is there when the click returns.
  ASSERT_TRUE(sheets->clockSheet());
  EXPECT_EQ(sheets->clockSheet()->titleLabel()->text(), "Edit Clock");
  EXPECT_EQ(sheets->clockSheet()->createButton()->text(), "Regenerate");
  EXPECT_FALSE(sheets->clockSheet()->nameField()->isEnabled());
  EXPECT_FALSE(sheets->clockSheet()->insertBox()->isVisibleTo(sheets->clockSheet())) << "the top already has it";
  // In edit mode the name stays whatever output 1 becomes.
  type(sheets->clockSheet()->outputField(0), "50");
  EXPECT_EQ(sheets->clockSheet()->request().name, "pll_100m");
  // Cancels, so the 50 typed above isn't written and the clock can be reopened under the same file
  // name below. The sheet goes a little later, once events have run.
  sheets->clockSheet()->reject();
  ASSERT_TRUE(waitFor([&] { return !sheets->clockSheet(); }));
  QMenu menu;
  // The second way in: the navigator's file menu finds the same clock from the path of its
  // generated file.
  auto* edit = editItem(menu, folder.path() / "src/clocks/pll_100m.v");
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isEnabled());
  edit->trigger();
  ASSERT_TRUE(sheets->clockSheet());

  // The removalAnswer hook says yes here. Removing deletes the generated file and takes the clock
  // out of the project.
  QTest::mouseClick(sheets->clockSheet()->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->clockSheet(); }));
  EXPECT_FALSE(fs::exists(folder.path() / "src/clocks/pll_100m.v"));
  // With its last clock gone the project holds no clock list at all, as before the first one was
  // added.
  EXPECT_FALSE(project().clocks);
}

// Follows one request through renaming, adding, changing and removing outputs. Output 1 is
// special: it has no phase box and no remove button, and it alone sets the name.
TEST_F(GeneratorSheetsTest, FurtherClockOutputsTakePhasesAndOnlyTheFirstNamesTheClock) {
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(100));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->phaseBox(0), nullptr) << "output 1 has no phase";
  EXPECT_EQ(sheet->removeOutputButton(0), nullptr);
  type(sheet->outputField(0), "25.175");
  // The decimal point becomes an m, since a Verilog name can't hold a point: 25.175 gives
  // pll_25m175, and the whole number 100 gives pll_100m.
  EXPECT_EQ(sheet->request().name, "pll_25m175");
  sheet->nameField()->selectAll();
  QTest::keyClicks(sheet->nameField(), "video_clock");
  EXPECT_EQ(sheet->request().name, "video_clock");
  type(sheet->outputField(0), "74.25");
  EXPECT_EQ(sheet->request().name, "pll_74m25") << "a new clock's name follows output 1, also over a typed one";

  QTest::mouseClick(sheet->addOutputButton(), Qt::LeftButton);
  ASSERT_EQ(sheet->request().outputs.size(), 2u);
  // A new output starts from output 1's frequency, here 74.25 MHz.
  EXPECT_EQ(sheet->request().outputs[1].mhz, 74.25);
  EXPECT_FALSE(sheet->request().outputs[1].phase) << "no phase outside GateMate";
  ASSERT_TRUE(sheet->phaseBox(1));
  // Eight choices in steps of 45°, so index 0 is 0° and index 2, picked below, is 90°.
  EXPECT_EQ(sheet->phaseBox(1)->count(), 8);
  EXPECT_EQ(sheet->phaseBox(1)->currentText(), "0°");
  // hasPlan() alone isn't enough to wait for: after an edit the previous plan is still held while
  // the new one is calculated, so the wait also asks that nothing is being calculated.
  ASSERT_TRUE(waitFor([&] { return sheet->hasPlan() && !sheet->isCalculating(); }));
  EXPECT_TRUE(sheet->resultArea()->isEnabled());
  type(sheet->outputField(1), "148.5");
  EXPECT_TRUE(sheet->isCalculating()) << "the result shown is of the request before the typing";
  EXPECT_FALSE(sheet->resultArea()->isEnabled()) << "drawn as pending";
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  EXPECT_EQ(sheet->request().name, "pll_74m25") << "output 2 never renames";
  sheet->phaseBox(1)->setCurrentIndex(2);
  // Qt sends activated only when a user picks an entry, not when code sets the index, so the test
  // sends it itself. Without it the request would keep its old phase.
  Q_EMIT sheet->phaseBox(1)->activated(2);
  EXPECT_EQ(sheet->request().outputs[1].phase, 90.0);
  // Output 2 stands at 148.5 MHz by now, yet the third starts at 74.25 MHz: the new output copies
  // the first one, not the one before it.
  QTest::mouseClick(sheet->addOutputButton(), Qt::LeftButton);
  ASSERT_EQ(sheet->request().outputs.size(), 3u);
  // Indexes count from 0, so this takes out the second output. The list closes up, and what was at
  // index 2 is now at index 1.
  QTest::mouseClick(sheet->removeOutputButton(1), Qt::LeftButton);
  ASSERT_EQ(sheet->request().outputs.size(), 2u);
  EXPECT_EQ(sheet->request().outputs[1].mhz, 74.25) << "the third moved up with its values";
  // The request shrinks at once but the form's row goes later, so the test waits for the field to
  // disappear before it looks at the results.
  ASSERT_TRUE(waitFor([&] { return sheet->outputField(2) == nullptr; }));

  ASSERT_TRUE(waitFor([&] { return sheet->hasPlan() && !sheet->isCalculating(); }));
  const auto rows = sheet->resultArea()->findChildren<QLabel*>("clockReaches");
  // One clockReaches label for each output, two after the removal. Labels left over from the
  // three-output form would show here.
  EXPECT_EQ(rows.size(), 2);
  // With the box off, Create writes only the module and leaves the top alone, and the status line
  // tells the user to instantiate it.
  sheet->insertBox()->setChecked(false);
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }));
  EXPECT_EQ(sheet->statusLabel()->text(), "Wrote src/clocks/pll_74m25.v. Instantiate it in your design.");
  sheet->accept();
  ASSERT_TRUE(waitFor([&] { return !sheets->clockSheet(); }));
  ASSERT_TRUE(project().clocks);
  EXPECT_EQ(project().clocks->front().outputs.size(), 2u);
  // The first output's port is clock_out and the second's is clock_out1, so this name shows that
  // the second output reached the module.
  EXPECT_NE(folder.read("src/clocks/pll_74m25.v").find("clock_out1"), std::string::npos);
}

// A result belongs to the fields as they are: an emptied one has none, and
// nothing to create, until it holds a number again.
TEST_F(GeneratorSheetsTest, AnEmptiedClockFieldLeavesNoResultAndNothingToCreate) {
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(100));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  // The state to return to after each round: a plan, nothing being calculated, and Create on.
  const auto settled = [&] {
    return sheet->hasPlan() && !sheet->isCalculating() && sheet->createButton()->isEnabled();
  };
  ASSERT_TRUE(waitFor(settled));
  auto* input = sheet->findChild<NumberField*>("clockInputFrequency");
  ASSERT_TRUE(input);
  // Each round empties one field, checks the sheet, then types a number back in: 100 for the
  // output or 12 for the input. Both rounds end at a result of 100 MHz, so the second starts from
  // a settled sheet again.
  for (const auto& [field, typed, said] : {std::tuple{sheet->outputField(0), "100", "Enter a frequency for Output 1."},
                                           std::tuple{input, "12", "Enter the input frequency."}}) {
    auto* edit = field->edit();
    edit->selectAll();
    // Deletes the selection with a key, as a user would, so the sheet gets the edit signal that
    // setting the text from code doesn't send.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_FALSE(sheet->resultArea()->findChild<QLabel*>("clockDeviation")) << "no “exact” for an empty field";
    EXPECT_EQ(messages(sheet->resultArea()), QStringList{said});
    // The focus doesn't leave the field in this test, so the end of editing is signalled by hand.
    // That is where a number field could put its last number back, which would then differ from
    // the empty value the sheet works with.
    Q_EMIT edit->editingFinished();
    EXPECT_EQ(edit->text(), "") << "left empty, it shows what the sheet goes by";
    // A click on a disabled button does nothing; the missing folder shows that nothing was
    // written.
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(folder.path() / "src/clocks")) << "nothing written";
    QTest::keyClicks(edit, typed);
    ASSERT_TRUE(waitFor(settled)) << said;
    EXPECT_EQ(sheet->resultArea()->findChild<QLabel*>("clockReaches")->text(), "100 MHz");
  }
}

TEST_F(GeneratorSheetsTest, WithoutABoardTheInputPortsPinComesFromTheConstraints) {
  // Written before open(), so that the model finds the file through the project's constraints
  // pattern when it loads.
  folder.write("constraints/top.pcf", "set_io clk 35\nset_io osc 20\n");
  open(R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k","package":"sg48"},"top":"top",)"
       R"("constraints":["constraints/*.pcf"]})");
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(48));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  // The request starts on port clk, and the line "set_io clk 35" places that port on pin 35.
  EXPECT_EQ(sheet->request().inputPin, "35");
  auto* port = sheet->findChild<QLineEdit*>("clockInputPort");
  ASSERT_TRUE(port);
  port->selectAll();
  QTest::keyClicks(port, "osc");
  // The pin is looked up again on each edit: "o" and "os" name no placed port, and the full "osc"
  // finds pin 20.
  EXPECT_EQ(sheet->request().inputPin, "20");
  port->selectAll();
  QTest::keyClicks(port, "ref");
  // The pin must become empty here. Keeping 20 from the port before would tie the new port to
  // another port's pin.
  EXPECT_EQ(sheet->request().inputPin, std::nullopt) << "a port the constraints don't place has no pin";
}

// Starts from a project that already stores a clock fed from clk on pin 35, with outputs at 48 and
// 12 MHz, and whose top holds its instance. The second clock is then proposed from a wire of the
// first.
TEST_F(GeneratorSheetsTest, ASecondClockTakesThePadPLLsOutputAndSaysWhyNotThePad) {
  folder.write("constraints/top.pcf", "set_io clk 35\n");
  open(R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k","package":"sg48"},"top":"top",)"
       R"("constraints":["constraints/*.pcf"],"clocks":[{"name":"pll_48m","inputMHz":12,"inputPort":"clk",)"
       R"("inputPin":"35","outputs":[{"mhz":48},{"mhz":12}]}]})",
       "module top(input clk, output led);\n    wire pll_48m_clk, pll_48m_clk1, pll_48m_locked;\n"
       "    pll_48m u_pll_48m (.clock_in(clk), .clock_out(pll_48m_clk), .clock_out1(pll_48m_clk1),\n"
       "        .locked(pll_48m_locked));\n    assign led = 1'b0;\nendmodule\n");
  // The proposal below names a wire of that instance, so the model must have seen the instance in
  // the top before the new request is made.
  ASSERT_TRUE(waitFor([&] { return model->clocks().topInstantiates("pll_48m"); }));
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(25));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  auto* port = sheet->findChild<QLineEdit*>("clockInputPort");
  ASSERT_TRUE(port);
  // The wire on clock_out1, the first PLL's second output. It carries the 12 MHz stored for that
  // output, which is why the input frequency is 12 below.
  EXPECT_EQ(port->text(), "pll_48m_clk1");
  EXPECT_EQ(sheet->findChild<NumberField*>("clockInputFrequency")->value(), 12.0);
  EXPECT_FALSE(sheet->inputNoteLabel()->isVisibleTo(sheet));
  port->selectAll();
  QTest::keyClicks(port, "clk");
  EXPECT_EQ(sheet->request().inputPin, "35");
  // Typing clk is accepted and its pin is found, but the note appears, since that pad already
  // feeds the first PLL. The note names the wire to use instead.
  EXPECT_TRUE(sheet->inputNoteLabel()->isVisibleTo(sheet));
  EXPECT_EQ(sheet->inputNoteLabel()->text(), "\u201c" "clk\u201d enters on the pad of pll_48m's PLL and can clock "
                                             "nothing else: take one of its outputs, such as pll_48m_clk1 (12 MHz).");
}

// One device family with what its clock sheet must say and allow.
struct FamilyCase {
  std::string family;
  std::string device;
  // The program the sheet reports as missing. Empty means the family is planned without one, and
  // the test then expects a plan.
  std::string missingTool;
  // The most outputs the sheet offers for this family, output 1 included.
  std::size_t outputs;
  std::string note;
};

// Takes the project from the parameter. SetUp is replaced rather than extended, so the default
// 7-series project isn't opened first.
struct ClockFamilies : GeneratorSheetsTest, testing::WithParamInterface<FamilyCase> {
  void SetUp() override { open(projectFor(GetParam().family, GetParam().device)); }
};

TEST_P(ClockFamilies, AFamilyWithoutItsCalculatorSaysWhichToolIsMissing) {
  const auto& c = GetParam();
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(48));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->familyNoteLabel()->text().toStdString(), c.note);
  // The sheet opens with one output, so the loop starts at 1: ECP5's four outputs take three
  // clicks.
  for (std::size_t i = 1; i < c.outputs; ++i) QTest::mouseClick(sheet->addOutputButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->request().outputs.size(), c.outputs);
  // Asked relative to the sheet, as the window itself isn't shown in this test.
  EXPECT_FALSE(sheet->addOutputButton()->isVisibleTo(sheet)) << "no more outputs than the family's PLL has";
  // Planned with one output: the calculator is asked for before anything else.
  for (std::size_t i = c.outputs - 1; i >= 1; --i) {
    // Removes from the last output down, so the indexes still to come stay right: for four outputs
    // it takes 3, 2, then 1. The loop ends at 1, which keeps output 1 and keeps the unsigned index
    // from wrapping below 0.
    QTest::mouseClick(sheet->removeOutputButton(i), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->outputField(i) == nullptr; }));
  }
  EXPECT_TRUE(sheet->addOutputButton()->isVisibleTo(sheet) || c.outputs == 1);
  // plan() holds a value for a failure as well as for a success, and hasPlan() is true only for a
  // success. Waiting on hasPlan() would run out of time for the families whose tool is missing.
  ASSERT_TRUE(waitFor([&] { return sheet->plan().has_value() && !sheet->isCalculating(); }));
  if (c.missingTool.empty()) {
    EXPECT_TRUE(sheet->hasPlan()) << sheet->plan()->error().message();
    return;
  }
  EXPECT_EQ(messages(sheet->resultArea()),
            QStringList{QString::fromStdString(
                c.missingTool + " wasn't found. It comes with the toolchain: install it in Settings ▸ Toolchains.")});
  EXPECT_FALSE(sheet->createButton()->isEnabled());
}

// The family serves as the test's name, so each must appear once and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Families, ClockFamilies,
    testing::Values(
        FamilyCase{"ecp5", "25k", "ecppll", 4,
                   "ECP5's outputs share one VCO: outputs that are whole multiples of each other keep that ratio "
                   "exactly, others may land off their request."},
        FamilyCase{"gowin", "GW1NR-9", "gowin_pll", 2,
                   "With two outputs on Gowin, the PLL makes the faster one and a CLKDIV divides it by 2, 3.5, 4 or 5 "
                   "for the slower one; their order doesn't matter."},
        FamilyCase{"gatemate", "CCGM1A1", "yosys", 4,
                   "GateMate's PLL makes the fastest output, also at 90°, 180° or 270°; slower outputs are it divided "
                   "by 2 to 64 (a counter in the logic, in phase)."},
        FamilyCase{"xilinx7", "xc7a35t", "", 7,
                   "The outputs share one VCO: outputs that are whole multiples of each other keep that ratio "
                   "exactly."}),
    [](const auto& info) { return info.param.family; });

// GateMate differs from the other families in two ways shown here: a phase box has four entries
// instead of eight, and there is a performance mode to pick.
TEST_F(GeneratorSheetsTest, GateMateOutputsTakeTheirPhasesFromFourAndAPerformanceMode) {
  open(projectFor("gatemate", "CCGM1A1"));
  model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(48));
  auto* sheet = sheets->clockSheet();
  ASSERT_TRUE(sheet && sheet->performanceBox());
  EXPECT_EQ(sheet->performanceBox()->currentText(), "Speed");
  EXPECT_FALSE(sheet->request().performance) << "stored only when picked";
  QTest::mouseClick(sheet->addOutputButton(), Qt::LeftButton);
  // The new output gets 90° stored at once. In the 7-series test above a new output has no phase
  // stored and its box reads 0°.
  EXPECT_EQ(sheet->request().outputs[1].phase, 90.0);
  EXPECT_EQ(sheet->phaseBox(1)->count(), 4);
  EXPECT_EQ(sheet->phaseBox(1)->currentText(), "90°");
  sheet->performanceBox()->setCurrentIndex(2);
  // As with the phases, the pick has to be signalled by hand. Only then is the mode stored; until
  // then the box reads Speed and the request holds nothing.
  Q_EMIT sheet->performanceBox()->activated(2);
  EXPECT_EQ(sheet->request().performance, "LOWPOWER");
}

using ClockSheetWords = test::QtInUSEnglish;

// Runs with US English number formats, because the deviations are compared as text with a decimal
// point.
TEST_F(ClockSheetWords, DeviationsReadExactOrSignedWithTheirLook) {
  using L = ClockSheet::Deviation::Look;
  struct Case {
    double requested, achieved;
    QString text;
    L look;
  };
  // The deviation is (achieved - requested) / requested. 100.0004 is 0.0004 % off and reads
  // "exact"; 100.004 is 0.004 % off and shows its number but keeps the exact look. 99.5 gives -0.5
  // % and looks close, 102 gives +2 % and looks far. A request of 0 can't be divided by and reads
  // "exact".
  for (const auto& c : std::vector<Case>{{100, 100.0004, "exact", L::exact},
                                         {100, 100.004, "+0.004 %", L::exact},
                                         {100, 99.5, "-0.5 %", L::close},
                                         {100, 102, "+2 %", L::far},
                                         {0, 5, "exact", L::exact}}) {
    const auto deviation = ClockSheet::errorText(c.requested, c.achieved);
    EXPECT_EQ(deviation.text, c.text) << c.achieved;
    EXPECT_EQ(deviation.look, c.look) << c.achieved;
  }
  // A name starts with a letter or an underscore. Empty text, a leading digit, a hyphen and a
  // leading space are refused; the space isn't trimmed away.
  for (const auto& [name, valid] : std::vector<std::pair<std::string, bool>>{
           {"_clk", true}, {"pll_50m", true}, {"", false}, {"50m", false}, {"pll-50", false}, {" pll", false}})
    EXPECT_EQ(ClockSheet::isIdentifier(name), valid) << name;
  EXPECT_EQ(ClockSheet::noteText(PLLPlanner::Note{PLLPlanner::Note::OverGlobalBuffer{2, 464}}).toStdString(),
            "clock_out2 is faster than the global clock buffer allows on this part (464 MHz). A clock this fast needs "
            "a BUFIO and BUFR next to its pins, which this module doesn't have.");
}

// A notice that wraps into more than two lines shows two, the second cut
// with an ellipsis; one that fits is kept whole.
TEST(GeneratedFileNotices, AreCutAtTheEndOfTheirSecondLine) {
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  const QString notice = QString::fromStdString(
      GeneratedBlocksModel::generatedFileNotice("a_rather_long_filter_name_lowpass", GeneratedBlockKind::filter));
  // Counts lines by laying the text out with word wrap and dividing the height by the line
  // spacing. The rectangle is 10,000 pixels tall, so only the width limits the text.
  const auto lines = [&](const QString& text, int width) {
    return metrics.boundingRect(QRect(0, 0, width, 10'000), Qt::TextWordWrap, text).height() /
           metrics.lineSpacing();
  };
  // Tally how often each case came up: notices shown uncut, those of them that take exactly two
  // lines, and notices that were cut.
  int whole = 0, twoWhole = 0, cut = 0;
  // Runs from a very narrow bar to one a little wider than the whole notice on a single line, so
  // wrapping, cutting and a plain fit all occur.
  for (int width = 40; width < metrics.horizontalAdvance(notice) + 20; width += 7) {
    const QString shown = GeneratedFileBar::cutToLines(notice, font, width, 2);
    EXPECT_LE(lines(shown, width), 2) << width << ": " << shown.toStdString();
    if (lines(notice, width) <= 2) {
      EXPECT_EQ(shown.toStdString(), notice.toStdString()) << width;
      ++whole, twoWhole += lines(notice, width) == 2;
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << width << ": " << shown.toStdString();
      // Compares only the first half of what is shown, because the end holds the ellipsis and may
      // have lost part of a word.
      EXPECT_TRUE(notice.startsWith(shown.left(shown.size() / 2)));
      ++cut;
    }
  }
  EXPECT_GT(twoWhole, 0);
  EXPECT_GT(cut, 0);
  // More uncut notices than two-line ones means that some widths held the notice in one line. With
  // the two checks above, the sweep has met all three cases and can't pass by missing one.
  EXPECT_GT(whole, twoWhole);
}

// Create waits while a write runs, and after a failed write comes back only
// if the form as it stands now can be written.
TEST(SheetFrame, CreateFollowsTheCheckAroundAWrite) {
  QWidget window;
  GeneratorSheet sheet("Add Thing", false, &window);
  auto* create = sheet.createButton();
  // Create depends on two separate states: whether the form can be written, and whether a write is
  // running. It is on only when the first is true and the second is false, whatever order they
  // change in.
  sheet.setCreatable(true);
  sheet.setWriting(true);
  EXPECT_FALSE(create->isEnabled());
  sheet.setCreatable(true);
  EXPECT_FALSE(create->isEnabled()) << "an edit's check during the write";
  sheet.setCreatable(false);
  // The end of a write must go by the latest check, not by the button's state when the write
  // began. Here the check turned false meanwhile, so Create stays off.
  sheet.setWriting(false);
  EXPECT_FALSE(create->isEnabled()) << "the write failed, and the form was edited into a bad state meanwhile";
  sheet.setCreatable(true);
  EXPECT_TRUE(create->isEnabled());
  sheet.setWriting(true);
  sheet.setWriting(false);
  EXPECT_TRUE(create->isEnabled()) << "a failed write of a good form";
}

// Two widgets' pictures within a step of a channel: a kept picture blends
// the style's translucent paint once, the window over its backing store.
bool looksAlike(QWidget* kept, QWidget* plain) {
  // Gives the plain widget the same size, 10 pixels below the other. The tests therefore resize
  // only the kept one, and both are the same size at each comparison.
  plain->setGeometry(kept->geometry().translated(0, kept->height() + 10));
  const QImage a = kept->grab().toImage(), b = plain->grab().toImage();
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // Allows a difference of 1 in each of red, green and blue, which covers rounding when
      // translucent paint is blended; a difference of 2 fails.
      if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 || std::abs(qBlue(p) - qBlue(q)) > 1)
        return false;
    }
  return true;
}

// A section draws from a kept picture: it must look as the style's own group
// box does, and follow a new title, size, palette, flatness or check.
TEST(SheetSections, LookAsTheStylesGroupBoxAndFollowTheirChanges) {
  QWidget sheet;
  auto* kept = new SectionBox("Filter", &sheet);
  auto* plain = new QGroupBox("Filter", &sheet);
  // Called after each change below: a kept picture that wasn't redrawn would still show the state
  // before that change.
  const auto same = [&] { return looksAlike(kept, plain); };
  kept->setGeometry(0, 0, 300, 120);
  EXPECT_TRUE(same());
  kept->setTitle("Hardware");
  plain->setTitle("Hardware");
  EXPECT_TRUE(same());
  kept->resize(420, 90);
  EXPECT_TRUE(same());
  // Set on the parent, so both boxes inherit it. The kept picture must follow a palette that
  // wasn't set on the box itself.
  sheet.setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::dark));
  EXPECT_TRUE(same());
  kept->setFlat(true);
  plain->setFlat(true);
  EXPECT_TRUE(same());
  // The cast gives the list one element type; a SectionBox pointer beside a QGroupBox pointer
  // wouldn't deduce. Both boxes are flat by now, so the check box is compared in that look.
  for (auto* box : {static_cast<QGroupBox*>(kept), plain}) box->setCheckable(true);
  EXPECT_TRUE(same());
  plain->setChecked(false);
  kept->setChecked(false);
  EXPECT_TRUE(same());
}

// A form's or a diagram's scroll bar draws from a kept picture too, in bands
// of rows, following its range, position, size and palette.
TEST(KeptScrollBars, LookAsTheStylesScrollBarAndFollowTheirChanges) {
  QWidget sheet;
  // Tall enough for the largest pair compared below: two bars of 690 pixels with the gap of 10
  // between them take 1390.
  sheet.resize(100, 1400);
  auto* kept = new KeptScrollBar(Qt::Vertical, &sheet);
  auto* plain = new QScrollBar(Qt::Vertical, &sheet);
  const auto set = [&](int maximum, int page, int value) {
    for (auto* bar : {static_cast<QScrollBar*>(kept), plain}) {
      // The range comes first because Qt clamps a value to it: setting 1310 while the maximum was
      // still 500 would leave the bar at 500.
      bar->setRange(0, maximum);
      bar->setPageStep(page);
      bar->setValue(value);
    }
    return looksAlike(kept, plain);
  };
  kept->setGeometry(0, 0, 16, 300);
  // The calls change one thing at a time: the same range at a new position, then a longer range at
  // that position, then a new size with the same values. A picture kept under too few of these
  // would show the old slider.
  EXPECT_TRUE(set(500, 300, 0));
  EXPECT_TRUE(set(500, 300, 250));
  EXPECT_TRUE(set(2000, 300, 250));
  kept->resize(16, 320);
  EXPECT_TRUE(set(2000, 300, 250));
  kept->resize(16, 690);  // eleven bands, the last a short one
  // 1310 with a page of 690 ends at 2000, so the slider sits low on its track, where the short
  // last band is drawn.
  EXPECT_TRUE(set(2000, 690, 1310));
  sheet.setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::dark));
  EXPECT_TRUE(set(2000, 300, 250));
}

TEST(OpaqueColours, AreTheBlendOfATranslucentColourOverItsBackground) {
  const QColor white(255, 255, 255);
  EXPECT_EQ(opaqueOver(QColor(10, 20, 30), white), QColor(10, 20, 30));
  EXPECT_EQ(opaqueOver(QColor(10, 20, 30, 0), white), white);
  // An alpha of 102 out of 255 is 0.4, so black over white leaves 255 × 0.6 = 153 in each channel.
  // The result is fully opaque.
  EXPECT_EQ(opaqueOver(QColor(0, 0, 0, 102), white), QColor(153, 153, 153));
  EXPECT_EQ(opaqueOver(QColor(0, 0, 0, 102), white).alpha(), 255);
}

TEST(NumberFields, WriteUpToTheirDigitsAndTakeOnlyNumbers) {
  // The second value is the most decimals written, and trailing zeros are dropped: 25.175 stays as
  // it is at 6 decimals, and 33.3333333 is cut to six. Negative zero reads as plain 0.
  for (const auto& [value, decimals, text] : std::vector<std::tuple<double, int, QString>>{
           {25.175, 6, "25.175"}, {100, 6, "100"}, {33.3333333, 6, "33.333333"}, {-0.0, 3, "0"}, {512, 0, "512"}})
    EXPECT_EQ(NumberField::text(value, decimals), text) << value;
  // Spaces around a number are ignored, but a unit after it isn't, and "inf" is refused although
  // C++ number parsing accepts it.
  EXPECT_EQ(NumberField::parse(" 48000 ", 4), 48000.0);
  EXPECT_EQ(NumberField::parse("12.5", 0), std::nullopt) << "a whole-number field takes no fraction";
  EXPECT_EQ(NumberField::parse("12 kHz", 4), std::nullopt);
  EXPECT_EQ(NumberField::parse("inf", 4), std::nullopt);
  EXPECT_EQ(NumberField::parse("", 4), std::nullopt);
}

// ---- FIFO -------------------------------------------------------------------

TEST_F(GeneratorSheetsTest, TheFifoSheetFollowsItsSizeChecksCreatesAndRemoves) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFIFO, *model));
  auto* sheet = sheets->fifoSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->titleLabel()->text(), "Add FIFO");
  EXPECT_FALSE(sheet->nameField()->alignment() & Qt::AlignRight) << "a name reads from the left";
  // Create waits for no estimate, which runs yosys: the request's own
  // issues, known at once, decide it.
  EXPECT_TRUE(sheet->createButton()->isEnabled()) << "at once";
  EXPECT_TRUE(spinning(sheet->resultArea()));
  const auto* progressText = sheet->resultArea()->findChild<QLabel*>("generatorProgressText");
  ASSERT_TRUE(progressText);
  EXPECT_EQ(progressText->text(), "Estimating block RAM with Yosys…");
  // The name is built from width and depth, so the depth typed here changes fifo_8x512's kind of
  // name to fifo_8x1024.
  type(sheet->depthField(), "1024");
  EXPECT_EQ(sheet->nameField()->text(), "fifo_8x1024");
  type(sheet->depthField(), "1000");
  // 1000 isn't a power of two. The rule is tested on the request itself, so Create goes off
  // without waiting for a check.
  EXPECT_FALSE(sheet->createButton()->isEnabled()) << "at once";
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  EXPECT_EQ(messages(sheet->resultArea()), QStringList{"The depth must be a power of two (512, 1024, …), not 1000."});
  type(sheet->depthField(), "1024");
  EXPECT_TRUE(sheet->createButton()->isEnabled()) << "at once";
  // Right after the edit the sheet can still hold the check that complained about 1000, so the
  // wait also asks for a result without issues.
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking() && sheet->check()->issues.empty(); }));
  // A missing yosys leaves the cost unknown but doesn't stop the user: Create is on above and
  // stays usable.
  EXPECT_EQ(messages(sheet->resultArea()),
            QStringList{"yosys wasn't found, so the cost is unknown. Install the toolchain in Settings ▸ Toolchains."});

  // Almost levels and the second clock change their own fields only.
  type(sheet->almostFullField(), "4");
  // Typing the default level of 4 stores nothing, so the request reads the same as one whose field
  // wasn't touched.
  EXPECT_FALSE(sheet->request().almostFull) << "the default stays unwritten";
  EXPECT_EQ(sheet->speedLabel()->text(), FifoSheet::speedText(false, "xilinx7"));
  EXPECT_TRUE(sheet->speedLabel()->text().startsWith("Not measured on AMD 7 Series, this project's family; 73 MHz"));
  // Setting a check box from code sends its toggled signal, so unlike the pickers it needs no
  // signal sent by hand.
  sheet->separateBox()->setChecked(true);
  EXPECT_EQ(sheet->request().separateClocks, true);
  EXPECT_TRUE(sheet->instanceView()->toPlainText().contains(".wr_clk(clk)"));
  EXPECT_EQ(sheet->speedLabel()->text(), FifoSheet::speedText(true, "xilinx7")) << "two clocks' own";
  sheet->separateBox()->setChecked(false);
  EXPECT_FALSE(sheet->request().separateClocks) << "off stores nothing, not false";
  EXPECT_EQ(sheet->nameField()->text(), "fifo_8x1024");
  // Typing a name ends its link to the size: the width change to 16 below leaves rx_queue alone.
  // The clock sheet does it the other way round and lets output 1 overwrite a typed name.
  sheet->nameField()->selectAll();
  QTest::keyClicks(sheet->nameField(), "rx_queue");
  type(sheet->widthField(), "16");
  EXPECT_EQ(sheet->request().name, "rx_queue") << "a typed name stays";

  ASSERT_TRUE(waitFor([&] { return sheet->createButton()->isEnabled(); }));
  test::saveForReview(sheet, "fifo-sheet");
  QTest::keyClick(sheet, Qt::Key_Return);  // Create is the default
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "src/fifos/rx_queue.v"));
  EXPECT_EQ(sheet->statusLabel()->text(), "Wrote src/fifos/rx_queue.v. Instantiate it in your design.");
  // After the write the form is locked and Done takes Cancel's place, while Copy still works, so
  // the instance can be taken along before closing.
  EXPECT_FALSE(sheet->formArea()->isEnabled());
  EXPECT_TRUE(sheet->doneButton()->isVisibleTo(sheet) && sheet->doneButton()->isDefault());
  EXPECT_FALSE(sheet->cancelButton()->isVisibleTo(sheet));
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->copyButton()->text(), "Copied");
  EXPECT_EQ(clipboard.toStdString(), FifoGenerator::instanceText(sheet->request(), "clk", "1'b0") + "\n");
  // The same key as before, now with Done as the default button, so it closes the sheet instead of
  // creating again.
  QTest::keyClick(sheet, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !sheets->fifoSheet(); }));

  // A user's own file with the FIFO's stem gets no Edit item.
  folder.write("src/util/rx_queue.v", "module rx_copy; endmodule\n");
  QMenu lookAlike;
  // Only the file name matches here, not the folder the generator writes to, so the menu must not
  // offer to edit the user's own module as a FIFO.
  EXPECT_EQ(editItem(lookAlike, folder.path() / "src/util/rx_queue.v"), nullptr);
  QMenu generated;
  auto* edit = editItem(generated, folder.path() / "src/fifos/rx_queue.v");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text(), "Edit FIFO…");
  edit->trigger();
  ASSERT_TRUE(sheets->fifoSheet());
  EXPECT_EQ(sheets->fifoSheet()->titleLabel()->text(), "Edit FIFO");
  EXPECT_EQ(sheets->fifoSheet()->request().width, 16);
  type(sheets->fifoSheet()->widthField(), "32");
  EXPECT_EQ(sheets->fifoSheet()->request().name, "rx_queue") << "a saved FIFO keeps its name";
  // The width of 32 typed above was not saved. Remove still finds the FIFO, because its stored
  // name can't change in this sheet.
  QTest::mouseClick(sheets->fifoSheet()->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->fifoSheet(); }));
  EXPECT_FALSE(fs::exists(folder.path() / "src/fifos/rx_queue.v"));
}

TEST_F(GeneratorSheetsTest, OnGateMateTheWidthSetsTheFifoDepth) {
  open(projectFor("gatemate", "CCGM1A1"));
  model->generatedBlocks().fifoEditor.set(model->memories().newFifoRequest(8));
  auto* sheet = sheets->fifoSheet();
  ASSERT_TRUE(sheet);
  // The depth follows from the width on this family, so the field shows it but takes no typing.
  EXPECT_FALSE(sheet->depthField()->isEnabled());
  // The depth halves as the width doubles: 8 × 4096 and 16 × 2048 both make 32768 bits, while 40 ×
  // 1024 makes 40960. A width of 1, tried further down, gives 32768 words.
  for (const auto& [width, depth] : std::vector<std::pair<QString, std::int64_t>>{
           {"8", 4096}, {"16", 2048}, {"40", 1024}}) {
    type(sheet->widthField(), width);
    EXPECT_EQ(sheet->request().depth, depth) << width.toStdString();
  }
  // Pasted in one go (typing would pass 4 bits on the way): above 40 bits
  // the depth stays, and the check says why.
  auto* width = sheet->widthField()->edit();
  width->setText("41");
  // Setting the text from code doesn't send textEdited, so the paste is signalled by hand.
  Q_EMIT width->textEdited("41");
  // The 1024 left by the width of 40 in the loop above, since 41 has no depth of its own.
  EXPECT_EQ(sheet->request().depth, 1024);
  type(sheet->widthField(), "1");
  EXPECT_EQ(sheet->request().depth, 32768);
  EXPECT_EQ(sheet->request().name, "fifo_1x32768");
}

// The speed reads as the core library's does: measured on the project's
// family, or said to be measured elsewhere.
TEST(FifoSheetWords, TheSpeedIsWhatPlaceAndRouteReached) {
  // With a matching family the figure stands alone; for any other the text says it wasn't measured
  // there and then gives the iCE40 one. The first argument picks the design measured: one clock at
  // 73 MHz or two clocks at 58 MHz.
  EXPECT_EQ(FifoSheet::speedText(false, "ice40"), "73 MHz on the iCE40 UP5K (8 bits × 512 words)");
  EXPECT_EQ(FifoSheet::speedText(true, "ecp5"),
            "Not measured on ECP5, this project's family; 58 MHz on the iCE40 UP5K (16 bits × 1024 words).");
}

TEST(FifoSheetWords, TheEstimateReadsAsRowsAndNotes) {
  using L = FifoSheet::Line::Look;
  using W = MemoriesModel::FifoCheck;
  // Builds a check as if yosys had answered. Zero blocks gives no cell entry, as for a FIFO placed
  // in logic, and an empty `available` stands for a part whose block RAM count isn't known.
  const auto estimate = [](double blocks, std::optional<std::int64_t> available, std::int64_t fabric) {
    MemoryGenerator::Estimate made;
    made.blocks = blocks;
    made.available = available;
    made.fabricCells = fabric;
    if (blocks > 0) made.cells = {{"RAMB18E1", std::int64_t(blocks)}};
    return W{{}, MemoryGenerator::EstimateResult(made)};
  };
  struct Case {
    std::string name;
    W check;
    std::optional<std::string> vendor;
    std::vector<FifoSheet::Line> lines;
  };
  // The fit limit is inclusive: 2 of 2 passes and 3 of 2 is a problem. Without a known count the
  // row drops its "of N". Logic cells get a note only when there are some, and an issue with the
  // request is shown alone, with no estimate beside it.
  for (const auto& c : std::vector<Case>{
           {"small", estimate(0, 50, 30), {},
            {{L::value, "0 of 50 block RAMs"}, {L::note, "Yosys puts a FIFO this small into logic (30 cells), not block RAM."}}},
           {"pointers", estimate(1, std::nullopt, 30), {},
            {{L::value, "1 block RAMs (1 × RAMB18E1)"}, {L::note, "Logic cells for the pointers and flags: 30."}}},
           {"too big", estimate(3, 2, 0), {},
            {{L::value, "3 of 2 block RAMs (3 × RAMB18E1)"}, {L::problem, "The part has 2 block RAMs: this FIFO doesn't fit."}}},
           {"just fits", estimate(2, 2, 0), "Vivado",
            {{L::value, "2 of 2 block RAMs (2 × RAMB18E1)"},
             {L::note, "Estimated with Yosys. Vivado builds the design and may choose differently; the Report shows "
                       "what it placed."}}},
           {"yosys failed",
            W{{}, MemoryGenerator::EstimateResult(std::unexpected(
                      MemoryGenerator::EstimateFailure{MemoryGenerator::EstimateFailure::Failed{"ERROR: boom"}}))},
            {}, {{L::problem, "Yosys couldn't measure the FIFO: ERROR: boom"}}},
           {"issues first", W{{FifoRequest::Issue{FifoRequest::Issue::WidthOutOfRange{65}}}, std::nullopt}, {},
            {{L::problem, "The width must be 1 to 64 bits."}}},
       })
    EXPECT_EQ(FifoSheet::resultLines(c.check, c.vendor), c.lines) << c.name;
}

// Rows of the result come and go with each check; what lies below them
// stays where it was while the user edits.
TEST_F(GeneratorSheetsTest, TheFifoSheetKeepsItsRowsInPlaceWhileItChecks) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFIFO, *model));
  auto* sheet = sheets->fifoSheet();
  ASSERT_TRUE(sheet);
  // Shown for real, as the test compares positions, which are settled only once the layout has
  // run.
  sheet->show();
  const auto settledName = [&] {
    QTest::qWait(50);  // the held height is measured once the new rows show
    // Measured from the sheet's own corner, so a sheet that moves on the screen doesn't count as a
    // moved row. That is checked on its own below.
    return sheet->nameField()->mapTo(sheet, QPoint()).y();
  };
  // The first estimate's rows come into a place held for them: the sheet
  // neither grew nor moved when they did.
  const int opened = settledName();
  // Taken while the first estimate is still out. Its rows must fit into the room already held for
  // them, so position and height have to match this afterwards.
  const QRect frame = sheet->geometry();
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  const int checked = settledName();
  EXPECT_EQ(checked, opened) << "the first estimate";
  EXPECT_EQ(sheet->geometry().topLeft(), frame.topLeft());
  EXPECT_EQ(sheet->height(), frame.height());
  type(sheet->depthField(), "1000");
  EXPECT_FALSE(sheet->resultArea()->isEnabled()) << "the last result, dimmed";
  EXPECT_EQ(settledName(), checked) << "checking";
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  EXPECT_FALSE(spinning(sheet->resultArea()));
  // The message about the depth takes less room than the result before it. The held height must
  // not shrink with it, or the name field would jump up and then down again at 1024.
  EXPECT_EQ(settledName(), checked) << "a shorter result";
  type(sheet->depthField(), "1024");
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  EXPECT_EQ(settledName(), checked) << "back again";
}

// Create follows each edit at once, before its check answers: a depth the
// write would refuse turns it off, and a Create pressed before the estimate
// writes the request, as the agent's fifo_setup does.
TEST_F(GeneratorSheetsTest, ACreateBeforeTheEditsCheckWritesOnlyWhatTheWriteAccepts) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFIFO, *model));
  auto* sheet = sheets->fifoSheet();
  ASSERT_TRUE(sheet);
  type(sheet->depthField(), "1000");
  EXPECT_FALSE(sheet->createButton()->isEnabled()) << "the edit's own issue, before its check";
  type(sheet->depthField(), "1024");
  EXPECT_TRUE(sheet->createButton()->isEnabled());
  EXPECT_FALSE(sheet->check()) << "no estimate yet";
  // Pressed with no check in, so the write can rest only on the request's own rules. The file
  // below shows that it went through without an estimate.
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "src/fifos/fifo_8x1024.v"));
}

// ---- Filter -----------------------------------------------------------------

TEST_F(GeneratorSheetsTest, TheFilterSheetDesignsPlotsCreatesAndRemoves) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFilter, *model));
  auto* sheet = sheets->filterSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->titleLabel()->text(), "Add Filter");
  EXPECT_EQ(sheet->nameField()->text(), "lowpass_1k");
  EXPECT_EQ(sheet->designRows(),
            (QStringList{"Kind", "Response", "Design", "Sample Rate", "Corner Frequency", "Order"}));
  EXPECT_EQ(sheet->designBox()->currentText(), "Butterworth (flat)");
  EXPECT_EQ(sheet->field("Sample Bits")->edit()->text(), "24");
  EXPECT_EQ(sheet->coefficientBox()->currentText(), "Automatic");
  // The chart comes from a library loaded at run time, and a null plot would mean that it couldn't
  // be loaded.
  ASSERT_TRUE(sheet->plot()) << "the charts library loads";
  EXPECT_FALSE(sheet->plot()->widget()->isVisibleTo(sheet)) << "no check yet";
  // Unlike the FIFO sheet, which lets the user create at once, this one keeps Create off until its
  // check has come in.
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  EXPECT_TRUE(sheet->instanceView()->toPlainText().contains("lowpass_1k u_lowpass_1k")) << "shown before any check";

  type(sheet->field("Frequency"), "2000");
  EXPECT_EQ(sheet->nameField()->text(), "lowpass_2k");
  type(sheet->field("Sample Rate"), "44100");
  EXPECT_EQ(sheet->nameField()->text(), "lowpass_2k") << "the sample rate never renames";
  type(sheet->field("Clock"), "12.5");
  // The field is in MHz and the request in Hz, so 12.5 is stored as 12,500,000. A 0, typed next,
  // means no clock given and clears the value.
  EXPECT_EQ(sheet->request().clockFrequency, 12'500'000.0);
  type(sheet->field("Clock"), "0");
  EXPECT_FALSE(sheet->request().clockFrequency);
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking() && sheet->createButton()->isEnabled(); }));
  EXPECT_TRUE(sheet->plot()->widget()->isVisibleTo(sheet));
  const auto curves = sheet->plot()->curves();
  ASSERT_EQ(curves.size(), 2u);
  // Rounded comes before Design, and each curve has 256 points, one for each frequency in the
  // check.
  EXPECT_EQ(curves[0], (std::pair<QString, std::size_t>{"Rounded", 256}));
  EXPECT_EQ(curves[1], (std::pair<QString, std::size_t>{"Design", 256}));
  EXPECT_EQ(sheet->plot()->span().floor, -100);
  const auto summary = sheet->findChild<QLabel*>("filterSummary")->text();
  // The corner is measured on the designed filter, not copied from the 2000 Hz asked for, so it
  // may land just below it; both readings are accepted.
  EXPECT_TRUE(summary.startsWith("−3 dB at 1.99 kHz") || summary.startsWith("−3 dB at 2 kHz")) << summary.toStdString();
  // Order 4 is built from second-order sections, so there are two of them.
  EXPECT_TRUE(summary.contains("2 sections, ")) << summary.toStdString();
  test::saveForReview(sheet, "filter-sheet");

  // Switching kind keeps the request consistent.
  QTest::mouseClick(sheet->kindButtons()->button(int(FilterRequest::Kind::fir)), Qt::LeftButton);
  EXPECT_EQ(sheet->request().taps, 63);
  EXPECT_EQ(sheet->designRows(), (QStringList{"Kind", "Response", "Sample Rate", "Corner Frequency", "Taps", "Stop Band"}));
  // Four responses remain: low, high and band pass, and band stop. Peaking and the two shelves are
  // added for an IIR, which makes the seven below.
  EXPECT_EQ(sheet->responseBox()->count(), 4) << "an FIR has no equalizers";
  QTest::mouseClick(sheet->kindButtons()->button(int(FilterRequest::Kind::iir)), Qt::LeftButton);
  // Switching back fills in an order again, so the request isn't left with a tap count and no
  // order.
  EXPECT_EQ(sheet->request().order, 4);
  EXPECT_EQ(sheet->responseBox()->count(), 7);

  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking() && sheet->createButton()->isEnabled(); }));
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }));
  EXPECT_EQ(sheet->statusLabel()->text(),
            "Wrote src/filters/lowpass_2k.v. Instantiate it in your design. Run Testbench checks it.");
  EXPECT_TRUE(fs::exists(folder.path() / "sim/filters/lowpass_2k_tb.v"));
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->filterSheet(); }));

  QMenu menu;
  // A filter writes two files, the module and its testbench. Either belongs to the filter, so Edit
  // on the testbench opens the same sheet.
  auto* edit = editItem(menu, folder.path() / "sim/filters/lowpass_2k_tb.v");
  ASSERT_TRUE(edit);
  edit->trigger();
  ASSERT_TRUE(sheets->filterSheet());
  EXPECT_EQ(sheets->filterSheet()->titleLabel()->text(), "Edit Filter");
  EXPECT_FALSE(sheets->filterSheet()->nameField()->isEnabled());
  type(sheets->filterSheet()->field("Frequency"), "3000");
  EXPECT_EQ(sheets->filterSheet()->request().name, "lowpass_2k") << "a saved filter keeps its name";
  // Escape cancels, so the 3000 Hz typed isn't written and the filter is reopened by its name
  // below.
  QTest::keyClick(sheets->filterSheet(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !sheets->filterSheet(); }));
  EXPECT_FALSE(model->generatedBlocks().filterEditor.get());
  model->generatedBlocks().editGeneratedFilter("lowpass_2k");
  ASSERT_TRUE(sheets->filterSheet());
  QTest::mouseClick(sheets->filterSheet()->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->filterSheet(); }));
  EXPECT_FALSE(fs::exists(folder.path() / "src/filters/lowpass_2k.v"));
}

// Rows are shown and hidden one at a time, and showing one lays out the
// whole sheet at once: the sections below must not move there and back,
// which would repaint the sheet on every switch.
TEST_F(GeneratorSheetsTest, SwitchingTheResponseMovesNoSectionBelowTheFilterRows) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFilter, *model));
  auto* sheet = sheets->filterSheet();
  ASSERT_TRUE(sheet);
  window.show();
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  // Lets the layout still pending from the first check finish, so that the moves counted later
  // come from the switches alone.
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  // Notes the title of each section that receives a move event. It returns false, so the event
  // still reaches the section. The cast holds because the filter is installed on group boxes only.
  struct MoveCounter : QObject {
    std::vector<std::string> moved;
    bool eventFilter(QObject* section, QEvent* event) override {
      if (event->type() == QEvent::Move) moved.push_back(static_cast<QGroupBox*>(section)->title().toStdString());
      return false;
    }
  } counter;
  for (auto* section : sheet->findChildren<QGroupBox*>())
    if (section->title() != "Filter") section->installEventFilter(&counter);
  const auto choose = [&](FilterRequest::Response response) {
    const int index = sheet->responseBox()->findData(int(response));
    sheet->responseBox()->setCurrentIndex(index);
    // Setting the index alone doesn't count as a user's pick, so the signal is sent here and its
    // events are run before the next step.
    Q_EMIT sheet->responseBox()->activated(index);
    QApplication::processEvents();
  };
  // Both responses have six rows: the shelf drops Design and Order and adds Gain and Q. The
  // sections below therefore end where they began, and any move would be one there and back in
  // between.
  choose(FilterRequest::Response::lowShelf);
  EXPECT_EQ(sheet->designRows(), (QStringList{"Kind", "Response", "Sample Rate", "Shelf Frequency", "Gain", "Q"}));
  choose(FilterRequest::Response::lowPass);
  EXPECT_EQ(sheet->designRows(), (QStringList{"Kind", "Response", "Design", "Sample Rate", "Corner Frequency", "Order"}));
  // Compared as a list rather than by its size, so a failure prints which sections moved.
  EXPECT_EQ(counter.moved, std::vector<std::string>{});
}

TEST_F(GeneratorSheetsTest, TheWheelOverAnUnfocusedPickerScrollsTheSheetAndLeavesTheRequest) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFilter, *model));
  auto* sheet = sheets->filterSheet();
  ASSERT_TRUE(sheet);
  window.show();
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  auto* response = sheet->responseBox();
  // Puts the focus elsewhere on purpose: only a picker without it has to leave the wheel to the
  // sheet.
  sheet->nameField()->setFocus();
  ASSERT_FALSE(response->hasFocus());
  const QPointF inside(5, 5);
  // One notch down, which an ordinary combo box under the pointer takes as a step to its next
  // entry.
  QWheelEvent wheel(inside, response->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(response, &wheel);
  EXPECT_EQ(response->currentData().toInt(), int(FilterRequest::Response::lowPass));
  EXPECT_EQ(sheet->request().response, FilterRequest::Response::lowPass);
}

// A kind whose form fits the sheet as it opens, with an instance to copy.
class ShortSheet final : public GeneratorSheet {
 public:
  explicit ShortSheet(QWidget* parent) : GeneratorSheet("FIFO", false, parent) {
    auto* rows = new QWidget(formArea());
    // A fixed minimum keeps the form's height the same before and after the write, so any growth
    // of the sheet comes from its footer.
    rows->setMinimumHeight(240);
    form()->addWidget(rows);
    offerInstance([] { return QString(); });
  }
  using GeneratorSheet::startCreate;
};

TEST(GeneratorSheet, AFooterThatTakesASecondLineOnCreateGrowsTheSheetNotScrollBars) {
  QWidget window;
  ShortSheet sheet(&window);
  sheet.show();
  auto* scroll = sheet.findChild<QScrollArea*>("generatorFormScroll");
  ASSERT_TRUE(scroll);
  // True when the visible part of the scroll area is at least as tall as the form wants to be, so
  // no vertical scrolling is needed.
  const auto fits = [&] { return scroll->viewport()->height() >= sheet.formArea()->sizeHint().height(); };
  ASSERT_TRUE(waitFor([&] { return sheet.isVisible() && fits(); }));
  const int opened = sheet.height();
  // startCreate returns the callback that ends the write, and calling it with no failure makes the
  // sheet count as created at once. The long file name is what pushes the status text onto a
  // second line.
  sheet.startCreate("Wrote src/fifos/fifo_with_a_long_name_8x512.v. Instantiate it in your design.")(std::nullopt);
  ASSERT_TRUE(sheet.isCreated());
  // The sheet grows only after the new text has been laid out, so the height is waited for, for
  // two seconds at most.
  EXPECT_TRUE(waitFor([&] { return sheet.height() > opened && fits(); }, std::chrono::seconds(2)))
      << "the written block is said in two lines under a form as tall as before";
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

TEST_F(GeneratorSheetsTest, AFailedFilterDesignKeepsCreateOffAndSaysWhy) {
  auto request = model->filters().newFilterRequest();
  // 500 Hz is below the lowest rate of 1 kHz, so the design fails and there is no response to
  // plot.
  request.sampleRate = 500;
  model->generatedBlocks().filterEditor.set(request);
  auto* sheet = sheets->filterSheet();
  ASSERT_TRUE(waitFor([&] { return sheet->check() && !sheet->isChecking(); }));
  EXPECT_EQ(messages(sheet->resultArea()), QStringList{"The sample rate must be 1 kHz to 1 MHz."});
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  EXPECT_FALSE(sheet->plot()->widget()->isVisibleTo(sheet));
  EXPECT_TRUE(sheet->instanceView()->toPlainText().contains("u_lowpass_1k")) << "the instance is still shown";
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  // The instance needs only the request, not a finished design, so it can be copied even now.
  EXPECT_EQ(clipboard.toStdString(), FilterGenerator::instanceText(sheet->request(), "clk") + "\n");
}

// Works on the request alone, without a sheet: writeKind and writeResponse change it in place and
// mend whatever the new choice makes invalid.
TEST(FilterForm, KindAndResponseKeepTheRequestConsistent) {
  using K = FilterRequest::Kind;
  using R = FilterRequest::Response;
  const auto base = [] {
    FilterRequest r;
    r.kind = K::iir;
    r.sampleRate = 48000;
    r.frequency = 1000;
    r.order = 4;
    return r;
  };
  auto r = base();
  FilterSheet::writeKind(r, K::fir);
  EXPECT_EQ(r.taps, 63);
  FilterSheet::writeKind(r, K::iir);
  EXPECT_EQ(r.order, 4);
  r = base();
  r.response = R::peaking;
  FilterSheet::writeKind(r, K::fir);
  // An FIR has no peaking response, so the switch falls back to low pass instead of keeping a
  // choice that its form doesn't offer.
  EXPECT_EQ(r.response, R::lowPass);

  r = base();
  FilterSheet::writeResponse(r, R::bandPass);
  // An empty upper edge is set to four times the lower one: 4 × 1000 Hz.
  EXPECT_EQ(r.upperFrequency, 4000.0);
  r = base();
  r.frequency = 6000;
  FilterSheet::writeResponse(r, R::bandPass);
  // Four times 6000 would be 24,000 Hz, half the sample rate, so the edge is held at 0.4 × 48,000
  // = 19,200.
  EXPECT_EQ(r.upperFrequency, 19200.0);
  r.upperFrequency = 7000;
  FilterSheet::writeResponse(r, R::bandStop);
  EXPECT_EQ(r.upperFrequency, 7000.0) << "a stored edge stays";
  r = base();
  r.order = 5;
  FilterSheet::writeResponse(r, R::bandPass);
  // A band response needs an even order, so 5 is rounded up to 6.
  EXPECT_EQ(r.order, 6);
  r = base();
  r.order.reset();
  FilterSheet::writeResponse(r, R::bandPass);
  EXPECT_FALSE(r.order) << "the effective 4 is even";

  // A symmetric FIR with an even number of taps is zero at half the sample rate, just where high
  // pass and band stop must let the signal through, so 64 becomes 65. Low pass and band pass can
  // keep 64, an odd count stays, and an unset one isn't filled in.
  for (const auto& [taps, response, after] : std::vector<std::tuple<std::optional<std::int64_t>, R, std::optional<std::int64_t>>>{
           {64, R::highPass, 65}, {64, R::bandStop, 65}, {63, R::highPass, 63}, {std::nullopt, R::highPass, std::nullopt},
           {64, R::lowPass, 64}, {64, R::bandPass, 64}}) {
    r = base();
    r.kind = K::fir;
    r.taps = taps;
    FilterSheet::writeResponse(r, response);
    EXPECT_EQ(r.taps, after) << int(response);
  }
  EXPECT_EQ(FilterSheet::frequencyLabel(R::bandStop), "Lower Frequency");
  EXPECT_EQ(FilterSheet::frequencyLabel(R::peaking), "Centre Frequency");
  EXPECT_EQ(FilterSheet::frequencyLabel(R::highShelf), "Shelf Frequency");
  EXPECT_EQ(FilterSheet::frequencyLabel(R::highPass), "Corner Frequency");
}

TEST(FilterResponse, TheLevelAxisFollowsTheResponseAndTheLevels) {
  using R = FilterRequest::Response;
  // The axis functions read only the levels, so the design itself is a failure put there to fill
  // the field.
  const auto check = [](std::vector<double> designed, std::vector<double> rounded) {
    FiltersModel::FilterCheck made{.design = std::unexpected(FilterGenerator::Failure{FilterRequest::Issue::badName})};
    made.designed = std::move(designed);
    made.rounded = std::move(rounded);
    return made;
  };
  struct Case {
    R response;
    std::vector<double> designed, rounded;
    double floor, ceiling;
  };
  // In these rows the ceiling is the highest level rounded up to a multiple of 6, plus 6: 0 gives
  // 6, 0.5 gives 12, 12 gives 18. The pass and stop responses have a fixed floor of -100. For the
  // others it is the lowest level rounded down to a multiple of 6, less 12: -12 gives -24, and
  // -12.01 gives -30. Empty lists count as 0.
  for (const auto& c : std::vector<Case>{{R::lowPass, {0, -140}, {-0.1, -150}, -100, 6},
                                         {R::bandStop, {0.5, -20}, {0.4, -20}, -100, 12},
                                         {R::peaking, {0, 12}, {0, 12}, -12, 18},
                                         {R::peaking, {-0.01, 12}, {0, 12}, -18, 18},
                                         {R::lowShelf, {-12, 0}, {-12, 0}, -24, 6},
                                         {R::lowShelf, {-12.01, 0}, {-12, 0.01}, -30, 12},
                                         {R::highShelf, {}, {}, -12, 6}}) {
    const auto made = check(c.designed, c.rounded);
    EXPECT_EQ(FilterSheet::levelFloor(c.response, made), c.floor) << int(c.response);
    EXPECT_EQ(FilterSheet::levelCeiling(made), c.ceiling) << int(c.response);
  }

  // Points: the rounded curve first, each as long as the shorter list, and
  // nothing below the floor.
  auto made = check({-3, -200, -300}, {-1, -2});
  // Three frequencies against two rounded levels: that curve stops after 1000 Hz, while Design has
  // all three points. Its -200 and -300 are raised to the floor of -100.
  made.frequencies = {100, 1000, 10000};
  const auto points = FilterSheet::responsePoints(made, -100);
  const std::vector<ResponsePlot::Point> expected{
      {"Rounded", 100, -1}, {"Rounded", 1000, -2}, {"Design", 100, -3}, {"Design", 1000, -100}, {"Design", 10000, -100}};
  EXPECT_EQ(points, expected);
  EXPECT_EQ(FilterSheet::responseSpan(R::lowPass, made).lowHz, 100);
  EXPECT_EQ(FilterSheet::responseSpan(R::lowPass, made).highHz, 10000);
  EXPECT_EQ(FilterSheet::responseSpan(R::lowPass, check({}, {})).highHz, 20000) << "no frequencies: 10 Hz to 20 kHz";
}

// The chart comes from the charts library, loaded here as in the window.
TEST(FilterResponse, TheChartDrawsThePointsItIsGiven) {
  const auto made = ResponsePlot::make("Design", nullptr);
  ASSERT_TRUE(made) << made.error();
  // Made without a parent, so this pointer owns the widget and deletes it when the test ends.
  const std::unique_ptr<QWidget> shown((*made)->widget());
  ResponsePlot& plot = **made;
  plot.plot({{"Rounded", 10, -1}, {"Rounded", 100, -2}, {"Design", 10, -3}}, {.lowHz = 10, .highHz = 100, .floor = -24, .ceiling = 6});
  EXPECT_EQ(plot.curves(), (std::vector<std::pair<QString, std::size_t>>{{"Rounded", 2}, {"Design", 1}}));
  // A second call replaces what is drawn, so Design, no longer among the points, must leave the
  // curves.
  plot.plot({{"Rounded", 10, -1}}, {});
  EXPECT_EQ(plot.curves(), (std::vector<std::pair<QString, std::size_t>>{{"Rounded", 1}})) << "a curve no longer given goes";
}

using FilterSheetWords = test::QtInUSEnglish;

TEST_F(FilterSheetWords, SummaryAndResultLinesReadAsTheCheckSays) {
  FilterRequest request;
  request.name = "lp";
  request.kind = FilterRequest::Kind::iir;
  request.sampleRate = 48000;
  request.frequency = 1000;
  // A real plan gives a complete design; the values the text shows are then overwritten, so the
  // wording doesn't depend on what the planner chose.
  auto design = FilterGenerator::plan(request);
  ASSERT_TRUE(design);
  design->quantized.coefficientBits = 16;
  design->passBandDeviation = 0.0123;
  FiltersModel::FilterCheck check{.design = *design};
  check.cutoffs = {300, 3400};
  EXPECT_EQ(FilterSheet::responseSummary(check),
            (QStringList{"−3 dB at 300 Hz, 3.4 kHz",
                         "2 sections, 16-bit coefficients; rounded within 0.012 dB of the design in the pass band"}));
  design->passBandDeviation = 0.0004;
  design->quantized.sections.resize(1);
  // The check holds its own copy of the design, so the changes above reach it only through this
  // assignment.
  check.design = *design;
  // Without a cutoff the -3 dB line is left out altogether. The single section is also written in
  // the singular, and 0.0004 dB rounds to 0.000.
  check.cutoffs.clear();
  EXPECT_EQ(FilterSheet::responseSummary(check),
            QStringList{"1 section, 16-bit coefficients; rounded within 0.000 dB of the design in the pass band"});

  using L = FilterSheet::Line::Look;
  design->cyclesPerSample = 96;
  design->cyclesAvailable = 1024;
  design->settles = true;
  // Copies the design as it stands at each call. The last two numbers are what the part has, and
  // an empty one means that isn't known.
  const auto withCost = [&](std::int64_t multipliers, std::int64_t fabric, std::optional<std::int64_t> dsp,
                            std::optional<std::int64_t> luts) {
    FiltersModel::FilterCheck made{.design = *design};
    FilterGenerator::Cost cost;
    cost.cells = {{"DSP48E1", multipliers}};
    if (multipliers == 0) cost.cells.clear();
    cost.multipliers = multipliers;
    cost.fabricCells = fabric;
    made.cost = FilterGenerator::CostResult(cost);
    made.dspBlocks = dsp;
    made.lutCells = luts;
    return made;
  };
  const FilterSheet::Line clocks{L::value, "Clocks a Sample", "96 of 1024"};
  const FilterSheet::Line room{L::problem, {},
                               "This part doesn't have room for the filter: choose a lower order or fewer taps, or a "
                               "part with multiplier blocks."};
  const FilterSheet::Line logic{L::note, {}, "This part has no multiplier blocks: the multiplier is built from logic."};
  const auto cost = [](QString text) { return FilterSheet::Line{L::value, "Cost", text}; };
  struct Case {
    std::string name;
    FiltersModel::FilterCheck check;
    std::vector<FilterSheet::Line> lines;
  };
  // 12 multipliers fit in 90 but not in 8, and 1500 logic cells don't fit in 1280. A part with 0
  // multiplier blocks gets the note about logic only when the multiplier was built from logic, and
  // an unknown count gives neither note nor problem.
  for (const auto& c : std::vector<Case>{
           {"fits", withCost(12, 200, 90, 20800), {clocks, cost("12 × DSP48E1, 200 logic cells")}},
           {"too few DSP", withCost(12, 200, 8, 20800), {clocks, cost("12 × DSP48E1, 200 logic cells"), room}},
           {"no DSP at all", withCost(12, 200, 0, 20800), {clocks, cost("12 × DSP48E1, 200 logic cells")}},
           {"too few LUTs", withCost(0, 1500, 0, 1280), {clocks, cost("No multiplier block: 1500 logic cells"), room}},
           {"logic multiplier", withCost(0, 500, 0, 1280), {clocks, cost("No multiplier block: 500 logic cells"), logic}},
           {"DSP unknown", withCost(0, 500, std::nullopt, std::nullopt), {clocks, cost("No multiplier block: 500 logic cells")}},
       }) {
    EXPECT_EQ(FilterSheet::resultLines(c.check, std::nullopt), c.lines) << c.name;
    // Ties the two functions together: fitsPart must be false in just those cases whose lines hold
    // the message about room.
    EXPECT_EQ(FilterSheet::fitsPart(c.check), std::ranges::find(c.lines, room) == c.lines.end()) << c.name;
  }

  auto vivado = withCost(12, 200, 90, 20800);
  EXPECT_EQ(FilterSheet::resultLines(vivado, "Vivado").back().text.toStdString(),
            "Estimated with Yosys. Vivado builds the design and may choose differently; the Report shows what it placed.");
  // Without a known number of available clocks the row reads "96" alone.
  design->cyclesAvailable.reset();
  design->settles = false;
  FiltersModel::FilterCheck missing{.design = *design};
  missing.cost = FilterGenerator::CostResult(
      std::unexpected(MemoryGenerator::EstimateFailure{MemoryGenerator::EstimateFailure::ToolMissing{"yosys"}}));
  EXPECT_EQ(FilterSheet::resultLines(missing, "Vivado"),
            (std::vector<FilterSheet::Line>{
                {L::value, "Clocks a Sample", "96"},
                {L::problem, {}, "The rounded filter doesn't come back to zero in silence. Choose more coefficient bits."},
                {L::note, {}, "yosys wasn't found, so the cost is unknown. Install the toolchain in Settings ▸ Toolchains."}}))
      << "no vendor line without a cost";
}

// ---- Pictures ---------------------------------------------------------------

// Each sheet in the light and the dark appearance, written to
// QUARNEL_REVIEW_IMAGES when that names a folder. The sheets, and the
// response chart drawn by Qt Charts, take the appearance's colours.
using GeneratorSheetImagesXvfb = GeneratorSheetsTest;

// Opens the three sheets one after the other, first light and then dark, and tests one pixel near
// a corner of each picture. The chart is tested as well, because its background is drawn by the
// charts library and not by the sheet.
TEST_F(GeneratorSheetImagesXvfb, EachSheetTakesTheLightAndTheDarkAppearance) {
  // Kept so that the application's palette, shared by the tests that run after this one in the
  // same process, can be put back at the end.
  const QPalette light = qApp->palette();
  // The preferences go into the temporary folder, so switching to dark doesn't touch the user's
  // own settings.
  Preferences preferences(folder.path() / "appearance.json");
  AppearanceSettings appearance(preferences, true);
  const auto picture = [&](QWidget* sheet, const QString& name) {
    window.show();
    // The preferred size, but at least 640 × 480 in each direction, so a small sheet still gives a
    // picture of useful size.
    sheet->resize(sheet->sizeHint().expandedTo(QSize(640, 480)));
    QApplication::processEvents();
    const QImage image = sheet->grab().toImage();
    if (const char* review = std::getenv("QUARNEL_REVIEW_IMAGES")) image.save(QString(review) + "/" + name + ".png");
    return image;
  };
  const auto close = [&](GeneratorSheet* sheet) {
    sheet->reject();
    // Waits until all three sheets are gone, so one function serves each kind and the next request
    // opens on an empty window.
    return waitFor([&] { return !sheets->clockSheet() && !sheets->fifoSheet() && !sheets->filterSheet(); });
  };
  for (const auto mode : {AppearanceSettings::Mode::light, AppearanceSettings::Mode::dark}) {
    const bool dark = mode == AppearanceSettings::Mode::dark;
    if (dark) appearance.setMode(mode);
    const QString look = dark ? "-dark" : "-light";
    const auto darkEnough = [&](const QImage& image, QPoint at) {
      // Lightness runs from 0 to 255. The comparison works both ways: the dark turn needs a pixel
      // below 100 and the light turn one of 100 or more.
      return (image.pixelColor(at).lightness() < 100) == dark;
    };

    model->generatedBlocks().clockEditor.set(model->clocks().newClockRequest(100));
    ASSERT_TRUE(waitFor([&] { return sheets->clockSheet()->hasPlan(); }));
    EXPECT_TRUE(darkEnough(picture(sheets->clockSheet(), "clock-sheet" + look), {2, 2})) << look.toStdString();
    ASSERT_TRUE(close(sheets->clockSheet()));

    model->generatedBlocks().fifoEditor.set(model->memories().newFifoRequest(8));
    ASSERT_TRUE(waitFor([&] { return sheets->fifoSheet()->check() && !sheets->fifoSheet()->isChecking(); }));
    EXPECT_TRUE(darkEnough(picture(sheets->fifoSheet(), "fifo-sheet" + look), {2, 2})) << look.toStdString();
    ASSERT_TRUE(close(sheets->fifoSheet()));

    model->generatedBlocks().filterEditor.set(model->filters().newFilterRequest());
    auto* filter = sheets->filterSheet();
    // Also waits for the plot to appear, since it is hidden until a check has succeeded and the
    // chart is pictured below.
    ASSERT_TRUE(waitFor([&] { return filter->check() && !filter->isChecking() && filter->plot()->widget()->isVisibleTo(filter); }));
    EXPECT_TRUE(darkEnough(picture(filter, "filter-sheet" + look), {2, 2})) << look.toStdString();
    const QImage chart = filter->plot()->widget()->grab().toImage();
    EXPECT_TRUE(darkEnough(chart, {3, 3})) << "the chart's background" << look.toStdString();
    ASSERT_TRUE(close(filter));
  }
  qApp->setPalette(light);
}

}  // namespace
}  // namespace quarnel
