#pragma once
// A seed sweep as the build summary shows it: one line per placement, the
// packed and the best seed.

#include "flow/SeedSweep.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct SweepPlacement {
  std::string seed;  ///< decimal or "default"
  bool placed = false;
  bool meetsTiming = false;
  std::optional<std::string> clock;  ///< the tightest clock
  std::optional<double> fmaxMHz;
  std::optional<double> targetMHz;
  std::optional<double> marginPercent;  ///< against the board's frequency where it runs the clock faster
  /// Where the board runs the clock at another frequency than its target.
  std::optional<double> boardMHz;
  friend bool operator==(const SweepPlacement&, const SweepPlacement&) = default;
};

struct SweepSummary {
  std::vector<SweepPlacement> placements;
  std::string packed;
  std::string best;
  std::int64_t parallel = 1;
  std::optional<bool> noneMeetsTiming;  ///< only ever true
  std::optional<bool> keptForBuilds;    ///< only ever true; set by the sweep tool
  friend bool operator==(const SweepSummary&, const SweepSummary&) = default;
};

std::string seedText(const SeedSweep::Candidate& candidate);
SweepPlacement sweepPlacement(const SeedSweep::Outcome& outcome, const DesignClockNames& names = {});
SweepSummary sweepSummary(const SeedSweep::Record& record, const DesignClockNames& names = {});
/// "default" (any case, blanks around) or a signed 64-bit decimal number.
std::optional<SeedSweep::Candidate> seedCandidate(std::string_view text);

void readJson(JsonIn& in, SweepPlacement& value);
void writeJson(JsonOut& out, const SweepPlacement& value);
void readJson(JsonIn& in, SweepSummary& value);
void writeJson(JsonOut& out, const SweepSummary& value);

}  // namespace quarnel::AgentSummary
