#include "build/AgentSummary.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// The newest run that got through to a bitstream; older runs are never
// consulted once one is found, even when it lacks the layout asked for.
std::optional<BuildRun> newestPackedRun(const RunHistory& history) {
  for (auto& run : history.loadRuns()) {
    const auto pack = std::ranges::find(run.reports, BuildReport::Phase::pack, &BuildReport::phase);
    if (pack != run.reports.end() && pack->status == BuildReport::Status::succeeded) return std::move(run);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Json> AgentSummary::latestAnalyzerLayout(const RunHistory& history) {
  auto run = newestPackedRun(history);
  return run ? run->logicAnalyzer : std::nullopt;
}

std::optional<Json> AgentSummary::latestVirtualInputLayout(const RunHistory& history) {
  auto run = newestPackedRun(history);
  return run ? run->virtualInputs : std::nullopt;
}

}  // namespace quarnel
