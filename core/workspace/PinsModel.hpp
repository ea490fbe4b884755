#pragma once
// The project's pins as the pin planner and the agent see and change them:
// the pin report of the design, the board and the package, rebuilt off the
// main thread, and the edits that rewrite one constraint file each.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "boards/BoardDefinition.hpp"
#include "boards/BoardSignal.hpp"
#include "boards/ConstraintEditor.hpp"
#include "boards/PinOptions.hpp"
#include "devices/PackagePinTable.hpp"
#include "flow/PinReport.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "support/Observed.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;

class PinsModel {
 public:
  using Path = std::filesystem::path;

  PinsModel(WorkspaceContext& context, ProjectBoardModel& board);
  PinsModel(const PinsModel&) = delete;
  PinsModel& operator=(const PinsModel&) = delete;

  Observed<std::optional<PinReport>> pinReport;
  /// Rebuilds `pinReport` off the main thread from the project, the module
  /// index, the board and the package pins; none without a project. A
  /// newer refresh supersedes a running one, so an older report never
  /// replaces a newer one; `done` runs once the newest is in place.
  void refreshPinReport(std::function<void()> done = {});
  /// The file a row's pin goes into: its own, else the first of the
  /// project's constraint files in the family's format.
  std::optional<Path> constraintFileURL(const PinReport::Row& row) const;
  /// Where the first pin of a project without a constraint file of its
  /// family's format goes: a file named after the project in the place the
  /// project's own constraint patterns name ("constraints/*.pcf" gives
  /// "constraints/<name>.pcf"), so that the project lists it once made.
  /// None when no pattern names such a place or something is there already.
  std::optional<Path> newConstraintFileURL() const;
  /// The project's board; none when it names none the library has.
  std::optional<BoardDefinition> board() const;
  /// The target package's pins by bank; empty without a project or data.
  std::vector<PackagePinTable::Bank> packageBanks() const;
  /// What the family's constraint format can write; none without a format.
  std::optional<PinOptions> pinOptions() const;
  /// Opens the row's constraint file in the editor at its line; nothing
  /// for a row without a file.
  void reveal(const PinReport::Row& row);
  /// The package pins the project's logic analyzer reads through in its
  /// instrumented build, as the build takes them; empty when it is off.
  std::vector<LogicAnalyzerChecks::ReadoutPin> instrumentPins() const;
  /// The upper-cased transceiver pins of the project's package.
  std::set<std::string> transceiverPins() const;
  /// Why `pin` can't be a pin of this project, as a sentence: not one of
  /// the package's pins when they are known, else not a plain pin name.
  std::optional<std::string> pinProblem(std::string_view pin) const;
  /// The pin planner's and the agent's edits. Each rewrites one constraint
  /// file atomically (only when its text changes, every other line kept
  /// byte for byte) and refreshes the pin report; the result is a sentence
  /// for the user when something wasn't written.
  /// Gives the row's bit `pin`; an empty (trimmed) pin removes its pin.
  std::optional<std::string> setPin(std::string_view pin, const PinReport::Row& row);
  /// Puts a board signal on the row's bit with the board's settings as far
  /// as the format states them; the pin is written even when the settings
  /// can't be, and then the settings' sentence is returned.
  std::optional<std::string> writePinConstraint(const BoardSignal& signal, const PinReport::Row& row);
  /// Spreads a board group over a bus port, bit 0 on the group's first signal.
  std::optional<std::string> assignPins(const std::string& port, const std::string& group);
  /// Writes the row's I/O standard, pull and drive; nothing on a problem.
  std::optional<std::string> applyPinSettings(const PinOptions::Settings& settings, const PinReport::Row& row);
  /// Takes the row's assignment lines out of its file.
  std::optional<std::string> removePinConstraint(const PinReport::Row& row);
  /// Shows the pin planner and refreshes the report.
  void showPinPlanner();
  static std::string pinSettingsMessage(const ConstraintEditor::SettingsFailure& failure);
  static constexpr std::string_view noConstraintFileText = "The project has no constraints file to write the pin into.";
  /// The window closed: the agent's edits waiting on the report get their answer.
  void close();

 private:
  /// E2 to E6 of every pin edit: flush, read, `change` the text, write when
  /// it changed, then let the editor and the report follow.
  /// The board's label of the signal on a pin.
  std::optional<std::string> boardLabel(std::string_view pin) const;
  /// A missing file counts as empty and is made, with its folder, when the
  /// change gives it text; the project's files are then listed again.
  std::optional<std::string> rewriteConstraintFile(
      const Path& url, const std::function<std::expected<std::string, std::string>(const std::string&)>& change);
  /// The row's file, else the one `newConstraintFileURL` would make (or
  /// an earlier pin made).
  std::optional<Path> fileForPin(const PinReport::Row& row) const;
  /// Where `newConstraintFileURL` puts a new file, whether or not one is there.
  std::optional<Path> newConstraintFilePlace() const;

  WorkspaceContext& context_;
  ProjectBoardModel& board_;
  std::optional<Path> made_;  ///< the constraint file the last new pin made
  std::uint64_t pinReportGeneration_ = 0;
  std::vector<std::function<void()>> pinReportWaiters_;
};

}  // namespace quarnel
