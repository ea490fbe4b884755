#pragma once
// Turns existing constraint files into a board draft that the user then
// completes: the chip is guessed from the format and from part numbers in
// the text, assignments are sorted into clocks and signals, signals get a
// group by their names, and what is left out is reported.

#include "boards/BoardDraft.hpp"
#include "boards/ConstraintReader.hpp"
#include "devices/ConstraintFormat.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct DeviceDatabase;

struct BoardImport {
  struct Result {
    BoardDraft draft;
    std::vector<ConstraintReader::Problem> problems;  ///< every file's, file after file
    std::vector<std::string> withoutPin;             ///< names of assignments without a pin
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// The import of one or more texts in one format; the board is named
  /// `name`. The first assignment of a name wins, across files too.
  static Result classifySignals(const std::vector<std::string>& texts, ConstraintFormat format,
                                const std::string& name, const DeviceDatabase& database);

  static std::string familyFor(ConstraintFormat format, std::string_view text, const DeviceDatabase& database);
  /// The part a constraints text names; else one whose package has every
  /// pin of `pins`, a device that begins `name` first.
  static DeviceTarget fromProject(std::string_view text, const std::string& family, const DeviceDatabase& database,
                                  const std::set<std::string>& pins = {}, std::string_view name = {});

  struct MachXO2Part {
    std::string device;
    std::string speed;
    std::string package;
    friend bool operator==(const MachXO2Part&, const MachXO2Part&) = default;
  };
  /// A Quartus DEVICE assignment or else a "# Part:" comment, upper-cased.
  static std::optional<std::string> partNumber(std::string_view text);
  static std::optional<MachXO2Part> machXO2Part(std::string_view text);
  /// Whether `word` occurs in `text`, ignoring case, with no letter or
  /// number right before or after it.
  static bool containsWord(std::string_view text, std::string_view word);
  static std::optional<std::string> groupFor(std::string_view name, const std::optional<std::string>& section);
  /// A section heading short and plain enough to serve as a group.
  static std::optional<std::string> sectionGroup(const std::string& section);
  static bool isClockLike(std::string_view name);
};

}  // namespace quarnel
