#pragma once
// What the report's "Seed Sweep" section shows of the last sweep: one row
// per placement with its packed and best markers, limiting clock, margin and
// timing, and the line that keeps the packed seed for later builds.

#include "flow/SeedSweep.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "workspace/BuildPresentation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct SeedSweepSection {
  using Tone = BuildPresentation::Tone;
  using Seed = std::optional<std::int64_t>;

  struct Row {
    Seed seed;
    bool packed = false;
    bool best = false;
    std::string seedLabel;
    std::string clock;  ///< "clk 131.20 MHz", or why there is none
    bool clockIsNote = false;  ///< "didn't place and route", "no clock": drawn dimmed
    std::string margin;        ///< "+4.2%", empty without a constrained clock
    Tone marginTone = Tone::secondary;
    bool meetsTiming = false;
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// Either a sentence or a button that writes `seed` into the project.
  struct KeepLine {
    std::string text;
    bool isButton = false;
    Seed seed;
    friend bool operator==(const KeepLine&, const KeepLine&) = default;
  };

  /// "Default seed", "Seed 3".
  static std::string seedLabel(Seed seed);
  /// "8 placements, 6 at a time".
  static std::string subtitle(const SeedSweep::Record& record);
  static std::vector<Row> rows(const SeedSweep::Record& record, const DesignClockNames& names = {});
  /// The clock with the smallest achieved / target (unconstrained clocks
  /// count as infinitely fast; the earlier wins a tie).
  static const BuildReport::ClockTiming* limitingClock(const SeedSweep::Outcome& outcome);
  /// `projectSeed` is the project's placer seed, none for the default.
  static KeepLine keepLine(Seed projectSeed, const SeedSweep::Record& record);

  /// The sheet's line under its picker: how many placements run at once
  /// here, and that the project's own seed is among them.
  static std::string sheetParallelText(std::int64_t parallel, Seed projectSeed);
  /// The placement counts the sheet offers, and the one it opens with.
  static constexpr std::int64_t sheetCounts[] = {4, 8, 12, 16};
  static constexpr std::int64_t sheetDefaultCount = 8;
  static constexpr std::string_view sheetIntroText =
      "Place and route the design with several seeds at once and pack the best one: every clock meeting its target "
      "first, then the largest margin. A seed always gives the same placement, so the winner can be kept for later "
      "builds.";

  static constexpr std::string_view noneMeetsTimingText =
      "No seed meets timing: the build ends as the best seed's own build would.";
  static constexpr std::string_view keepHelp =
      "Writes the seed to Project Settings, so every build repeats this placement until the design changes.";
  static constexpr std::string_view packHelp = "Pack this placement instead, without a new place-and-route.";
};

}  // namespace quarnel
