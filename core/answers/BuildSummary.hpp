#pragma once
// The one compact record an agent gets after a build: how each phase went,
// the problems that matter most, utilisation, clocks, the slowest path,
// the bitstream, the changes since the build before and the seed sweep.

#include "answers/BuildChanges.hpp"
#include "answers/BuildResults.hpp"
#include "answers/SweepSummary.hpp"
#include "flow/BuildReport.hpp"
#include "flow/BuildRun.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct PhaseResult {
  BuildReport::Phase phase = BuildReport::Phase::synthesis;
  BuildReport::Status status = BuildReport::Status::succeeded;
  double seconds = 0;
  std::optional<std::int64_t> errors;
  std::optional<std::int64_t> warnings;
  friend bool operator==(const PhaseResult&, const PhaseResult&) = default;
};

struct Usage {
  std::string name;
  std::int64_t used = 0;
  std::int64_t available = 0;
  std::int64_t percent = 0;
  friend bool operator==(const Usage&, const Usage&) = default;
};

struct BuildSummary {
  std::string id;
  BuildReport::Status status = BuildReport::Status::succeeded;
  std::optional<BuildReport::Phase> stoppedAfter;
  std::vector<PhaseResult> phases;
  std::vector<Problem> problems;
  std::optional<std::int64_t> moreProblems;
  std::optional<std::vector<Usage>> utilization;
  std::optional<std::vector<ClockResult>> clocks;
  std::optional<PathResult> slowestPath;
  std::optional<std::string> bitstream;
  std::optional<Changes> changes;
  std::optional<SweepSummary> sweep;
  friend bool operator==(const BuildSummary&, const BuildSummary&) = default;
};

inline constexpr std::size_t summaryProblemLimit = 6;
inline constexpr std::size_t summaryPathSourceLimit = 4;

/// A phase's duration in seconds, fraction included.
double durationSeconds(Attoseconds duration);

/// The run in short, with the changes against `earlier` when one is given.
BuildSummary buildSummary(const BuildRun& run, const BuildRun* earlier);

void readJson(JsonIn& in, PhaseResult& value);
void writeJson(JsonOut& out, const PhaseResult& value);
void readJson(JsonIn& in, Usage& value);
void writeJson(JsonOut& out, const Usage& value);
void readJson(JsonIn& in, BuildSummary& value);
void writeJson(JsonOut& out, const BuildSummary& value);

}  // namespace quarnel::AgentSummary
