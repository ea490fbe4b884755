/*
 * Picks the slowest critical paths of a run's place-and-route report and lists them beside all its
 * clocks, saying how many paths were left out.
 */
#include "answers/TimingPaths.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

std::optional<TimingPaths> timingPaths(const BuildRun& run, std::int64_t count) {
  const auto report = run.reportForPhase(BuildReport::Phase::placeAndRoute);
  if (!report || !report->timing) return std::nullopt;
  // Sorting works on a copy, so the report keeps its own order; the stable sort also keeps that
  // order among paths of equal delay.
  auto paths = report->timing->criticalPaths;
  std::ranges::stable_sort(paths, std::ranges::greater{}, &BuildReport::CriticalPath::delayNs);
  // Clamping comes before the cast, since a negative count would turn into a huge unsigned number:
  // -3 gives 1 and 50 gives 20.
  const auto limit = std::size_t(std::clamp<std::int64_t>(count, 1, timingPathLimit));
  TimingPaths answer{run.id.lowerText(), {}, {}, std::nullopt};
  const auto names = DesignClockNames::of(run);
  for (const auto& clock : report->timing->clocks) answer.clocks.push_back(clockResult(clock, names));
  for (std::size_t i = 0; i < std::min(limit, paths.size()); ++i)
    answer.paths.push_back(pathResult(paths[i], timingPathSourceLimit));
  // With 35 paths and a limit of 20 this is 15; it stays absent when all fit.
  if (paths.size() > answer.paths.size()) answer.morePaths = std::int64_t(paths.size() - answer.paths.size());
  return answer;
}

void readJson(JsonIn& in, TimingPaths& value) {
  in.required("id", value.id);
  in.required("clocks", value.clocks);
  in.required("paths", value.paths);
  in.optional("morePaths", value.morePaths);
}

void writeJson(JsonOut& out, const TimingPaths& value) {
  out.put("id", value.id);
  out.put("clocks", value.clocks);
  out.put("paths", value.paths);
  out.put("morePaths", value.morePaths);
}

}  // namespace quarnel::AgentSummary
