// The run state: what the window's build, simulation and programming runs
// record, and the comparison of the last build with the one before it.

#include "workspace/WorkspaceModel.hpp"

#include "flow/RunHistory.hpp"
#include "workspace/BuildChangesSection.hpp"

#include <algorithm>

namespace quarnel {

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
