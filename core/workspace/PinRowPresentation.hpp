#pragma once
// What one row of the pin planner shows and offers, decided without any
// toolkit: the cell texts, which controls are enabled, the board-signal
// and package-pin menus with their marks, the I/O standard, pull and drive
// menus with the settings each item writes, the status label and the
// "Assign <port> to" menu. The view draws these and hands picks back.

#include "boards/BoardDefinition.hpp"
#include "devices/PackagePinTable.hpp"
#include "flow/PinReport.hpp"
#include "workspace/PinColumns.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct PinRowPresentation {
  enum class Tone { green, red, orange, secondary };
  /// Pin name → the name of the first row, in report order, on that pin.
  using Users = std::map<std::string, std::string>;

  /// One item of a picker: the text shown, a checkmark for the row's own
  /// pin, a warning mark for a pin with a special function, and what a
  /// pick hands on (the pin, and for a board signal the signal).
  struct Item {
    std::string text;
    bool checked = false;
    bool warning = false;
    std::string pin;
    std::optional<BoardSignal> signal;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Section {
    std::string title;
    std::vector<Item> items;
    friend bool operator==(const Section&, const Section&) = default;
  };
  struct SignalGroup {
    std::string title;
    std::vector<BoardSignal> signals;
    friend bool operator==(const SignalGroup&, const SignalGroup&) = default;
  };
  /// A menu of settings: "Default", a divider, then the options; each item
  /// carries the settings a pick writes.
  struct OptionItem {
    std::string title;
    bool checked = false;
    PinOptions::Settings settings;
    friend bool operator==(const OptionItem&, const OptionItem&) = default;
  };
  struct OptionMenu {
    std::string label;  ///< the current value's title, else "—"
    std::vector<OptionItem> items;
    bool enabled = true;
    std::optional<std::string> toolTip;
    friend bool operator==(const OptionMenu&, const OptionMenu&) = default;
  };
  /// The I/O standard cell: a fixed text (a transceiver pin, or a standard
  /// the board fixes) or the menu.
  struct StandardCell {
    std::optional<std::string> fixedText;
    std::optional<OptionMenu> menu;
    std::optional<std::string> toolTip;
    friend bool operator==(const StandardCell&, const StandardCell&) = default;
  };
  struct StatusLabel {
    std::string text;
    std::string symbol;
    Tone tone = Tone::secondary;
    std::optional<std::string> toolTip;
    friend bool operator==(const StatusLabel&, const StatusLabel&) = default;
  };
  struct AssignMenu {
    std::string title;  ///< "Assign <port> to"
    std::string port;
    std::vector<std::string> groups;
    friend bool operator==(const AssignMenu&, const AssignMenu&) = default;
  };

  /// "Input", "Output", "Bidirectional", or empty.
  static std::string directionText(const std::optional<VerilogStructure::Port::Direction>& direction);
  /// The board signal and its label, those present, joined with " · ".
  static std::string boardSignalText(const PinReport::Row& row);
  /// The pin field takes a pin: a row of a port whose width is known.
  static bool takesPin(const PinReport::Row& row);
  /// What submitting the pin field hands on: the text as typed when it
  /// differs from the row's pin, else nothing.
  static std::optional<std::string> committedPin(const PinReport::Row& row, const std::string& typed);

  /// The board's clocks under "Clocks", then its signals by group ("Other"
  /// for none), sections in order of first appearance.
  static std::vector<SignalGroup> signalGroups(const BoardDefinition& board);
  /// The board-signal menu: each signal as "name · label · pin".
  static std::vector<Section> signalMenu(const PinReport::Row& row, const BoardDefinition& board, const Users& users);
  /// The package-pin menu: one "Bank <bank>" section per bank.
  static std::vector<Section> packagePinMenu(const PinReport::Row& row, const std::vector<PackagePinTable::Bank>& banks,
                                             const Users& users);
  /// The picker's label: the pin and its functions, or "Choose…".
  static std::string packagePinLabel(const PinReport::Row& row);
  static std::optional<std::string> packagePinToolTip(const PinReport::Row& row);

  static std::string pullTitle(BoardSignal::Pull pull);
  static std::string driveTitle(std::int64_t milliamperes);
  static StandardCell ioStandardCell(const PinReport::Row& row, bool hasBoard, const PinOptions& options);
  static OptionMenu pullMenu(const PinReport::Row& row, const PinOptions& options);
  static OptionMenu driveMenu(const PinReport::Row& row, const PinOptions& options);

  /// The row's status; a port the design puts on a pin an instrument reads
  /// through (`instruments`, pin → user) is refused by the instrumented
  /// build, which its label says over "Placed".
  static StatusLabel statusLabel(const PinReport::Row& row, const Users& instruments = {});
  /// The context menu of one bit of a vector port on a board; none otherwise.
  static std::optional<AssignMenu> assignMenu(const PinReport::Row& row, const BoardDefinition* board);
};

}  // namespace quarnel
