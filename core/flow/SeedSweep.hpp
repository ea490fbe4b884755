#pragma once

#include "flow/BuildReport.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// A sweep places and routes one design with several placer seeds and
/// packs the best placement. These are its records and choices.
struct SeedSweep {
  /// A placer seed; absent is the tool's own default (no seed argument).
  struct Candidate {
    std::optional<std::int64_t> seed;
    friend bool operator==(const Candidate&, const Candidate&) = default;
  };

  /// How one seed's place and route went.
  struct Outcome {
    Candidate candidate;
    std::optional<std::int32_t> exitStatus;  ///< absent when a signal ended it
    bool cancelled = false;
    double seconds = 0;
    bool reported = false;  ///< the seed's placer report was read
    std::vector<BuildReport::ClockTiming> clocks;
    std::string logPath;

    /// Reported, not cancelled, and every constrained clock reached its target.
    bool meetsTiming() const;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  struct Record {
    std::vector<Outcome> outcomes;  ///< in candidate order
    Candidate chosen;               ///< the seed that was packed
    Candidate best;                 ///< the seed pickBest chose
    std::int64_t parallel = 1;      ///< seeds run at the same time

    bool noneMeetsTiming() const;
    friend bool operator==(const Record&, const Record&) = default;
  };

  /// The current seed first, then 1, 2, 3, ... until min(max(count, 2), 16).
  static std::vector<Candidate> candidates(const Candidate& current, std::int64_t count);
  /// Bytes budgeted for one seed's place and route.
  static std::uint64_t memoryPerSeed(std::string_view family, std::string_view device);
  /// "build/.seeds/default" or "build/.seeds/seed-<n>".
  static std::string seedFolder(const Candidate& candidate);
  /// Where a kept file of the plan lies for one seed.
  static std::string keptFilePath(std::string_view file, const Candidate& candidate);
  static std::string seedLogPath(const Candidate& candidate);
  /// The best outcome's candidate; absent for no outcomes.
  static std::optional<Candidate> pickBest(const std::vector<Outcome>& outcomes);
  /// The smallest achieved / required over the clocks with a positive
  /// requirement (the target, or the board's frequency where higher).
  static std::optional<double> clockSummary(const Outcome& outcome);
};

void readJson(JsonIn& in, SeedSweep::Candidate& candidate);
void writeJson(JsonOut& out, const SeedSweep::Candidate& candidate);
void readJson(JsonIn& in, SeedSweep::Outcome& outcome);
void writeJson(JsonOut& out, const SeedSweep::Outcome& outcome);
void readJson(JsonIn& in, SeedSweep::Record& record);
void writeJson(JsonOut& out, const SeedSweep::Record& record);

}  // namespace quarnel

template <>
struct std::hash<quarnel::SeedSweep::Candidate> {
  std::size_t operator()(const quarnel::SeedSweep::Candidate& c) const noexcept {
    return c.seed ? std::hash<std::int64_t>{}(*c.seed) * 2 + 1 : 0;
  }
};
