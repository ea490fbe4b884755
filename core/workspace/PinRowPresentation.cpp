/*
 * Builds the texts, menus and status label of a table row from its report row, the board or
 * package data and the map of pin holders. The functions keep no state. Each menu item carries the
 * full result of choosing it, a pin or a complete set of settings, so a view need not work it out.
 * The signal and package menus share markedItem() for their marks, and the I/O standard, pull and
 * drive menus share optionMenu().
 */
#include "workspace/PinRowPresentation.hpp"

#include "support/TextLines.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Row = PinReport::Row;
using Status = PinReport::Status;

// Leaves out a missing part together with its separator: a signal LED0 without a label gives just
// "LED0". An empty string still counts as a part.
std::string joinedPresent(const std::vector<std::optional<std::string>>& parts) {
  std::vector<std::string> present;
  for (const auto& part : parts)
    if (part) present.push_back(*part);
  return joinedText(present, " \u00B7 ");
}

std::string withFunctions(const std::string& pin, const std::optional<std::vector<std::string>>& functions) {
  std::vector<std::optional<std::string>> parts{pin};
  for (const auto& function : functions.value_or(std::vector<std::string>{})) parts.push_back(function);
  return joinedPresent(parts);
}

// The mark every picker gives a pin: this row's own pin is checked, a pin
// another row holds says who.
PinRowPresentation::Item markedItem(std::string text, const std::string& pin, const Row& row,
                                    const PinRowPresentation::Users& users) {
  PinRowPresentation::Item item{.text = std::move(text), .pin = pin};
  // A row without a pin equals no pin, so nothing is checked for it. The row's own pin is tested
  // first: when two rows share a pin, each sees it checked and not as used by the other.
  if (row.pin == pin) {
    item.checked = true;
  } else if (const auto user = users.find(pin); user != users.end() && user->second != row.name) {
    item.text += " \u2014 used by " + user->second;
  }
  return item;
}

bool hasPin(const Row& row) { return row.pin.has_value(); }

// Makes the menu of one setting, which set() writes and title() names. Each item starts from a
// copy of all the row's settings and changes just that one, so picking a drive keeps the pull and
// the I/O standard.
template <class Value, class Title, class Set>
PinRowPresentation::OptionMenu optionMenu(const std::vector<Value>& options, const std::optional<Value>& current,
                                          const Row& row, Title title, Set set) {
  PinRowPresentation::OptionMenu menu;
  // A current value that the format doesn't offer still shows as the label, with no item checked.
  menu.label = current ? title(*current) : "\u2014";
  auto none = row.settings;
  set(none, std::nullopt);
  menu.items.push_back({"Default", !current, none});
  for (const auto& option : options) {
    auto settings = row.settings;
    set(settings, option);
    menu.items.push_back({title(option), current == option, settings});
  }
  return menu;
}

}  // namespace

std::string PinRowPresentation::directionText(const std::optional<VerilogStructure::Port::Direction>& direction) {
  using D = VerilogStructure::Port::Direction;
  if (!direction) return {};
  switch (*direction) {
    case D::input: return "Input";
    case D::output: return "Output";
    case D::inout: return "Bidirectional";
  }
  return {};
}

std::string PinRowPresentation::boardSignalText(const Row& row) { return joinedPresent({row.boardSignal, row.boardLabel}); }

bool PinRowPresentation::takesPin(const Row& row) {
  return row.status != Status::noPort && row.status != Status::widthUnknown;
}

// None means that nothing changed. With A1 as the row's pin, "A1" gives none, "B2" gives "B2" and
// a cleared field gives an empty string; on a row without a pin a cleared field gives none.
std::optional<std::string> PinRowPresentation::committedPin(const Row& row, const std::string& typed) {
  if (typed == row.pin.value_or("")) return std::nullopt;
  return typed;
}

