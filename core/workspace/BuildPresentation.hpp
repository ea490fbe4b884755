#pragma once
// What the build toolbar, the build panel, the problems list and the report
// show, decided from the window's model without any toolkit: the views
// only draw these values and call the model.

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "support/Json.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class ProblemsModel;
class SimulationModel;

/// A duration as "12.3 s": seconds with one fraction digit in the user's locale.
std::string durationLabel(Attoseconds duration);

struct ProgramMenuItems {
  static std::string programLabel(ProgrammingTarget target);
  static std::string programDetailLabel(ProgrammingTarget target);
};

struct BuildPresentation {
  /// Colours of symbols and counts.
  enum class Tone { green, red, orange, secondary, accent, yellow };

  /// The form of the toolbar's button group, programming first.
  enum class ButtonForm { cancelProgramming, cancelBuild, cancelSimulation, idle };
  static ButtonForm buttonForm(const WorkspaceContext& model);
  /// The running activity's words, or nothing when nothing runs.
  static std::optional<std::string> activityText(const WorkspaceContext& model);
  /// "Run sim/tb.v with iverilog (Ctrl+U)".
  static std::string simulateHelp(const SimulationModel& simulation);

  /// The last outcome in the toolbar.
  struct Status {
    enum class Kind { none, build, simulation, programming, error } kind = Kind::none;
    std::string symbol;
    Tone tone = Tone::secondary;
    std::string title;  ///< the error text for `error`, shown shortened
    int errors = 0;
    int warnings = 0;  ///< never counted for a simulation
    std::string toolTip;
    /// The tab a click opens; nothing when the label is not clickable.
    std::optional<WorkspaceContext::BottomTab> opens;
    friend bool operator==(const Status&, const Status&) = default;
  };
  static Status status(const WorkspaceContext& model, const ProblemsModel& problems);
  /// What the toolbar shows of an error: its first clause with the reason
  /// a colon leads to, up to the next clause or sentence ("The logic
  /// analyzer can't be built in: the probe “q” isn't a signal of top" of
  /// "…; the board …"); the tooltip and Problems hold it whole.
  static std::string errorClause(std::string_view error);
  /// "1 error", "3 warnings".
  static std::string countText(int count, const std::string& singular);
  /// "Problems (2)" counting the errors of the last activity, else "Problems".
  static std::string problemsTabTitle(const ProblemsModel& problems);

  /// "src/top.v:12 · yosys".
  static std::string locationText(const BuildDiagnostic& problem);
  /// The first non-empty line of a message, or the message whole.
  static std::string firstLine(const std::string& message);
  /// Whether an agent can do something about the problem: not a note, and
  /// not a full disk or a board or programmer that isn't plugged in or
  /// reachable, which no change to the design mends.
  static bool agentCanFix(const BuildDiagnostic& problem);
  static const char* severitySymbol(BuildDiagnostic::Severity severity);
  static Tone severityTone(BuildDiagnostic::Severity severity);
  static const char* statusSymbol(BuildReport::Status status);
  static Tone statusTone(BuildReport::Status status);
  static std::string buildStatusTitle(BuildReport::Status status);
  static std::string programmingStatusTitle(BuildReport::Status status);
  /// The status of a run's build phases: a build record of an earlier
  /// version may hold the report of a programming that followed it.
  static BuildReport::Status buildStatus(BuildRun run);

  /// One row of the report's utilisation grid.
  struct UtilizationRow {
    std::string name;
    std::int64_t used = 0;
    std::int64_t available = 0;
    double fraction = 0;  ///< the bar's value, at most 1
    Tone barTone = Tone::accent;
    std::string counts;   ///< "12 / 1280"
    std::string percent;  ///< "1%" in the user's locale, not capped
    Tone percentTone = Tone::secondary;
    friend bool operator==(const UtilizationRow&, const UtilizationRow&) = default;
  };
  /// The rows with something used, in report order.
  static std::vector<UtilizationRow> utilizationRows(const std::vector<BuildReport::Resource>& resources);

  struct TimingRow {
    bool passed = true;  ///< at its target and at the frequency the board runs it
    std::string displayName;
    std::string name;
    std::string achieved;                ///< "131.20 MHz achieved"
    std::optional<std::string> required; ///< "12.00 MHz required"
    /// "48.01 MHz on the board", where the placer timed it at another
    /// frequency: the row is then a warning, whatever it passed.
    std::optional<std::string> onTheBoard;
    friend bool operator==(const TimingRow&, const TimingRow&) = default;
  };
  /// The rows of a run's timing, each clock by the design's own name
  /// (`DesignClockNames`) when the run's analyzer layout is given.
  static std::vector<TimingRow> timingRows(const BuildReport::Timing& timing,
                                           const std::optional<Json>& logicAnalyzer = std::nullopt);
  /// "Longest path: 7.62 ns" and its sources, for the first of the longest.
  struct LongestPath {
    std::string text;
    std::string toolTip;
    friend bool operator==(const LongestPath&, const LongestPath&) = default;
  };
  static std::optional<LongestPath> longestPath(const BuildReport::Timing& timing);
};

}  // namespace quarnel
