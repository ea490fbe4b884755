/*
 * Finds what the logic analyzer adds to the chip's resource use by comparing two measured builds
 * from one list of runs. compare asks newestUse for the first usable run of each kind, and
 * newestUse relies on measuredUse to turn down a run whose place-and-route report is absent,
 * didn't succeed or has no utilization.
 */
#include "flow/instrumented/LogicAnalyzerOverhead.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

/// The utilization of a run whose first place-and-route report succeeded.
std::optional<std::vector<BuildReport::Resource>> measuredUse(const BuildRun& run) {
  const auto report = run.reportForPhase(BuildReport::Phase::placeAndRoute);
  if (!report || report->status != BuildReport::Status::succeeded || !report->utilization) return std::nullopt;
  return report->utilization;
}

std::optional<std::vector<BuildReport::Resource>> newestUse(const std::vector<BuildRun>& runs, bool withAnalyzer) {
  // An unmeasured run is passed over, so an older one can supply the figures.
  for (const auto& run : runs)
    if (run.logicAnalyzer.has_value() == withAnalyzer)
      if (auto use = measuredUse(run)) return use;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<LogicAnalyzerOverhead::Difference>> LogicAnalyzerOverhead::compare(
    const std::vector<BuildRun>& runs) {
  const auto analyzer = newestUse(runs, true);
  const auto baseline = newestUse(runs, false);
  if (!analyzer || !baseline) return std::nullopt;
  std::map<std::string, std::int64_t> used;
  for (const auto& resource : *baseline) used.emplace(resource.name, resource.used);
  std::vector<Difference> differences;
  for (const auto& resource : *analyzer) {
    const auto found = used.find(resource.name);
    // A resource the baseline doesn't list counts as 0 there: 120 against 100 gives 20, and 30
    // against no entry gives 30.
    const auto added = resource.used - (found == used.end() ? 0 : found->second);
    if (added != 0) differences.push_back({resource.name, added, resource.available});
  }
  return differences;
}

}  // namespace quarnel
