// What a row of the pin planner shows and offers: cell texts, enabled
// controls, the pickers' sections and marks, the option menus with what a
// pick writes, the status label and the "Assign <port> to" menu.
#include "workspace/PinRowPresentation.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using RowLook = PinRowPresentation;
using RowOfPins = PinReport::Row;
using RowStatus = PinReport::Status;
using RowPull = BoardSignal::Pull;

// A sample board with the cases the menus must tell apart: a clock outside the signals, signals
// with and without a label, one with no group, and one whose group is named like the clocks'
// section. The tests rely on the order of the signals.
BoardDefinition breakerBoard() {
  BoardDefinition b;
  b.name = "iCEBreaker";
  b.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12}};
  b.signals = {BoardSignal{.name = "led[0]", .pin = "26", .group = "LEDs", .label = "LED1"},
               BoardSignal{.name = "btn_n", .pin = "10", .group = "Buttons", .activeLow = true},
               BoardSignal{.name = "led_r_n", .pin = "11", .group = "LEDs", .label = "red LED"},
               BoardSignal{.name = "spare", .pin = "2"},
               BoardSignal{.name = "osc", .pin = "20", .group = "Clocks"}};
  return b;
}

// The port is the name up to the bracket: "led[1]" gives "led". In "clk" there is no bracket,
// `find` returns npos and `substr` keeps the whole name. `name` is copied, not moved, because
// `.port` still reads it.
RowOfPins placedRow(std::string name, std::string pin) {
  return RowOfPins{.name = name, .port = name.substr(0, name.find('[')), .pin = std::move(pin), .file = "c.pcf", .line = 1};
}

// Flattens a section to one string an item, the check before the warning, so one comparison covers
// texts, order and marks.
std::vector<std::string> itemTexts(const RowLook::Section& section) {
  std::vector<std::string> all;
  for (const auto& item : section.items) all.push_back(item.text + (item.checked ? " ✓" : "") + (item.warning ? " ⚠" : ""));
  return all;
}

TEST(PinRowPresentation, SignalMenuGroupsClocksFirstAndMarksEachPin) {
  const auto b = breakerBoard();
  const auto groups = RowLook::signalGroups(b);
  // Sections follow the first signal of each group, so led_r_n joins "LEDs" although a button
  // stands between. "Clocks" comes first though osc is the last signal, and spare, without a
  // group, makes "Other".
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].title, "Clocks");
  EXPECT_EQ(groups[0].signals.size(), 2u) << "a signal grouped as \"Clocks\" joins the clocks";
  // This entry comes from the board's clock, which was given no group; the grouping fills it in.
  EXPECT_EQ(groups[0].signals[0].group, "Clocks");
  EXPECT_EQ(groups[1].title, "LEDs");
  EXPECT_EQ(groups[2].title, "Buttons");
  EXPECT_EQ(groups[3].title, "Other");

  // Maps a pin to the name that holds it. In the menu for led[0], pin 26 is its own and gets the
  // check, while 11 names blink as its user.
  const RowLook::Users users{{"26", "led[0]"}, {"11", "blink"}};
  const auto menu = RowLook::signalMenu(placedRow("led[0]", "26"), b, users);
  EXPECT_EQ(itemTexts(menu[1]), (std::vector<std::string>{"led[0] · LED1 · 26 ✓", "led_r_n · red LED · 11 — used by blink"}));
  EXPECT_EQ(menu[0].items[0].signal->name, "clk");
  EXPECT_EQ(menu[0].items[0].pin, "35");
  EXPECT_EQ(itemTexts(RowLook::signalMenu(placedRow("blink", "11"), b, users)[1])[1], "led_r_n · red LED · 11 ✓")
      << "a row's own pin is checked, not used by itself";

  // With no signals there is one section: an empty "Other" isn't shown.
  BoardDefinition clocksOnly;
  clocksOnly.clocks = b.clocks;
  ASSERT_EQ(RowLook::signalGroups(clocksOnly).size(), 1u);
}

