/*
 * Shortens the clock timings and critical paths of a build report and puts diagnostics in order of
 * severity. Frequencies and delays all go through the same rounding to two decimals, while the
 * pass verdict is taken from the report's own clock. The JSON functions use one set of keys for
 * both directions, so a renamed key has to change in reader and writer together.
 */
#include "answers/BuildResults.hpp"

#include "support/DecimalText.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

ClockResult clockResult(const BuildReport::ClockTiming& clock, const DesignClockNames& names) {
  ClockResult result{names.clock(clock.name), roundedToDigits(clock.achievedMHz, 2), std::nullopt,
                     clock.meetsTiming(), std::nullopt};
  // Set before the board comparison, which reads the rounded target. Rounding both sides means a
  // board at 27.001 MHz and a target of 27 MHz count as equal, and boardMHz stays empty.
  if (clock.targetMHz) result.targetMHz = roundedToDigits(*clock.targetMHz, 2);
  // Only where the board runs it at another frequency than it was timed at.
  if (clock.boardMHz && (!clock.targetMHz || roundedToDigits(*clock.boardMHz, 2) != *result.targetMHz))
    result.boardMHz = roundedToDigits(*clock.boardMHz, 2);
  return result;
}

PathResult pathResult(const BuildReport::CriticalPath& path, std::size_t sourceLimit) {
  PathResult result{path.from, path.to, roundedToDigits(path.delayNs, 2), std::nullopt};
  std::vector<std::string> kept;
  for (const auto& source : path.sources) {
    // Counts the kept sources, not the ones looked at, so skipped entries don't use up the limit.
    // A limit of 0 keeps none.
    if (kept.size() == sourceLimit) break;
    if (!source.starts_with('/') && !source.starts_with('<')) kept.push_back(source);
  }
  if (!kept.empty()) result.sources = std::move(kept);
  return result;
}

std::vector<BuildDiagnostic> sortedBySeverity(std::vector<BuildDiagnostic> diagnostics) {
  // Relies on the Severity enum ranking errors highest. The sort must be stable to keep the
  // gathered order within a severity.
  std::ranges::stable_sort(diagnostics, std::ranges::greater{}, &BuildDiagnostic::severity);
  return diagnostics;
}

void readJson(JsonIn& in, ClockResult& value) {
  in.required("clock", value.clock);
  in.required("achievedMHz", value.achievedMHz);
  in.optional("targetMHz", value.targetMHz);
  in.required("passed", value.passed);
  in.optional("boardMHz", value.boardMHz);
}

void writeJson(JsonOut& out, const ClockResult& value) {
  out.put("clock", value.clock);
  out.put("achievedMHz", value.achievedMHz);
  out.put("targetMHz", value.targetMHz);
  out.put("passed", value.passed);
  out.put("boardMHz", value.boardMHz);
}

void readJson(JsonIn& in, PathResult& value) {
  in.required("from", value.from);
  in.required("to", value.to);
  in.required("delayNs", value.delayNs);
  in.optional("sources", value.sources);
}

void writeJson(JsonOut& out, const PathResult& value) {
  out.put("from", value.from);
  out.put("to", value.to);
  out.put("delayNs", value.delayNs);
  out.put("sources", value.sources);
}

}  // namespace quarnel::AgentSummary
