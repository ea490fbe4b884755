/*
 * Derives what the build views show (labels, symbol names, tones, counts and table rows) from the
 * workspace models, and keeps no state of its own. The main path is the toolbar status: the last
 * activity selects a simulation, programming or build outcome, which small lookup functions turn
 * into a symbol, a tone and a title. Problem counts come from the sorted problem list and are
 * clamped before use, so the toolbar and the tab title agree. The report helpers further down take
 * plain report data and format it into rows without touching the models.
 */
#include "workspace/BuildPresentation.hpp"

#include "support/CountText.hpp"
#include "support/ByteCountText.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace quarnel {

using BuildPresentationTone = BuildPresentation::Tone;
using Severity = BuildDiagnostic::Severity;

// Whole seconds and the remainder are split before the conversion to double, one second being
// 10^18 attoseconds. For 12,340,000,000,000,000,000 that gives 12 and 0.34, which one digit
// shortens to 12.3.
std::string durationLabel(Attoseconds duration) {
  const auto whole = duration / Attoseconds(1'000'000'000'000'000'000LL);
  const auto fraction = duration % Attoseconds(1'000'000'000'000'000'000LL);
  return localDecimal(double(whole) + double(fraction) / 1e18, 1) + " s";
}

std::string ProgramMenuItems::programLabel(ProgrammingTarget target) {
  return target == ProgrammingTarget::flash ? "Program Flash" : "Program SRAM";
}

std::string ProgramMenuItems::programDetailLabel(ProgrammingTarget target) {
  return target == ProgrammingTarget::flash ? "Program Flash (permanent)" : "Program SRAM (until power-off)";
}

// The order of the tests is the priority: while programming runs, the button cancels programming
// even if another flag is set as well.
BuildPresentation::ButtonForm BuildPresentation::buttonForm(const WorkspaceContext& model) {
  if (model.isProgramming.get()) return ButtonForm::cancelProgramming;
  if (model.isBuilding.get()) return ButtonForm::cancelBuild;
  if (model.isSimulating.get()) return ButtonForm::cancelSimulation;
  return ButtonForm::idle;
}

std::optional<std::string> BuildPresentation::activityText(const WorkspaceContext& model) {
  if (model.isProgramming.get()) return "Programming";
  if (model.isSimulating.get()) return "Simulating…";
  if (!model.isBuilding.get()) return std::nullopt;
  // The phase may still be empty while a build is already flagged as running; the text below
  // covers that gap.
  if (const auto phase = model.buildPhase.get()) return BuildModel::buildActionTitle(*phase);
  return "Preparing…";
}

std::string BuildPresentation::simulateHelp(const SimulationModel& simulation) {
  return "Run " + simulation.currentTestbench().value_or("") + " with iverilog (Ctrl+U)";
}

namespace {

// The status holds plain ints, so the 64-bit count is capped at the largest int instead of
// wrapping to a negative number.
int countOf(const std::vector<BuildDiagnostic>& problems, Severity severity) {
  return int(std::min<std::int64_t>(problemCount(problems, severity), std::numeric_limits<int>::max()));
}

struct SimulationLook {
  const char* symbol;
  BuildPresentationTone tone;
};

// The three failing outcomes leave the switch and share the red look below it. That return also
// gives the function a result for a value outside the enumerators.
SimulationLook simulationLook(SimulationRun::Status status) {
  using S = SimulationRun::Status;
  switch (status) {
    case S::passed: return {"checkmark.circle.fill", BuildPresentationTone::green};
    case S::noVerdict: return {"questionmark.circle", BuildPresentationTone::orange};
    case S::cancelled: return {"stop.circle", BuildPresentationTone::secondary};
    case S::failed:
    case S::compileFailed:
    case S::timedOut: break;
  }
  return {"xmark.octagon.fill", BuildPresentationTone::red};
}

// The toolbar says why, and a click shows the whole message in Problems.
BuildPresentation::Status errorStatus(const std::string& error) {
  // The message goes in whole twice, as title and as tooltip; shortening it is left to whoever
  // draws the title. Both counts stay 0, so an error shows no numbers beside it.
  return {BuildPresentation::Status::Kind::error, "exclamationmark.triangle.fill", BuildPresentationTone::red, error, 0, 0, error,
          WorkspaceContext::BottomTab::problems};
}

}  // namespace

