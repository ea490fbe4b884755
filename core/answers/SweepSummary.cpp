/*
 * Condenses a seed sweep into one entry per placement plus the packed and the best seed, and
 * parses a seed given as text. For each outcome the clock with the smallest ratio of achieved to
 * required frequency supplies the clock name and frequencies, while the margin comes from the
 * sweep's own clock summary. Values that can't be worked out stay absent instead of becoming zero
 * or infinite. seedText and seedCandidate share the word "default" for a candidate without a seed,
 * so they must change together.
 */
#include "answers/SweepSummary.hpp"

#include "answers/BuildResults.hpp"
#include "support/DecimalText.hpp"
#include "support/TextCompare.hpp"

#include <cmath>
#include <limits>

namespace quarnel::AgentSummary {

namespace {

// A clock without a usable requirement (none, zero or negative) is never
// the tightest once another has one, and its ratio never becomes a number.
// It is required to reach the frequency the board runs it at, as the build
// judges it.
double ratio(const BuildReport::ClockTiming& clock) {
  // The negated comparison also catches NaN, which a plain `<= 0` would let through. Infinity then
  // sorts behind every finite ratio.
  const auto required = clock.requiredMHz();
  if (!required || !(*required > 0)) return std::numeric_limits<double>::infinity();
  // Below 1 the clock misses its requirement: 95 MHz achieved against 100 required gives 0.95.
  return clock.achievedMHz / *required;
}

// Returns null for an empty list, otherwise a pointer into `clocks` that lives no longer than that
// vector. The strict comparison keeps the first of equal clocks, which is also what happens when
// none has a usable requirement.
const BuildReport::ClockTiming* tightestClock(const std::vector<BuildReport::ClockTiming>& clocks) {
  const BuildReport::ClockTiming* tightest = nullptr;
  for (const auto& clock : clocks)
    if (!tightest || ratio(clock) < ratio(*tightest)) tightest = &clock;
  return tightest;
}

std::optional<bool> trueOrAbsent(bool value) { return value ? std::optional(true) : std::nullopt; }

}  // namespace

std::string seedText(const SeedSweep::Candidate& candidate) {
  return candidate.seed ? std::to_string(*candidate.seed) : "default";
}

SweepPlacement sweepPlacement(const SeedSweep::Outcome& outcome, const DesignClockNames& names) {
  // The initialisers go by position, so they depend on the member order of SweepPlacement. A
  // cancelled outcome counts as not placed even when it has a report.
  SweepPlacement placement{seedText(outcome.candidate), outcome.reported && !outcome.cancelled, outcome.meetsTiming(),
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Without any clocks the name and the frequencies stay absent.
  if (const auto* clock = tightestClock(outcome.clocks)) {
    const auto result = clockResult(*clock, names);
    placement.clock = result.clock;
    placement.fmaxMHz = roundedToDigits(clock->achievedMHz, 2);
    placement.targetMHz = result.targetMHz;
    placement.boardMHz = result.boardMHz;
  }
  // The summary is a ratio, so 1.1 becomes a margin of 10 percent and 0.95 one of -5. The finite
  // check keeps a clock without a requirement from giving an infinite margin.
  if (const auto tightest = SeedSweep::clockSummary(outcome); tightest && std::isfinite(*tightest))
    placement.marginPercent = roundedToDigits((*tightest - 1) * 100, 1);
  return placement;
}

SweepSummary sweepSummary(const SeedSweep::Record& record, const DesignClockNames& names) {
  // Also filled by position: the chosen candidate becomes `packed`. The last member,
  // `keptForBuilds`, starts absent here.
  SweepSummary summary{{}, seedText(record.chosen), seedText(record.best), record.parallel,
                       trueOrAbsent(record.noneMeetsTiming()), std::nullopt};
  for (const auto& outcome : record.outcomes) summary.placements.push_back(sweepPlacement(outcome, names));
  return summary;
}

std::optional<SeedSweep::Candidate> seedCandidate(std::string_view text) {
  // Only spaces and tabs are trimmed, not line breaks.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // A candidate without a seed is a valid answer and differs from the empty optional below, which
  // means the text couldn't be parsed.
  if (asciiLower(text) == "default") return SeedSweep::Candidate{};
  const auto seed = parseSignedDecimal(text);
  if (!seed) return std::nullopt;
  return SeedSweep::Candidate{*seed};
}

void readJson(JsonIn& in, SweepPlacement& value) {
  in.required("seed", value.seed);
  in.required("placed", value.placed);
  in.required("meetsTiming", value.meetsTiming);
  in.optional("clock", value.clock);
  in.optional("fmaxMHz", value.fmaxMHz);
  in.optional("targetMHz", value.targetMHz);
  in.optional("boardMHz", value.boardMHz);
  in.optional("marginPercent", value.marginPercent);
}

void writeJson(JsonOut& out, const SweepPlacement& value) {
  out.put("seed", value.seed);
  out.put("placed", value.placed);
  out.put("meetsTiming", value.meetsTiming);
  out.put("clock", value.clock);
  out.put("fmaxMHz", value.fmaxMHz);
  out.put("targetMHz", value.targetMHz);
  // The key is left out entirely when the board has no differing frequency.
  if (value.boardMHz) out.put("boardMHz", value.boardMHz);
  out.put("marginPercent", value.marginPercent);
}

void readJson(JsonIn& in, SweepSummary& value) {
  in.required("placements", value.placements);
  in.required("packed", value.packed);
  in.required("best", value.best);
  in.required("parallel", value.parallel);
  in.optional("noneMeetsTiming", value.noneMeetsTiming);
  in.optional("keptForBuilds", value.keptForBuilds);
}

void writeJson(JsonOut& out, const SweepSummary& value) {
  out.put("placements", value.placements);
  out.put("packed", value.packed);
  out.put("best", value.best);
  out.put("parallel", value.parallel);
  // Comparing the optional with true leaves the key out both when it is absent and when it holds
  // false.
  if (value.noneMeetsTiming == true) out.put("noneMeetsTiming", true);
  if (value.keptForBuilds == true) out.put("keptForBuilds", true);
}

}  // namespace quarnel::AgentSummary
