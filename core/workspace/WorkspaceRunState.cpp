// The run state: what the window's build, simulation and programming runs
// record, and the comparison of the last build with the one before it.

#include "workspace/WorkspaceModel.hpp"

#include "build/RunHistory.hpp"
#include "support/ByteCountText.hpp"

#include <algorithm>

namespace quarnel {

void WorkspaceModel::setBuilding(bool building, std::optional<BuildReport::Phase> phase) {
  isBuilding.set(building);
  buildPhase.set(phase);
}

void WorkspaceModel::setBuildOutcome(std::optional<BuildRun> run, std::optional<std::string> error,
                                     std::optional<ProblemFix> fix) {
  lastActivity.set(Activity::build);
  if (run) {
    lastRun.set(std::move(run));
    refreshComparison();
  }
  const bool failed = error.has_value();
  buildError.set(std::move(error));
  buildErrorFix.set(failed ? std::move(fix) : std::nullopt);
}

void WorkspaceModel::refreshComparison() {
  if (!lastRun.get()) {
    lastComparison.set(std::nullopt);
    return;
  }
  const BuildRun& later = *lastRun.get();
  const auto runs = RunHistory::forProject(rootURL).loadRuns();  // newest first
  const auto self = std::ranges::find(runs, later.id, &BuildRun::id);
  auto earlier = self != runs.end() ? std::next(self) : std::ranges::find_if(runs, [&](const BuildRun& run) {
    return run.started <= later.started;
  });
  if (earlier == runs.end()) {
    lastComparison.set(std::nullopt);
    return;
  }
  lastComparison.set(BuildComparison::make(*earlier, later));
}

void WorkspaceModel::setSimulationOutcome(std::optional<SimulationRun> run, std::optional<std::string> error,
                                          std::optional<ProblemFix> fix) {
  if (run) lastSimulation.set(std::move(run));
  const bool failed = error.has_value();
  simulationError.set(std::move(error));
  simulationErrorFix.set(failed ? std::move(fix) : std::nullopt);
  lastActivity.set(Activity::simulation);
}

void WorkspaceModel::setProgramming(bool on) {
  isProgramming.set(on);
  if (on) showsNextSteps.set(false);
}

bool WorkspaceModel::isRunBusy() const {
  return isBuilding.get() || isSimulating.get() || isProgramming.get() || programRequest.get().has_value();
}

WorkspaceModel::ProgramOutcome WorkspaceModel::programOutcome(const ProgramRequest& request, bool started) const {
  const std::string notStarted(programNotStartedText);
  if (!started) return {ProgramOutcome::Failed{notStarted}};
  if (lastRun.get() && lastRun->value().reportForPhase(BuildReport::Phase::program) && !buildError.get())
    return {ProgramOutcome::Programmed{*lastRun.get(), request}};
  return {ProgramOutcome::Failed{buildError.get().value_or(notStarted)}};
}

namespace {

std::optional<BuildReport> placement(const BuildRun& run) {
  return run.reportForPhase(BuildReport::Phase::placeAndRoute);
}

// The clock furthest below its target (else the slowest), for the summary.
std::optional<BuildReport::ClockTiming> worstClock(const BuildRun& run) {
  const auto report = placement(run);
  if (!report || !report->timing || report->timing->clocks.empty()) return std::nullopt;
  const auto ratio = [](const BuildReport::ClockTiming& clock) {
    return clock.targetMHz && *clock.targetMHz > 0 ? clock.achievedMHz / *clock.targetMHz : clock.achievedMHz;
  };
  return *std::ranges::min_element(report->timing->clocks, {}, ratio);
}

}  // namespace

std::string WorkspaceModel::comparisonSummary(const BuildComparison& comparison) {
  std::vector<std::string> changes;
  const auto before = worstClock(comparison.earlier), after = worstClock(comparison.later);
  if (before && after && before->name == after->name && before->achievedMHz != after->achievedMHz)
    changes.push_back(after->name + " " + localDecimal(before->achievedMHz, 2) + " \u2192 " +
                      localDecimal(after->achievedMHz, 2) + " MHz");
  const auto earlierReport = placement(comparison.earlier), laterReport = placement(comparison.later);
  if (earlierReport && laterReport && earlierReport->utilization && laterReport->utilization)
    for (const auto& resource : *laterReport->utilization) {
      const auto old = std::ranges::find(*earlierReport->utilization, resource.name, &BuildReport::Resource::name);
      if (old != earlierReport->utilization->end() && old->used != resource.used)
        changes.push_back(resource.name + " " + localDecimal(double(old->used), 0) + " \u2192 " +
                          localDecimal(double(resource.used), 0));
    }
  if (changes.empty()) return "Since the previous build: no change in timing or resources";
  std::string text = "Since the previous build: ";
  for (std::size_t i = 0; i < changes.size(); ++i) text += (i ? ", " : "") + changes[i];
  return text;
}

}  // namespace quarnel
