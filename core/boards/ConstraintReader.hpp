#pragma once

#include "boards/BoardClock.hpp"
#include "boards/BoardDefinition.hpp"
#include "boards/BoardSignal.hpp"
#include "devices/ConstraintFormat.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <utility>
#include <vector>

namespace quarnel {

/// The one reader of pin constraint files (PCF, LPF, CST, CCF, XDC, QSF):
/// what a file says about each port, and the statements it cannot read.
/// Reading is lenient and never fails as a whole.
struct ConstraintReader {
  /// What a file says about one port; later statements change only the
  /// fields they set, while `line` and `section` keep the first mention.
  struct Assignment {
    std::string name;  ///< as written, a bus member with its index
    std::optional<std::string> pin;
    std::int64_t line = 0;  ///< 1-based line of the first mention
    std::optional<std::string> ioStandard;
    std::optional<BoardSignal::Pull> pull;
    std::optional<std::int64_t> drive;  ///< mA
    std::optional<double> frequencyMHz;
    std::map<std::string, std::string> attributes;
    std::optional<std::string> label;    ///< trailing comment of the pin line
    std::optional<std::string> section;  ///< comment heading in force at the first mention

    friend bool operator==(const Assignment&, const Assignment&) = default;
  };

  /// A statement that cannot be read, without its comment and semicolon.
  struct Problem {
    std::int64_t line = 0;
    std::string text;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  struct Result {
    std::vector<Assignment> assignments;  ///< in the order ports were first named
    std::vector<Problem> problems;        ///< in reading order
    friend bool operator==(const Result&, const Result&) = default;
  };

  static Result parse(std::string_view text, ConstraintFormat format);

  /// The first assignment of exactly this name, or null.
  static const Assignment* assignmentNamed(std::string_view name, const std::vector<Assignment>& assignments);
  /// The first assignment that puts one of `ports` on `pin` (letters in
  /// either case), or null: the design's port on a board pin, whatever
  /// the design calls it.
  static const Assignment* portOnPin(std::string_view pin, const std::vector<Assignment>& assignments,
                                     const std::set<std::string>& ports);
  /// The board's clocks as the design takes them: each named after the
  /// port of `ports` that the assignments put on its pin; a clock whose pin
  /// they give no port keeps the board's name.
  static std::vector<BoardClock> designClocks(std::vector<BoardClock> clocks,
                                              const std::vector<Assignment>& assignments,
                                              const std::set<std::string>& ports);

  /// A Tcl line cut into its code and the comment that starts a command.
  static std::pair<std::string, std::optional<std::string>> splitTclComment(std::string_view line);
  /// Tcl words: quotes and outer braces dropped, bracket groups kept whole.
  static std::vector<std::string> tclWords(std::string_view text);
  /// The port names of a "[get_ports …]" word without options, or none.
  static std::optional<std::vector<std::string>> getPortsTargets(std::string_view word);

  // ---- Writing -------------------------------------------------------------
  // Every line written here reads back through parse() with the same pins,
  // settings, labels, sections and clock frequencies. Names, pins, I/O
  // standards and attributes reach files that Vivado and Quartus run as Tcl
  // (which can run shell commands) and line formats that a ";" or a quote
  // would cut: each is checked against a strict grammar before it is
  // written, and a name is quoted for Tcl.