// Only the branch of the last activity is consulted, so an older build outcome never shows through
// after a simulation. An empty result has kind none and opens no tab.
BuildPresentation::Status BuildPresentation::status(const WorkspaceContext& model, const ProblemsModel& problemsModel) {
  using Tab = WorkspaceContext::BottomTab;
  const auto problems = problemsModel.sortedProblems();
  const int errors = countOf(problems, Severity::error);
  const int warnings = countOf(problems, Severity::warning);
  if (model.lastActivity.get() == WorkspaceContext::Activity::simulation) {
    // A recorded simulation wins over an error text; the error below is reached only while no run
    // is held.
    if (const auto& run = model.lastSimulation.get()) {
      const auto look = simulationLook(run->status);
      // With at least one error in the list a click opens Problems, otherwise the report, whatever
      // the simulation's own verdict was.
      return {Status::Kind::simulation, look.symbol, look.tone, SimulationModel::simulationTitle(run->status), errors,
              warnings, run->testbench + " — show the result", errors > 0 ? Tab::problems : Tab::report};
    }
    if (const auto& error = model.simulationError.get()) return errorStatus(*error);
    return {};
  }
  const bool programming = model.lastActivity.get() == WorkspaceContext::Activity::programming;
  // A run that ended with an error recorded no run of its own: the run
  // before it is not its outcome.
  if (const auto& error = programming ? model.programmingError.get() : model.buildError.get())
    return errorStatus(*error);
  // Programming and building share the rest of the function; from here the flag picks the run, the
  // way its status is computed and the titles.
  const auto& run = programming ? model.lastProgramming.get() : model.lastRun.get();
  // A build run also has to be flagged as the last build, or nothing is shown. Programming has no
  // such condition.
  if (!run || (!programming && !model.lastRunIsLastBuild.get())) return {};
  // A programming run is judged by all its reports, a build only by those that are not of the
  // program phase.
  const auto overall = programming ? run->status() : buildStatus(*run);
  // A project whose settings aren't trusted builds nothing: a success
  // recorded before (or carried in a clone's build folder) is not its state.
  if (!programming && overall == BuildReport::Status::succeeded && !model.untrustedSettings.get().empty()) return {};
  // Only a failure opens Problems; success and cancellation both open the report.
  return {programming ? Status::Kind::programming : Status::Kind::build, statusSymbol(overall), statusTone(overall),
          programming ? programmingStatusTitle(overall) : buildStatusTitle(overall), errors, warnings, "", overall == BuildReport::Status::failed ? Tab::problems : Tab::report};
}

// A colon leads to the reason ("can't be built in: the probe … isn't a
// signal"), which the status keeps; a new clause or sentence ends it.
std::string BuildPresentation::errorClause(std::string_view error) {
  std::size_t end = error.size();
  // A separator that isn't found gives npos, the largest size_t, so the minimum keeps the earlier
  // end. "A: b; c. d" is cut at the semicolon to "A: b".
  for (const std::string_view stop : {"; ", ". "}) end = std::min(end, error.find(stop));
  auto clause = error.substr(0, end);
  // A full stop at the very end has no space after it and escapes the search above, so "No board."
  // loses it here.
  if (clause.ends_with('.')) clause.remove_suffix(1);
  return std::string(clause);
}

// The run is taken by value because the program reports are erased from it; the caller's record
// keeps them.
BuildReport::Status BuildPresentation::buildStatus(BuildRun run) {
  std::erase_if(run.reports, [](const BuildReport& report) { return report.phase == BuildReport::Phase::program; });
  return run.status();
}

std::string BuildPresentation::countText(int count, const std::string& singular) {
  return quarnel::countText(count, singular);
}

// The same errors and warnings that the status beside it counts.
std::string BuildPresentation::problemsTabTitle(const ProblemsModel& problems) {
  const auto sorted = problems.sortedProblems();
  // Each count can be as large as the largest int, so the sum is made in 64 bits. Notes are left
  // out: two errors, one warning and four notes give "Problems (3)".
  const auto counted = std::int64_t(countOf(sorted, Severity::error)) + countOf(sorted, Severity::warning);
  return counted >= 1 ? "Problems (" + std::to_string(counted) + ")" : "Problems";
}

// A line number is shown only together with a file. A problem without a file is located by its
// tool alone, with no separator in front.
std::string BuildPresentation::locationText(const BuildDiagnostic& problem) {
  std::string text;
  if (problem.file) {
    text = *problem.file;
    if (problem.line) text += ":" + std::to_string(*problem.line);
    text += " · ";
  }
  return text + problem.tool;
}

bool BuildPresentation::agentCanFix(const BuildDiagnostic& problem) {
  using C = BuildDiagnostic::Code;
  if (problem.severity == BuildDiagnostic::Severity::info) return false;
  // A problem without a code counts as fixable, and so does a code not listed below: a new code
  // for something outside the design has to be added to the list.
  if (!problem.code) return true;
  switch (*problem.code) {
    case C::diskFull:
    case C::programmerNotFound:
    case C::boardUnreachable:
    case C::jtagAdapterUnreachable: return false;
    default: return true;
  }
}

std::string BuildPresentation::firstLine(const std::string& message) {
  std::size_t start = 0;
  while (start <= message.size()) {
    // At the last line find gives npos, and the minimum turns it into the end of the message. An
    // end equal to the start is an empty line and is passed over, so "\n\nfoo\nbar" gives "foo". A
    // line of spaces is not empty here.
    const auto end = std::min(message.find('\n', start), message.size());
    if (end > start) return message.substr(start, end - start);
    start = end + 1;
  }
  // Reached when the message is empty or holds nothing but line breaks.
  return message;
}

const char* BuildPresentation::severitySymbol(Severity severity) {
  switch (severity) {
    case Severity::info: return "info.circle";
    case Severity::warning: return "exclamationmark.triangle.fill";
    case Severity::error: break;
  }
  return "xmark.octagon.fill";
}