TEST(PinRowPresentation, PackageMenuByBankWithFunctionsAndWarnings) {
  const std::vector<PackagePinTable::Bank> banks{
      {"0", {{"35", "0", std::vector<std::string>{"GBIN", "PLLOUT_A"}, {}, {}}, {"36", "0", {}, {}, {}}}},
      {"1", {{"14", "1", std::vector<std::string>{"SPI_SO"}, {}, {}}, {"15", "1", std::vector<std::string>{"CDONE"}, {}, {}}}}};
  RowOfPins row = placedRow("led[0]", "15");
  row.functions = std::vector<std::string>{"CDONE"};
  row.isConfigurationPin = true;
  // The users list names the row itself on pin 15. That must give a check, not "used by led[0]".
  const auto menu = RowLook::packagePinMenu(row, banks, {{"36", "other"}, {"15", "led[0]"}});
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].title, "Bank 0");
  EXPECT_EQ(itemTexts(menu[0]), (std::vector<std::string>{"35 · GBIN · PLLOUT_A", "36 — used by other"}));
  // The row's own pin 15 has the check and no warning, although the row is marked as being on a
  // configuration pin. Pin 14, not chosen, has the warning.
  EXPECT_EQ(itemTexts(menu[1]), (std::vector<std::string>{"14 · SPI_SO ⚠", "15 · CDONE ✓"}));
  EXPECT_EQ(RowLook::packagePinLabel(row), "15 · CDONE");
  EXPECT_TRUE(RowLook::packagePinToolTip(row));
  EXPECT_EQ(RowLook::packagePinLabel(RowOfPins{.name = "x", .port = "x", .status = RowStatus::unassigned}), "Choose…");
  EXPECT_FALSE(RowLook::packagePinToolTip(RowOfPins{.name = "x"}));
}

