// The Logic Analyzer panel as a user drives it: signals probed from its
// menu, sampling, the trigger's value field typed into and submitted, the
// store condition, the readout and its pins, and the footer that tells why
// no capture can start, shows a running one and cancels it with Escape.
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "instruments/LogicAnalyzerView.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/LogicAnalyzerModel.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace quarnel {
namespace {

using AnalyzerCondition = LogicAnalyzerSettings::Trigger::Condition;

// A null picker gives an empty list, because the loop tests the pointer before it asks for a
// count. A box the panel didn't draw therefore fails the comparison in the test instead of
// crashing it.
QStringList pickerEntries(const QComboBox* picker) {
  QStringList texts;
  for (int i = 0; picker && i < picker->count(); ++i) texts << picker->itemText(i);
  return texts;
}

// Collects the text of labels at any depth below the widget, since findChildren searches
// recursively. A null widget gives an empty list. Callers join the result to look for a sentence
// without depending on which label holds it.
QStringList analyzerLabels(const QWidget* widget) {
  QStringList texts;
  for (const auto* label : widget ? widget->findChildren<QLabel*>() : QList<QLabel*>{}) texts << label->text();
  return texts;
}

// Opens a small iCE40 project on an invented board and shows the panel for it. Tests change the
// state from outside in two ways: they rewrite files or the board library and call reload(), or
// they replace the settings with store(). Changes made through the panel's own controls are saved
// and redrawn later, so tests wait for both before they look again.
class LogicAnalyzerViews : public ::testing::Test {
 protected:
  // The order matters: the project files and the board library have to exist before the model is
  // created and loaded, and the view is built on the loaded model.
  void SetUp() override {
    // Grouped digits are asserted as an English locale writes them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The boardId has to equal the id of the library entry made below, or the project would have
    // no board to take clocks and pins from.
    folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                 R"("top":"top","sources":["src/*.v"],"boardId":"stick"})");
    folder.write("src/top.v", "module top(input clk, input rst, input [1:0] sel, output [3:0] led);\n"
                              "  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
    // The core offers one signal of each kind the tests need: an 8-bit register, a single bit, and
    // a memory that must stay out of the menu. Their paths start with the instance name, as in
    // u_core.count.
    folder.write("src/core.v", "module core(input clk, input rst, output [3:0] led);\n"
                               "  reg [7:0] count;\n  reg go;\n  reg [7:0] mem [0:3];\nendmodule\n");
    BoardLibrary::Entry stick;
    stick.board.id = "stick";
    stick.board.name = "Stick";
    stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
    // The clock's name matches the top port clk, which gives the panel a frequency. At 100 MHz a
    // sample takes 10 ns, the base of the window length checked later.
    stick.board.clocks = {{.name = "clk", .pin = "21", .frequencyMHz = 100}};
    // The UART pair serves the automatic readout, and the PMOD pair is what the panel suggests as
    // free pins. Their order counts: pmod[0] is suggested for TX and pmod[1] for RX.
    stick.board.signals = {{.name = "uart_tx", .pin = "8", .group = "UART"},
                           {.name = "uart_rx", .pin = "9", .group = "UART"},
                           {.name = "pmod[0]", .pin = "78", .group = "PMOD"},
                           {.name = "pmod[1]", .pin = "79", .group = "PMOD"}};
    boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
    WorkspaceModel::Services services;
    // Reads the member at the time of the call instead of capturing the library itself, so a test
    // can put another library in boards and have reload() pick it up.
    services.boards = [this] { return boards; };
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    view = std::make_unique<LogicAnalyzerView>(*model, model->logicAnalyzer(), model->virtualInputs(),
                                               model->projectBoard(), model->programming());
    view->resize(900, 700);
    // The panel is really shown because the tests click into it, type into its fields and rely on
    // the keyboard focus.
    view->show();
  }
  // The view goes first, as it refers to parts of the model. The default locale is global to the
  // process, so it is put back for the tests that follow.
  void TearDown() override {
    view.reset();
    model->close();
    QLocale::setDefault(locale);
  }
  // Brings files rewritten on disk, or a replaced board library, into the model. It doesn't redraw
  // the view itself; the tests call store() next, which does.
  void reload() {
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
  }
  // Returns a copy of the model's current settings. Tests edit the copy and hand it to store(),
  // and they call this again inside waits to see a fresh state.
  LogicAnalyzerSettings stored() const { return model->logicAnalyzer().logicAnalyzerSettings(); }
  // Replaces the settings as a whole, so fields a test leaves out fall back to their defaults. It
  // waits until the save has reported back and then redraws directly, so controls can be looked up
  // right after it returns.
  void store(LogicAnalyzerSettings settings) {
    bool saved = false;
    model->logicAnalyzer().saveLogicAnalyzerSettings(std::move(settings), [&](auto) { saved = true; });
    ASSERT_TRUE(waitFor([&] { return saved; }));
    view->rebuild();
  }
  // Looks a control up by its object name and returns null when the panel doesn't show it. A
  // redraw can replace the controls, so the pointer shouldn't be kept across a change of the
  // settings.
  template <class T>
  T* find(const QString& name) const {
    return view->findChild<T*>(name);
  }
  // Searches the menu's own entries and one level of submenus, which is where an instance's
  // signals are. The text must match exactly, including the two spaces before the width. Null
  // means that the signal isn't offered.
  QAction* addSignalEntry(const QString& text) const {
    auto* add = find<QToolButton>("addSignal");
    for (auto* item : add ? add->menu()->actions() : QList<QAction*>{}) {
      if (item->text() == text) return item;
      for (auto* inner : item->menu() ? item->menu()->actions() : QList<QAction*>{})
        if (inner->text() == text) return inner;
    }
    return nullptr;
  }
  // Picks an entry as a user would. Setting the index from code doesn't make Qt emit activated, so
  // the signal is emitted by hand, after the index is set so that a handler finds the new choice.
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void choose(const QString& picker, const QString& text) {
    auto* box = find<QComboBox>(picker);
    ASSERT_TRUE(box) << picker.toStdString();
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " in " << pickerEntries(box).join(", ").toStdString();
    box->setCurrentIndex(index);
    box->activated(index);
  }
  // Selecting the old text first makes the typed text replace it. The keys arrive one by one, so
  // the field passes through every partial text: 0x4 is seen as 0, then 0x, then 0x4.
  void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  // Initialized when the fixture is constructed, which is before SetUp changes the default, so it
  // holds the locale that TearDown restores.
  const QLocale locale;
  // Declared before the model and the view. Members are destroyed in reverse order, so the folder
  // outlives both.
  test::TempFolder folder;
  std::shared_ptr<const BoardLibrary> boards;
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<LogicAnalyzerView> view;
};

TEST_F(LogicAnalyzerViews, ProbesComeFromTheDesignAndOpenTheOtherSections) {
  auto* enabled = find<QCheckBox>("buildWithAnalyzer");
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(enabled->isChecked());
  EXPECT_FALSE(find<QWidget>("Sampling")) << "no probe yet";
  EXPECT_FALSE(find<QWidget>("Problems"));

  // Top signals are entries of the menu itself, an instance's a submenu;
  // memories are never offered.
  auto* add = find<QToolButton>("addSignal");
  ASSERT_TRUE(add && add->isEnabled());
  QStringList top;
  for (auto* item : add->menu()->actions()) top << item->text();
  // Entries are in alphabetical order and show the width in bits: led [3:0] gives 4 and sel [1:0]
  // gives 2. The instance has no width, as it is a submenu.
  EXPECT_EQ(top, (QStringList{"clk  [1]", "led  [4]", "rst  [1]", "sel  [2]", "u_core"}));
  ASSERT_TRUE(addSignalEntry("u_core.count  [8]"));
  EXPECT_FALSE(addSignalEntry("u_core.mem  [8]"));

  // Triggering the action has the effect of a click without opening the menu. The settings change
  // first and the panel is redrawn later, hence the two separate waits.
  addSignalEntry("u_core.count  [8]")->trigger();
  ASSERT_TRUE(waitFor([&] { return stored().probes.size() == 1; }));
  EXPECT_TRUE(stored().enabled) << "adding a signal builds the analyzer in";
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("probe:u_core.count") != nullptr; }));
  EXPECT_TRUE(analyzerLabels(find<QWidget>("probe:u_core.count")).contains("8 bits"));
  EXPECT_FALSE(addSignalEntry("u_core.count  [8]")) << "a probed signal isn't offered again";
  for (const char* section : {"Sampling", "Trigger", "Store Only When", "Readout", "Cost"})
    EXPECT_TRUE(find<QWidget>(section)) << section;

  // Removing the probe the trigger watches takes the trigger along; a
  // store condition on it stays, and the checks report it.
  auto settings = stored();
  // The register's path is u_core.go, so the bare name go matches nothing in the design. It gives
  // the checks something to report and is the one probe left after the removal.
  settings.probes.push_back({"go"});
  settings.trigger = LogicAnalyzerSettings::Trigger{"u_core.count", AnalyzerCondition::rising, std::nullopt};
  settings.storeWhen = LogicAnalyzerSettings::Trigger{"u_core.count", AnalyzerCondition::equals, 1};
  store(settings);
  // The button is searched for inside the probe's own row, because its name doesn't say which
  // probe it removes. Two probes are stored before the click, so the wait for one can't succeed
  // early.
  QTest::mouseClick(find<QWidget>("probe:u_core.count")->findChild<QToolButton*>("remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return stored().probes.size() == 1; }));
  EXPECT_FALSE(stored().trigger);
  EXPECT_TRUE(stored().storeWhen);
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("Problems") != nullptr; }));
  EXPECT_TRUE(analyzerLabels(find<QWidget>("Problems")).join("\n").contains("There is no signal \u201Cgo\u201D in the design."));
}

TEST_F(LogicAnalyzerViews, SamplingOffersItsFixedChoicesAndTellsTheWindow) {
  // Adds a second clock input that the board doesn't know, so the menu has one clock with a
  // frequency and one without.
  folder.write("src/top.v", "module top(input clk, input ext_clk, input rst, input [1:0] sel, output [3:0] led);\n"
                            "  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
  reload();
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  EXPECT_EQ(pickerEntries(find<QComboBox>("clock")), (QStringList{"clk", "ext_clk"}))
      << "the clocks, the board's resolved; no data input";
  EXPECT_EQ(find<QComboBox>("clock")->currentText(), "clk");
  // The choices are the powers of two from 2^6 to 2^16, with digits grouped as the English locale
  // set in SetUp writes them.
  EXPECT_EQ(pickerEntries(find<QComboBox>("samples")),
            (QStringList{"64", "128", "256", "512", "1,024", "2,048", "4,096", "8,192", "16,384", "32,768", "65,536"}));
  EXPECT_EQ(find<QLabel>("windowText")->text(), "1,024 samples cover 10.24 \u00B5s.") << "the board's 100 MHz clock";

  choose("sampleEvery", "1,000 Clocks");
  ASSERT_TRUE(waitFor([&] { return stored().sampleEvery == 1000; }));
  auto settings = stored();
  // A step that comes from the stored settings must appear in its numeric place, here between 10
  // and 100.
  settings.sampleEvery = 50;
  store(settings);
  EXPECT_EQ(pickerEntries(find<QComboBox>("sampleEvery")).mid(0, 4), (QStringList{"Clock", "10 Clocks", "50 Clocks", "100 Clocks"}));
  choose("sampleEvery", "Clock");
  ASSERT_TRUE(waitFor([&] { return !stored().sampleEvery; })) << "every clock is stored as none";

  choose("clock", "ext_clk");
  ASSERT_TRUE(waitFor([&] { return stored().clock == "ext_clk"; }));
  // The label is looked up anew on each try and checked for null, because the panel may be redrawn
  // while the test waits.
  EXPECT_TRUE(waitFor([&] {
    auto* text = find<QLabel>("windowText");
    return text && text->text() == "The window's length depends on the clock's frequency.";
  })) << "no board clock of that name";
  // One step up from the default has to land on 30 percent or whatever unit the field shows; the
  // stored number is what counts.
  find<QSpinBox>("preTrigger")->stepUp();
  ASSERT_TRUE(waitFor([&] { return stored().preTrigger == 30; }));
}

// The value field stores on every change that alters the number, keeps its
// focus while the panel redraws, refuses nothing it can't read (the
// condition then has no value and the problem says so), and stores on
// Return.
TEST_F(LogicAnalyzerViews, TheTriggerValueFieldStoresWhatItReads) {
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  EXPECT_EQ(pickerEntries(find<QComboBox>("trigger")), (QStringList{"At Once", "u_core.count"}));
  choose("trigger", "u_core.count");
  ASSERT_TRUE(waitFor([&] { return stored().trigger.has_value(); }));
  // A newly chosen trigger starts with a condition that needs no value, so it is complete as soon
  // as the signal is picked.
  EXPECT_EQ(*stored().trigger, (LogicAnalyzerSettings::Trigger{"u_core.count", AnalyzerCondition::rising, std::nullopt}));
  ASSERT_TRUE(waitFor([&] { return find<QComboBox>("triggerCondition") != nullptr; }));
  EXPECT_FALSE(find<QLineEdit>("triggerValue")) << "rises compares with no value";
  EXPECT_EQ(pickerEntries(find<QComboBox>("triggerCondition")),
            (QStringList{"equals", "doesn't equal", "rises", "falls", "changes"}));

  choose("triggerCondition", "equals");
  ASSERT_TRUE(waitFor([&] { return find<QLineEdit>("triggerValue") != nullptr; }));
  typeInto(find<QLineEdit>("triggerValue"), "0x4");
  ASSERT_TRUE(waitFor([&] { return stored().trigger->value == 4u; }));
  // Typed without selecting first, so the digit joins the text already there: 0x4 becomes 0x41,
  // which is 65. That works only if the redraw after the first save left the text and the cursor
  // alone.
  QTest::keyClicks(find<QLineEdit>("triggerValue"), "1");
  ASSERT_TRUE(waitFor([&] { return stored().trigger->value == 0x41u; })) << "the field kept its focus";
  EXPECT_EQ(find<QLineEdit>("triggerValue")->text(), "0x41");

  // Without the 0x prefix these letters aren't read as a hexadecimal number, so the text has no
  // value.
  typeInto(find<QLineEdit>("triggerValue"), "abc");
  // The value is optional, so this waits for it to be absent; a stored zero wouldn't satisfy it.
  ASSERT_TRUE(waitFor([&] { return !stored().trigger->value; }));
  EXPECT_EQ(stored().trigger->condition, AnalyzerCondition::equals);
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("Problems") != nullptr; }));
  EXPECT_TRUE(analyzerLabels(find<QWidget>("Problems")).join("\n").contains("Enter the value the trigger compares with."));
  EXPECT_EQ(find<QLineEdit>("triggerValue")->text(), "abc") << "the text stays as typed";

  // Spaces around the number and underscores between its digits are accepted. Binary 1000001 is 64
  // + 1 = 65, the same number as 0x41 above, but the stored value was cleared in between, so the
  // wait sees a real change.
  typeInto(find<QLineEdit>("triggerValue"), " 0b100_0001 ");
  QTest::keyClick(find<QLineEdit>("triggerValue"), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return stored().trigger->value == 65u; }));

  choose("triggerCondition", "rises");
  ASSERT_TRUE(waitFor([&] { return stored().trigger->condition == AnalyzerCondition::rising; }));
  EXPECT_EQ(stored().trigger->value, 65u) << "a hidden field keeps the value";
  choose("trigger", "At Once");
  // At Once isn't a condition of its own: it is stored as no trigger at all.
  ASSERT_TRUE(waitFor([&] { return !stored().trigger; }));
}

TEST_F(LogicAnalyzerViews, AStoreConditionStartsAtOneAndExplainsItself) {
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}, {"u_core.go"}}});
  choose("store", "u_core.go");
  ASSERT_TRUE(waitFor([&] { return stored().storeWhen.has_value(); }));
  // Unlike a trigger, which starts as rising with no value, a store condition starts with a
  // comparison and its value, so the value field appears already filled.
  EXPECT_EQ(*stored().storeWhen, (LogicAnalyzerSettings::Trigger{"u_core.go", AnalyzerCondition::equals, 1}));
  ASSERT_TRUE(waitFor([&] { return find<QLineEdit>("storeValue") != nullptr; }));
  EXPECT_EQ(find<QLineEdit>("storeValue")->text(), "1") << "loaded as it appears";
  EXPECT_TRUE(analyzerLabels(find<QWidget>("Store Only When")).join("\n").startsWith("Store") &&
              analyzerLabels(find<QWidget>("Store Only When")).join("\n").contains("Only samples where this holds are kept"));
  // Comparing the first 39 characters pins the start of the sentence and leaves the rest of its
  // wording free.
  EXPECT_EQ(find<QLabel>("windowText")->text().left(39), "Samples are stored only when the condit");
  choose("store", "Always");
  ASSERT_TRUE(waitFor([&] { return !stored().storeWhen; }));
}

TEST_F(LogicAnalyzerViews, TheReadoutFollowsTheChipAndTheBoard) {
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  EXPECT_EQ(pickerEntries(find<QComboBox>("readThrough")), (QStringList{"Automatic", "JTAG on Pins", "UART", "UART on Pins"}))
      << "an iCE40 has no readout JTAG";
  EXPECT_TRUE(find<QComboBox>("baud"));
  EXPECT_EQ(find<QComboBox>("baud")->currentText(), "115,200");
  // With the transport left on Automatic, the readout resolves to the UART because this board
  // names both of its pins.
  EXPECT_EQ(find<QLabel>("readoutText")->text(), "Through the board's pins uart_tx and uart_rx and its USB serial port.");

  choose("readThrough", "UART on Pins");
  ASSERT_TRUE(waitFor([&] { return stored().transport == LogicAnalyzerSettings::Transport::uartPins; }));
  ASSERT_TRUE(waitFor([&] { return find<QComboBox>("pin:RX") != nullptr; }));
  EXPECT_EQ(find<QComboBox>("pin:TX")->currentText(), "pmod[0]") << "the board's PMOD suggested";
  EXPECT_EQ(find<QComboBox>("pin:RX")->currentText(), "pmod[1]");
  choose("pin:RX", "uart_rx");
  ASSERT_TRUE(waitFor([&] { return stored().uartPins.has_value(); }));
  // The pair is stored with TX first. Choosing RX alone also writes the suggested pmod[0] for TX,
  // so the settings never hold half a pair here.
  EXPECT_EQ(*stored().uartPins, (std::vector<std::string>{"pmod[0]", "uart_rx"})) << "both pins stored";

  auto settings = stored();
  // Settings can hold a transport that the menu doesn't offer for this chip. The picker then has
  // to list it, or it would show a choice that isn't the stored one.
  settings.transport = LogicAnalyzerSettings::Transport::jtag;
  store(settings);
  EXPECT_TRUE(pickerEntries(find<QComboBox>("readThrough")).contains("JTAG (Chip)")) << "shown while chosen";
  EXPECT_EQ(find<QLabel>("readoutText")->text(), "Through the chip's own JTAG port: no pins used.");
}

// A design that uses the board's UART itself, as the Blinky template's echo
// does: the panel offers free pins, and a refused build is said where its
// Build & Program is.
TEST_F(LogicAnalyzerViews, AUARTTheDesignUsesIsOfferedFreePinsAndARefusalIsSaid) {
  // The ports carry the names of the board's UART signals, and this project has no constraints of
  // its own, so the names are what tie them to the board's pins.
  folder.write("src/top.v", "module top(input clk, input rst, input uart_rx, output uart_tx, output [3:0] led);\n"
                            "  assign uart_tx = uart_rx;\n  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
  reload();
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  auto* offer = find<QPushButton>("useFreePins");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->text(), "Read Through Free Pins pmod[0], pmod[1] Instead");

  const std::string refusal =
      "The logic analyzer can't be built in: The design already uses uart_rx, uart_tx, which the analyzer needs for its UART.";
  // The outcome is set directly, without running a build. The fix names the logic analyzer as the
  // place to act.
  model->setBuildOutcome(std::nullopt, refusal, ProblemFix{ProblemFix::Instrument{ProblemFix::Instrument::Kind::logicAnalyzer}});
  ASSERT_TRUE(waitFor([&] { return find<QLabel>("buildRefusal") != nullptr; }));
  // Compares the end of the label, so text in front of the refusal doesn't matter.
  EXPECT_TRUE(find<QLabel>("buildRefusal")->text().endsWith(QString::fromStdString(refusal)));

  offer = find<QPushButton>("useFreePins");  // the panel was drawn again
  ASSERT_TRUE(offer);
  QTest::mouseClick(offer, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return stored().transport == LogicAnalyzerSettings::Transport::uartPins; }));
  EXPECT_EQ(stored().uartPins, (std::vector<std::string>{"pmod[0]", "pmod[1]"}));
  EXPECT_TRUE(model->logicAnalyzer().laSettingsIssues().empty());
  // Waits for the pin pickers to appear and for the refusal to go, since both depend on the redraw
  // that follows the saved settings.
  ASSERT_TRUE(waitFor([&] { return find<QComboBox>("pin:TX") != nullptr && !find<QLabel>("buildRefusal"); }))
      << "the refusal went with the settings that caused it";
  // A pin the design uses stays in the list, marked as such, instead of disappearing from it.
  EXPECT_TRUE(pickerEntries(find<QComboBox>("pin:TX")).contains("uart_tx (the design's)"));
}

// The design's own SB_GB_IO takes the board clock's pad and its own PLL
// makes 48 MHz behind it: the Clock menu offers what they make, with the
// frequencies and the cells, and never the pad.
TEST_F(LogicAnalyzerViews, TheDesignsOwnBufferAndPLLPutTheirClocksInTheClockMenu) {
  // The PLL's output is 12 MHz x (63 + 1) / 2^4 / (0 + 1) = 48 MHz. The buffer passes the 12 MHz
  // on unchanged, and the core runs on the PLL's output.
  folder.write("src/top.v",
               "module top(input clk, input rst, input [1:0] sel, output [3:0] led);\n  wire clk_g, fast;\n"
               "  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(clk), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"
               "  SB_PLL40_CORE #(.DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4), .FILTER_RANGE(3'd1)) u_pll (\n"
               "    .REFERENCECLK(clk_g), .PLLOUTCORE(fast), .RESETB(1'b1), .BYPASS(1'b0));\n"
               "  core u_core(.clk(fast), .rst(rst), .led(led));\nendmodule\n");
  // The library is shared as const, so the entries are copied, changed and put into a new library,
  // which reload() then makes the model read.
  auto twelve = boards->entries;
  twelve[0].board.clocks = {{.name = "clk", .pin = "21", .frequencyMHz = 12}};
  boards = std::make_shared<const BoardLibrary>(BoardLibrary{twelve, {}});
  reload();
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  EXPECT_EQ(pickerEntries(find<QComboBox>("clock")),
            (QStringList{"fast \u2014 48 MHz from u_pll", "clk_g \u2014 12 MHz from u_pad"}));
  // The entry's text adds the frequency and the cell for the reader, while its data holds the bare
  // net name.
  EXPECT_EQ(find<QComboBox>("clock")->currentData().toString(), "fast");
}

// After Add Clock takes the board clock's pad for a PLL, the Clock menu
// offers the PLL's outputs, its pass-through first, and never the pad.
TEST_F(LogicAnalyzerViews, APLLOnTheClockPadPutsItsOutputsInTheClockMenu) {
  auto withPad = boards->entries;
  // The pin and the frequency agree with inputPin and inputMHz in the project's clocks entry
  // below.
  withPad[0].board.clocks = {{.name = "clk", .pin = "49", .frequencyMHz = 12}};
  boards = std::make_shared<const BoardLibrary>(BoardLibrary{withPad, {}});
  // The outputs are listed with 48 MHz first and 12 MHz second. They belong to clock_out and
  // clock_out1 of the instance below, so pll_48m_clk1 is the net that runs at the input's own 12
  // MHz.
  folder.write("p.quarnel",
               R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
               R"("top":"top","sources":["src/*.v"],"boardId":"stick","clocks":[{"name":"pll_48m","inputMHz":12,)"
               R"("inputPort":"clk","inputPin":"49","outputs":[{"mhz":48},{"mhz":12}]}]})");
  folder.write("src/top.v", "module top(input clk, input rst, input [1:0] sel, output [3:0] led);\n"
                            "  wire pll_48m_clk, pll_48m_clk1, pll_48m_locked;\n"
                            "  pll_48m u_pll_48m(.clock_in(clk), .clock_out(pll_48m_clk), .clock_out1(pll_48m_clk1),"
                            " .locked(pll_48m_locked));\n"
                            "  core u_core(.clk(pll_48m_clk1), .rst(rst), .led(led));\nendmodule\n");
  reload();
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  EXPECT_EQ(pickerEntries(find<QComboBox>("clock")),
            (QStringList{"pll_48m_clk1 \u2014 12 MHz from pll_48m", "pll_48m_clk \u2014 48 MHz from pll_48m"}));
  EXPECT_EQ(find<QComboBox>("clock")->currentData().toString(), "pll_48m_clk1");
  EXPECT_EQ(find<QLabel>("windowText")->text(), "1,024 samples cover 85.33 \u00B5s.") << "at 12 MHz";
  EXPECT_TRUE(model->logicAnalyzer().laSettingsIssues().empty());
}

// Free pins are free of every constraint of the project: pmod[0]'s pin is
// the dbg port's in the project's own constraints.
TEST_F(LogicAnalyzerViews, FreePinsLeaveOutThoseTheProjectsConstraintsGiveAPort) {
  auto more = boards->entries;
  // A third PMOD pin is needed because one of the first two is taken below, and the offer needs a
  // pair.
  more[0].board.signals.push_back({.name = "pmod[2]", .pin = "80", .group = "PMOD"});
  boards = std::make_shared<const BoardLibrary>(BoardLibrary{more, {}});
  folder.write("src/top.v", "module top(input clk, input rst, input uart_rx, output uart_tx, output dbg,"
                            " output [3:0] led);\n  assign uart_tx = uart_rx;\n  assign dbg = rst;\n"
                            "  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
  folder.write("p.quarnel",
               R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
               R"("top":"top","sources":["src/*.v"],"constraints":["constraints/*.pcf"],"boardId":"stick"})");
  // The constraint takes the pin by its number: 78 is pmod[0] on the board, although the port is
  // called dbg. That leaves pmod[1] on 79 and pmod[2] on 80 for the offer.
  folder.write("constraints/top.pcf", "set_io clk 21\nset_io dbg 78\n");
  reload();
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  auto* offer = find<QPushButton>("useFreePins");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->text(), "Read Through Free Pins pmod[1], pmod[2] Instead");
  QTest::mouseClick(offer, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return stored().transport == LogicAnalyzerSettings::Transport::uartPins; }));
  ASSERT_TRUE(waitFor([&] { return find<QComboBox>("pin:TX") != nullptr; }));
  EXPECT_TRUE(pickerEntries(find<QComboBox>("pin:TX")).contains("pmod[0] (the design's)"));
}

// Without a build nothing can be captured and the footer says why; while a
// capture runs the footer shows its progress, and Escape cancels it.
TEST_F(LogicAnalyzerViews, TheFooterTellsWhyAndFollowsACapture) {
  store(LogicAnalyzerSettings{.enabled = true, .probes = {{"u_core.count"}}});
  // Building needs no earlier build, so this button is enabled while the other two, which need an
  // analyzer on the board, are not.
  EXPECT_TRUE(find<QPushButton>("buildAndProgram")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("capture")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("readLastCapture")->isEnabled());
  EXPECT_EQ(find<QLabel>("status")->text(), "Build with the logic analyzer and program the board first.");

  auto& activity = *model->logicAnalyzer().logicAnalyzer;
  // The phase is set by hand, so the footer can be checked without a board or a running capture.
  activity.phase.set(LogicAnalyzerActivity::Phase::reading(300, 1024));
  ASSERT_TRUE(waitFor([&] { return find<QLabel>("progressText") != nullptr; }));
  // This text writes its numbers without grouping, unlike the 1,024 in the window text.
  EXPECT_EQ(find<QLabel>("progressText")->text(), "Reading samples: 300 of 1024");
  EXPECT_EQ(find<QProgressBar>("progress")->maximum(), 1024);
  EXPECT_FALSE(find<QPushButton>("capture")) << "no buttons while a capture runs";
  ASSERT_TRUE(find<QPushButton>("cancel"));
  EXPECT_EQ(find<QPushButton>("cancel")->shortcut(), QKeySequence(Qt::Key_Escape));

  activity.phase.set(LogicAnalyzerActivity::Phase::idle());
  // write() returns the path of the file it made, which becomes the last capture.
  activity.lastCapture.set(folder.write("build/.reports/la/capture-20261219-160000.vcd", "$enddefinitions $end\n"));
  activity.failure.set("The capture was cancelled.");
  ASSERT_TRUE(waitFor([&] { return find<QPushButton>("capture") != nullptr; }));
  EXPECT_TRUE(find<QLabel>("status")->text().endsWith("The capture was cancelled.")) << "a failure before the reason";
  // The last capture names a file on disk, yet the button isn't offered while a failure is set;
  // the status tells of the failure instead.
  EXPECT_FALSE(find<QPushButton>("openLastCapture"));
}

// The folder is empty, so the model has no project. The panel must still draw its main controls,
// disabled, and leave out the sections that depend on a probe.
TEST(LogicAnalyzerViewsWithoutAProject, OffersNothingAndSaysSo) {
  test::TempFolder folder;
  auto model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared());
  {
    LogicAnalyzerView view(*model, model->logicAnalyzer(), model->virtualInputs(), model->projectBoard(),
                           model->programming());
    EXPECT_FALSE(view.findChild<QCheckBox*>("buildWithAnalyzer")->isEnabled());
    EXPECT_FALSE(view.findChild<QToolButton*>("addSignal")->isEnabled());
    EXPECT_FALSE(view.findChild<QWidget*>("Sampling"));
    // Even Build & Program is disabled here, though with a project it is available before the
    // first build.
    for (const char* name : {"buildAndProgram", "capture", "readLastCapture"})
      EXPECT_FALSE(view.findChild<QPushButton*>(name)->isEnabled()) << name;
    EXPECT_EQ(view.findChild<QLabel*>("status")->text(), "Open a project to use the logic analyzer.");
  }
  model->close();
}

}  // namespace
}  // namespace quarnel