BuildPresentationTone BuildPresentation::severityTone(Severity severity) {
  switch (severity) {
    case Severity::info: return BuildPresentationTone::secondary;
    case Severity::warning: return BuildPresentationTone::orange;
    case Severity::error: break;
  }
  return BuildPresentationTone::red;
}

const char* BuildPresentation::statusSymbol(BuildReport::Status status) {
  switch (status) {
    case BuildReport::Status::failed: return "xmark.octagon.fill";
    case BuildReport::Status::cancelled: return "stop.circle";
    case BuildReport::Status::succeeded: break;
  }
  return "checkmark.circle.fill";
}

BuildPresentationTone BuildPresentation::statusTone(BuildReport::Status status) {
  switch (status) {
    case BuildReport::Status::failed: return BuildPresentationTone::red;
    case BuildReport::Status::cancelled: return BuildPresentationTone::secondary;
    case BuildReport::Status::succeeded: break;
  }
  return BuildPresentationTone::green;
}

namespace {

// "Build Failed", "Programming Cancelled": the run's kind and its outcome.
std::string outcomeTitle(std::string kind, BuildReport::Status status) {
  switch (status) {
    case BuildReport::Status::failed: return kind + " Failed";
    case BuildReport::Status::cancelled: return kind + " Cancelled";
    case BuildReport::Status::succeeded: break;
  }
  return kind + " Succeeded";
}

}  // namespace

std::string BuildPresentation::buildStatusTitle(BuildReport::Status status) { return outcomeTitle("Build", status); }

std::string BuildPresentation::programmingStatusTitle(BuildReport::Status status) {
  return outcomeTitle("Programming", status);
}

std::vector<BuildPresentation::UtilizationRow> BuildPresentation::utilizationRows(
    const std::vector<BuildReport::Resource>& resources) {
  std::vector<UtilizationRow> rows;
  for (const auto& resource : resources) {
    // Resources the design doesn't use get no row, so the result can be shorter than the report's
    // list, or empty.
    if (resource.used <= 0) continue;
    // A resource without a known capacity gets ratio 0, which avoids a division by zero and keeps
    // its bar in the neutral tone.
    const bool capacity = resource.available > 0;
    const double ratio = capacity ? double(resource.used) / double(resource.available) : 0;
    // The bar is capped at 1 while the percentage is not. With 1100 of 1280 used the ratio is
    // 0.859: an orange bar and 86%. With 1400 of 1280 it is 1.094: a full red bar and a red 109%.
    rows.push_back({resource.name, resource.used, resource.available, std::min(ratio, 1.0),
                    !capacity ? BuildPresentationTone::accent : ratio > 1.0 ? BuildPresentationTone::red : ratio > 0.85 ? BuildPresentationTone::orange : BuildPresentationTone::accent,
                    std::to_string(resource.used) + " / " + std::to_string(resource.available),
                    localDecimal(ratio * 100, 0) + "%", capacity && ratio > 1.0 ? BuildPresentationTone::red : BuildPresentationTone::secondary});
  }
  return rows;
}

std::vector<BuildPresentation::TimingRow> BuildPresentation::timingRows(const BuildReport::Timing& timing,
                                                                        const std::optional<Json>& logicAnalyzer) {
  const DesignClockNames names(logicAnalyzer, logicAnalyzer.has_value());
  std::vector<TimingRow> rows;
  for (const auto& clock : timing.clocks) {
    TimingRow row{clock.meetsTiming(), names.clock(clock.name), clock.name,
                  localDecimal(clock.achievedMHz, 2) + " MHz achieved", std::nullopt, std::nullopt};
    if (clock.targetMHz) row.required = localDecimal(*clock.targetMHz, 2) + " MHz required";
    // The frequencies are compared as the two-digit text the user would read, so 48.001 and 48.004
    // count as equal and add nothing. Without a target there is nothing to compare with, and the
    // board's frequency is shown.
    if (clock.boardMHz && (!clock.targetMHz || localDecimal(*clock.boardMHz, 2) != localDecimal(*clock.targetMHz, 2)))
      row.onTheBoard = localDecimal(*clock.boardMHz, 2) +
                       (clock.boardClock && clock.boardClock->oscillator ? " MHz from its " + *clock.boardClock->oscillator
                                                                          : std::string(" MHz on the board"));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<BuildPresentation::LongestPath> BuildPresentation::longestPath(const BuildReport::Timing& timing) {
  // Points into the caller's timing, which outlives this call. The strict comparison below keeps
  // the first of several equally long paths.
  const BuildReport::CriticalPath* longest = nullptr;
  for (const auto& path : timing.criticalPaths)
    if (!longest || path.delayNs > longest->delayNs) longest = &path;
  if (!longest) return std::nullopt;
  std::string tip;
  // One source to a line, with no line break before the first or after the last.
  for (const auto& source : longest->sources) tip += (tip.empty() ? "" : "\n") + source;
  return LongestPath{"Longest path: " + localDecimal(longest->delayNs, 2) + " ns", tip};
}

}  // namespace quarnel
