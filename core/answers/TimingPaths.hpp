#pragma once
// The slowest paths of one run's place and route, with every clock.

#include "answers/BuildResults.hpp"
#include "flow/BuildRun.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct TimingPaths {
  std::string id;
  std::vector<ClockResult> clocks;
  std::vector<PathResult> paths;
  std::optional<std::int64_t> morePaths;
  friend bool operator==(const TimingPaths&, const TimingPaths&) = default;
};

inline constexpr std::int64_t timingPathLimit = 20;
inline constexpr std::size_t timingPathSourceLimit = 8;

/// Nothing when the run has no place-and-route timing.
std::optional<TimingPaths> timingPaths(const BuildRun& run, std::int64_t count);

void readJson(JsonIn& in, TimingPaths& value);
void writeJson(JsonOut& out, const TimingPaths& value);

}  // namespace quarnel::AgentSummary
