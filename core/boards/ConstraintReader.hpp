#pragma once

#include "boards/BoardSignal.hpp"
#include "boards/BoardDefinition.hpp"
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

  /// A Tcl line cut into its code and the comment that starts a command.
  static std::pair<std::string, std::optional<std::string>> splitTclComment(std::string_view line);
  /// Tcl words: quotes and outer braces dropped, bracket groups kept whole.
  static std::vector<std::string> tclWords(std::string_view text);
  /// A pin-constraint file in `format` for the board: a header naming the
  /// board, then its clocks and signals with pins and electrical
  /// settings; with `names`, only the clocks and signals named there.
  static std::string boardConstraintsFile(const BoardDefinition& board, ConstraintFormat format,
                                          const std::optional<std::set<std::string>>& names = std::nullopt);
  /// The commented starter file of a project without a board: what the
  /// file is for and example lines in the format's syntax, all comments.
  static std::string pinConstraintsStarter(ConstraintFormat format, std::string_view deviceName);
  /// The names of the signal's settings that `format` can't write, in the
  /// order "ioStandard", "pull=keeper"/"pull=down", "drive", "attributes".
  static std::vector<std::string> unsupportedSettings(const BoardSignal& signal, ConstraintFormat format);
  /// The port names of a "[get_ports …]" word without options, or none.
  static std::optional<std::vector<std::string>> getPortsTargets(std::string_view word);
};

}  // namespace quarnel