  /// A pin-constraint file in `format` for the board: a header naming the
  /// board, then its clocks and signals by group with pins and electrical
  /// settings; with `names`, only the clocks and signals named there. A
  /// clock or signal with a text that can't be written safely gets a
  /// comment saying it was left out instead of its lines.
  static std::string boardConstraintsFile(const BoardDefinition& board, ConstraintFormat format,
                                          const std::optional<std::set<std::string>>& names = std::nullopt);
  /// The text with each line whose statements name only ports of `placed`
  /// made a comment that says where their pins are set instead (the
  /// values of `placed`, "constraints/board.pcf:12"); every other line as
  /// it was.
  static std::string withoutPorts(std::string_view text, ConstraintFormat format,
                                  const std::map<std::string, std::string>& placed);
  /// What starts a comment line in `format`.
  static std::string_view commentMark(ConstraintFormat format);
  /// The lines that place one signal; the pin is trimmed. A transceiver
  /// pin gets its location only (XDC).
  static std::vector<std::string> writeBoardConstraints(const BoardSignal& signal, ConstraintFormat format,
                                                        bool transceiverPin);
  /// The line that states a clock's frequency: a command where the format
  /// has one, else a comment the reader takes as the frequency.
  static std::string clockLine(const BoardClock& clock, ConstraintFormat format);
  /// "27", "25.175": whole numbers without a fraction, others as the
  /// shortest text that reads back as the same number.
  static std::string frequencyText(double megahertz);
  /// The file of commented examples for a project without a board.
  static std::string pinConstraintsStarter(ConstraintFormat format, std::string_view deviceName);
  /// The names of the signal's settings that `format` can't write, in the
  /// order "ioStandard", "pull=keeper"/"pull=down", "drive", "attributes".
  static std::vector<std::string> unsupportedSettings(const BoardSignal& signal, ConstraintFormat format);
  /// Member → bus name for each bus with a single member whose bus name is
  /// not itself a name: led[0] alone is written as led.
  static std::map<std::string, std::string> singleMemberBuses(const std::vector<std::string>& names);
  /// Text from a board kept inside one comment line: line breaks and other
  /// control characters become spaces, and no backslash ends the line,
  /// which Tcl would join with the next one.
  static std::string commentText(std::string_view text);

  /// A port name as one Tcl word: unchanged when it is a plain name (an
  /// identifier, optionally with bus indexes), else in braces. Only names
  /// that `nameProblem` accepts for a Tcl format may be given.
  static std::string tclName(std::string_view name);
  /// "set_property -dict { PACKAGE_PIN <pin> <pairs> } [get_ports {<name>}]".
  static std::string xdcPinLine(std::string_view name, std::string_view pin,
                                const std::vector<std::pair<std::string, std::string>>& pairs);
  /// "set_instance_assignment -name <key> <value> -to <name>", the value in
  /// double quotes when it holds white space.
  static std::string qsfAssignmentLine(std::string_view name, std::string_view key, std::string_view value);
  /// The I/O standard ("3.3-V LVTTL" when none), pull and drive lines of a
  /// QSF port.
  static std::vector<std::string> qsfSettingLines(std::string_view name, const std::optional<std::string>& ioStandard,
                                                  const std::optional<BoardSignal::Pull>& pull,
                                                  const std::optional<std::int64_t>& drive);
  /// The four QSF assignments that carry pin settings.
  static const std::set<std::string>& qsfSettingNames();
  /// "set_location_assignment PIN_<pin> -to <name>", a PIN_ the pin already
  /// has not doubled.
  static std::string qsfLocationLine(std::string_view name, std::string_view pin);

  /// Why a port name can't be written in `format`, as a sentence; none
  /// when it can. Tcl formats take any name that braces can quote (no
  /// line break or other control character, no backslash, balanced
  /// braces); the line formats take identifiers with bus indexes only.
  static std::optional<std::string> nameProblem(std::string_view name, ConstraintFormat format);
  /// A pin as constraint files may hold it: letters, digits, "_", "." and
  /// "-" (not first).
  static bool isWritablePin(std::string_view pin);
  /// An I/O standard of letters, digits, "_", "." and "-"; for QSF also
  /// words of those joined by single spaces ("3.3-V LVTTL").
  static bool isWritableStandard(std::string_view standard, ConstraintFormat format);
  /// An attribute key or value of letters, digits and "_.+,:/-" ("-" not
  /// first), which no format cuts.
  static bool isWritableAttributeText(std::string_view text);
};

}  // namespace quarnel