// Groups stand in the order first met, clocks ahead of the rest, and signals keep the board's
// order within them. A board signal whose own group is named "Clocks" joins the clocks.
std::vector<PinRowPresentation::SignalGroup> PinRowPresentation::signalGroups(const BoardDefinition& board) {
  std::vector<SignalGroup> groups;
  const auto file = [&](const std::string& title, BoardSignal signal) {
    auto group = std::ranges::find(groups, title, &SignalGroup::title);
    // Inserting may move the groups in memory, so the iterator is taken from the result.
    if (group == groups.end()) group = groups.insert(groups.end(), SignalGroup{title, {}});
    group->signals.push_back(std::move(signal));
  };
  for (const auto& clock : board.clocks) file("Clocks", clock.asSignal());
  for (const auto& signal : board.signals) file(signal.group.value_or("Other"), signal);
  return groups;
}

std::vector<PinRowPresentation::Section> PinRowPresentation::signalMenu(const Row& row, const BoardDefinition& board,
                                                                        const Users& users) {
  std::vector<Section> sections;
  for (const auto& group : signalGroups(board)) {
    Section section{group.title, {}};
    for (const auto& signal : group.signals) {
      auto item = markedItem(joinedPresent({signal.name, signal.label, signal.pin}), signal.pin, row, users);
      // The item carries the whole board signal, though its mark was decided by the pin alone.
      item.signal = signal;
      section.items.push_back(std::move(item));
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

std::vector<PinRowPresentation::Section> PinRowPresentation::packagePinMenu(
    const Row& row, const std::vector<PackagePinTable::Bank>& banks, const Users& users) {
  std::vector<Section> sections;
  for (const auto& bank : banks) {
    Section section{"Bank " + bank.name, {}};
    for (const auto& pin : bank.pins) {
      const auto text = withFunctions(pin.pin, pin.functions);
      auto item = markedItem(text, pin.pin, row, users);
      // The text differs from the plain one only if markedItem() added a holder. The warning is
      // thus left to pins that are neither the row's own nor marked as used by another.
      item.warning = !item.checked && item.text == text && PackagePinTable::hasDedicatedFunction(pin);
      section.items.push_back(std::move(item));
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

std::string PinRowPresentation::packagePinLabel(const Row& row) {
  return row.pin ? withFunctions(*row.pin, row.functions) : "Choose\u2026";
}

std::optional<std::string> PinRowPresentation::packagePinToolTip(const Row& row) {
  if (!row.isConfigurationPin) return std::nullopt;
  return "A configuration or JTAG pin: usable once the chip is configured, but it may hold the flash, the JTAG port or a "
         "mode strap on your board.";
}

std::string PinRowPresentation::pullTitle(BoardSignal::Pull pull) {
  using P = BoardSignal::Pull;
  switch (pull) {
    case P::up: return "Pull-up";
    case P::down: return "Pull-down";
    case P::keeper: return "Keeper";
    case P::floating: return "None";
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can point
  // out a new pull without a title.
  return {};
}

std::string PinRowPresentation::driveTitle(std::int64_t milliamperes) { return std::to_string(milliamperes) + " mA"; }

// The order of cases matters: a transceiver's pin gets fixed text, then a pin whose standard the
// board sets, and only the rest get a menu. In the second case the row's own setting is the text
// while the tool tip names the board's: a row set to LVCMOS18 where the board has LVCMOS33 shows
// LVCMOS18, with LVCMOS33 in the tip.
PinRowPresentation::StandardCell PinRowPresentation::ioStandardCell(const Row& row, bool hasBoard,
                                                                    const PinOptions& options) {
  if (row.isTransceiverPin)
    return {.fixedText = "Transceiver",
            .toolTip = "A transceiver's pin: it takes a location only, no I/O standard, pull or drive."};
  if (const auto fixed = row.boardSettings ? row.boardSettings->ioStandard : std::nullopt; hasBoard && fixed)
    return {.fixedText = row.settings.ioStandard.value_or(*fixed),
            .toolTip = "The board runs this pin's bank at " + *fixed + "."};
  auto menu = optionMenu<std::string>(
      options.ioStandards, row.settings.ioStandard, row, [](const std::string& s) { return s; },
      [](PinOptions::Settings& s, std::optional<std::string> v) { s.ioStandard = std::move(v); });
  // The choice stays disabled until the row has a pin, and for a name that is no port even with
  // one.
  menu.enabled = hasPin(row) && row.status != Status::noPort;
  menu.toolTip = "All pins of a bank need the same I/O standard: the bank's voltage.";
  // The tool tip is copied to the cell before the menu is moved into it.
  StandardCell cell{.toolTip = menu.toolTip};
  cell.menu = std::move(menu);
  return cell;
}

// The label shows the current pull even where the menu is disabled: without a pin or a port, or on
// a transceiver's pin.
PinRowPresentation::OptionMenu PinRowPresentation::pullMenu(const Row& row, const PinOptions& options) {
  auto menu = optionMenu<BoardSignal::Pull>(options.pulls, row.settings.pull, row, pullTitle,
                                            [](PinOptions::Settings& s, std::optional<BoardSignal::Pull> v) { s.pull = v; });
  menu.enabled = hasPin(row) && row.status != Status::noPort && !row.isTransceiverPin;
  return menu;
}

PinRowPresentation::OptionMenu PinRowPresentation::driveMenu(const Row& row, const PinOptions& options) {
  auto menu = optionMenu<std::int64_t>(options.drives, row.settings.drive, row, driveTitle,
                                       [](PinOptions::Settings& s, std::optional<std::int64_t> v) { s.drive = v; });
  menu.enabled = hasPin(row) && row.status != Status::noPort && !row.isTransceiverPin;
  return menu;
}

// An instrument's claim is shown only on a row that is otherwise ok; a row with a problem of its
// own keeps that label. Unused board signals are answered ahead of the switch, so their status
// never shows as a problem.
PinRowPresentation::StatusLabel PinRowPresentation::statusLabel(const Row& row, const Users& instruments) {
  using T = Tone;
  // A row without a pin gets end(), so a match means that row.pin holds a value for the text
  // below.
  if (const auto instrument = row.pin ? instruments.find(*row.pin) : instruments.end();
      row.status == Status::ok && instrument != instruments.end())
    return {"Instrument's pin", "exclamationmark.2", T::red,
            "Pin " + *row.pin + " is taken by " + instrument->second +
                " in the instrumented build, which refuses a port on it: choose another pin, or move the analyzer's "
                "readout in its settings."};
  if (PinReport::isUnusedBoardSignal(row)) return {"Unused board signal", "circle", T::secondary};
  switch (row.status) {
    case Status::ok: return {"Placed", "checkmark.circle", T::green};
    case Status::unassigned: return {"No pin", "circle.dashed", T::orange};
    case Status::noPort: return {"No such port", "questionmark.circle", T::orange};
    case Status::sharedPin: return {"Pin used twice", "exclamationmark.2", T::red};
    case Status::notOnBoard: return {"Not a board pin", "exclamationmark.triangle", T::orange};
    case Status::notInPackage: return {"Not a pin of the package", "exclamationmark.triangle", T::orange};
    case Status::bankConflict: return {"Other standard in this bank", "exclamationmark.2", T::red};
    case Status::notAPair: return {"Not its partner's pair", "exclamationmark.2", T::red};
    case Status::widthUnknown: return {"Width unknown", "questionmark.circle", T::secondary};
    // For board signal LED0 and port led the tip says that LED0 is on at 0 but led is named as
    // active-high.
    case Status::activeLow:
      return {"Active-low board pin", "exclamationmark.triangle", T::orange,
              "The board's " + row.boardSignal.value_or("signal") + " is on at 0, but " + row.name +
                  " is named as active-high: invert it in the design, or name the port with \u201C_n\u201D."};
  }
  return {};
}

// Only a row that is part of a port gets the menu: a row led[0] of port led differs in name from
// its port, while a row clk of port clk doesn't and gets none.
std::optional<PinRowPresentation::AssignMenu> PinRowPresentation::assignMenu(const Row& row,
                                                                             const BoardDefinition* board) {
  if (!board || !row.port || row.name == *row.port) return std::nullopt;
  AssignMenu menu{"Assign " + *row.port + " to", *row.port, {}};
  // Lists each group once, in board order. Signals without a group add nothing, so the list can be
  // empty.
  for (const auto& signal : board->signals)
    if (signal.group && std::ranges::find(menu.groups, *signal.group) == menu.groups.end())
      menu.groups.push_back(*signal.group);
  return menu;
}

}  // namespace quarnel