// Each menu item carries the complete settings to write, not just the one it changes. An item that
// left out the others would wipe them on a pick.
TEST(PinRowPresentation, OptionMenusWriteTheOtherSettingsAsTheyAre) {
  const auto& lpf = PinOptions::row(ConstraintFormat::lpf);
  RowOfPins row = placedRow("led[0]", "B2");
  row.settings = {.ioStandard = "LVCMOS18", .pull = RowPull::down, .drive = 8};
  const auto standard = RowLook::ioStandardCell(row, false, lpf);
  ASSERT_TRUE(standard.menu);
  EXPECT_EQ(standard.menu->label, "LVCMOS18");
  EXPECT_EQ(standard.menu->items[0].title, "Default");
  EXPECT_FALSE(standard.menu->items[0].checked);
  // "Default" empties the I/O standard alone: from LVCMOS18, pull-down and 8 the pick writes no
  // standard, pull-down and 8.
  EXPECT_EQ(standard.menu->items[0].settings, (PinOptions::Settings{std::nullopt, RowPull::down, 8}));
  EXPECT_TRUE(standard.menu->items[3].checked);
  EXPECT_EQ(standard.toolTip, "All pins of a bank need the same I/O standard: the bank's voltage.");

  const auto pull = RowLook::pullMenu(row, lpf);
  EXPECT_EQ(pull.label, "Pull-down");
  std::vector<std::string> titles;
  for (const auto& item : pull.items) titles.push_back(item.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Default", "Pull-up", "Pull-down", "None"}));
  EXPECT_EQ(pull.items[1].settings, (PinOptions::Settings{"LVCMOS18", RowPull::up, 8}));
  const auto drive = RowLook::driveMenu(row, lpf);
  EXPECT_EQ(drive.label, "8 mA");
  // The same rule from the drive menu: the fifth item writes 16 and keeps LVCMOS18 and the
  // pull-down.
  EXPECT_EQ(drive.items[4].settings, (PinOptions::Settings{"LVCMOS18", RowPull::down, 16}));
  EXPECT_EQ(RowLook::driveMenu(RowOfPins{.name = "x"}, lpf).label, "—");

  // Without a pin the menus are still there but disabled, so a caller can read `menu` here and has
  // to look at `enabled`.
  RowOfPins unplaced{.name = "x", .port = "x", .status = RowStatus::unassigned};
  EXPECT_FALSE(RowLook::ioStandardCell(unplaced, false, lpf).menu->enabled);
  EXPECT_FALSE(RowLook::pullMenu(unplaced, lpf).enabled);
  RowOfPins stray = placedRow("gone", "B3");
  stray.status = RowStatus::noPort;
  EXPECT_FALSE(RowLook::ioStandardCell(stray, false, lpf).menu->enabled);
  EXPECT_FALSE(RowLook::driveMenu(stray, lpf).enabled);
  // Whether a row has menus and whether it takes a pin are separate questions. A row of unknown
  // width keeps its menus but takes no pin; one without a port has neither.
  RowOfPins unknownWidth = placedRow("w", "B4");
  unknownWidth.status = RowStatus::widthUnknown;
  EXPECT_TRUE(RowLook::pullMenu(unknownWidth, lpf).enabled) << "menus stay with a pin";
  EXPECT_FALSE(RowLook::takesPin(unknownWidth));
  EXPECT_FALSE(RowLook::takesPin(stray));
}

TEST(PinRowPresentation, TransceiverAndBoardFixedStandards) {
  const auto& xdc = PinOptions::row(ConstraintFormat::xdc);
  RowOfPins transceiver = placedRow("tx", "A4");
  transceiver.isTransceiverPin = true;
  EXPECT_EQ(RowLook::ioStandardCell(transceiver, true, xdc).fixedText, "Transceiver");
  EXPECT_FALSE(RowLook::pullMenu(transceiver, xdc).enabled);
  EXPECT_FALSE(RowLook::driveMenu(transceiver, xdc).enabled);

  // The board's standard counts when the second argument is true: the cell shows LVCMOS33 as fixed
  // text, then LVCMOS18 once the row has its own. With false the same row gets a menu again.
  RowOfPins fixed = placedRow("led", "H5");
  fixed.boardSettings = PinOptions::Settings{.ioStandard = "LVCMOS33"};
  const auto cell = RowLook::ioStandardCell(fixed, true, xdc);
  EXPECT_EQ(cell.fixedText, "LVCMOS33");
  EXPECT_EQ(cell.toolTip, "The board runs this pin's bank at LVCMOS33.");
  fixed.settings.ioStandard = "LVCMOS18";
  EXPECT_EQ(RowLook::ioStandardCell(fixed, true, xdc).fixedText, "LVCMOS18") << "the row's own standard first";
  EXPECT_TRUE(RowLook::ioStandardCell(fixed, false, xdc).menu) << "no board, nothing fixed";
}

TEST(PinRowPresentation, TextsStatusAndAssignMenu) {
  EXPECT_EQ(RowLook::directionText(VerilogStructure::Port::Direction::inout), "Bidirectional");
  EXPECT_EQ(RowLook::directionText(std::nullopt), "");
  RowOfPins row = placedRow("led[1]", "26");
  // The text is built from what is known: nothing, the label alone, or the signal's name and label
  // joined by a dot.
  EXPECT_EQ(RowLook::boardSignalText(row), "");
  row.boardLabel = "LED1";
  EXPECT_EQ(RowLook::boardSignalText(row), "LED1");
  row.boardSignal = "led[0]";
  EXPECT_EQ(RowLook::boardSignalText(row), "led[0] · LED1");

  // An empty optional means nothing to write, while an empty string means remove the pin. So ""
  // gives "" for a row on pin 26, but no value for a row that has no pin.
  EXPECT_EQ(RowLook::committedPin(row, "26"), std::nullopt);
  EXPECT_EQ(RowLook::committedPin(row, " 27"), " 27") << "as typed";
  EXPECT_EQ(RowLook::committedPin(RowOfPins{.name = "x"}, ""), std::nullopt);
  EXPECT_EQ(RowLook::committedPin(row, ""), "") << "clearing removes the pin";

  EXPECT_EQ(RowLook::statusLabel(row), (RowLook::StatusLabel{"Placed", "checkmark.circle", RowLook::Tone::green}));
  row.status = RowStatus::bankConflict;
  EXPECT_EQ(RowLook::statusLabel(row).text, "Other standard in this bank");
  row.status = RowStatus::widthUnknown;
  EXPECT_EQ(RowLook::statusLabel(row).tone, RowLook::Tone::secondary);
  row.status = RowStatus::activeLow;
  EXPECT_EQ(RowLook::statusLabel(row).text, "Active-low board pin");
  EXPECT_TRUE(RowLook::statusLabel(row).toolTip);

  const auto b = breakerBoard();
  // The title uses the port, so led[1] gives "Assign led to". Groups keep the order of the board's
  // signals: "Clocks" is last here because it comes from osc, and spare adds no "Other".
  const auto menu = RowLook::assignMenu(row, &b);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title, "Assign led to");
  EXPECT_EQ(menu->groups, (std::vector<std::string>{"LEDs", "Buttons", "Clocks"})) << "the board's own groups";
  EXPECT_FALSE(RowLook::assignMenu(placedRow("clk", "35"), &b)) << "not a bit of a vector";
  EXPECT_FALSE(RowLook::assignMenu(row, nullptr));
  BoardDefinition ungrouped;
  ungrouped.signals = {BoardSignal{.name = "a", .pin = "1"}};
  // A board without groups still gets a menu, with an empty list; no menu at all is for a missing
  // board or a row that isn't a vector's bit.
  EXPECT_TRUE(RowLook::assignMenu(row, &ungrouped)->groups.empty());
}

}  // namespace
}  // namespace quarnel
