// The run state: what the window's build, simulation and programming runs
// record, and the comparison of the last build with the one before it.

#include "workspace/WorkspaceModel.hpp"

#include "flow/RunHistory.hpp"
#include "workspace/BuildChangesSection.hpp"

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
  const BuildRun* earlier = later.previousComparable(runs);
  lastComparison.set(earlier ? std::optional(BuildComparison::make(*earlier, later)) : std::nullopt);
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

std::string WorkspaceModel::comparisonSummary(const BuildComparison& comparison) {
  return BuildChangesSection::summary(comparison);
}

}  // namespace quarnel
