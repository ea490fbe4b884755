/*
 * Turns a sweep record into plain values to draw and changes neither the record nor the project.
 * Each outcome becomes one row, built from its candidate, the clock that limits it and the sweep's
 * clock summary. The line about keeping a seed compares the project's seed with the packed one
 * instead. An empty seed stands for the default throughout, so 0 is a seed like any other.
 */
#include "workspace/SeedSweepSection.hpp"

#include "support/ByteCountText.hpp"

#include <limits>

namespace quarnel {

std::string SeedSweepSection::seedLabel(Seed seed) { return seed ? "Seed " + std::to_string(*seed) : "Default seed"; }

std::string SeedSweepSection::subtitle(const SeedSweep::Record& record) {
  return std::to_string(record.outcomes.size()) + " placements, " + std::to_string(record.parallel) + " at a time";
}

const BuildReport::ClockTiming* SeedSweepSection::limitingClock(const SeedSweep::Outcome& outcome) {
  const BuildReport::ClockTiming* limiting = nullptr;
  double smallest = std::numeric_limits<double>::infinity();
  for (const auto& clock : outcome.clocks) {
    // A clock without a target, or with a target of 0, gets infinity instead of a division. At 120
    // of 100 MHz and 45 of 50 MHz the ratios are 1.2 and 0.9, so the second clock limits.
    const double ratio = clock.targetMHz && *clock.targetMHz > 0 ? clock.achievedMHz / *clock.targetMHz
                                                                 : std::numeric_limits<double>::infinity();
    // The null test lets the first clock in even at infinity, which is not below itself; null
    // comes back only for an empty list.
    if (!limiting || ratio < smallest) {
      limiting = &clock;
      smallest = ratio;
    }
  }
  return limiting;
}

std::vector<SeedSweepSection::Row> SeedSweepSection::rows(const SeedSweep::Record& record, const DesignClockNames& names) {
  std::vector<Row> rows;
  for (const auto& outcome : record.outcomes) {
    Row row;
    row.seed = outcome.candidate.seed;
    row.packed = outcome.candidate == record.chosen;
    row.best = outcome.candidate == record.best;
    row.seedLabel = seedLabel(outcome.candidate.seed);
    row.meetsTiming = outcome.meetsTiming();
    if (const auto* clock = limitingClock(outcome)) {
      row.clock = names.clock(clock->name) + " " + localDecimal(clock->achievedMHz, 2) + " MHz";
    } else {
      row.clock = outcome.cancelled || !outcome.reported ? "didn't place and route" : "no clock";
      row.clockIsNote = true;
    }
    if (const auto ratio = SeedSweep::clockSummary(outcome)) {
      // A ratio of 1.042 is a margin of 4.2%; 0.95 is one of -5% and turns orange, while exactly 1
      // does not.
      row.margin = signedLocalPercent(*ratio - 1);
      row.marginTone = *ratio < 1 ? Tone::orange : Tone::secondary;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

SeedSweepSection::KeepLine SeedSweepSection::keepLine(Seed projectSeed, const SeedSweep::Record& record) {
  const Seed kept = record.chosen.seed;
  if (!projectSeed && !kept) return {"Builds use the default seed.", false, std::nullopt};
  if (projectSeed && projectSeed == kept) return {"Builds use seed " + std::to_string(*kept) + ".", false, std::nullopt};
  // An empty `kept` here asks for the default seed, so `isButton`, not the seed, tells a button
  // from a sentence.
  return {kept ? "Use Seed " + std::to_string(*kept) + " for Builds" : "Use the Default Seed for Builds", true, kept};
}

std::string SeedSweepSection::sheetParallelText(std::int64_t parallel, Seed projectSeed) {
  const std::string seed = projectSeed ? "seed " + std::to_string(*projectSeed) : "the default seed";
  return localDecimal(double(parallel), 0) + " at a time on this computer. The project's current setting (" + seed +
         ") is one of them, so the sweep can't pick anything worse than it.";
}

}  // namespace quarnel
