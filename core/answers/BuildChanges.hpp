#pragma once
// What moved between the run an agent just made and the earlier one, as
// short lines it can quote and the problems that are new.

#include "answers/BuildResults.hpp"
#include "answers/ProjectInfo.hpp"
#include "flow/BuildComparison.hpp"
#include "flow/BuildRun.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct Changes {
  LastBuild comparedWith;
  std::optional<std::vector<std::string>> utilization;
  std::optional<std::vector<std::string>> fmax;
  std::optional<std::vector<std::string>> problems;
  std::optional<std::vector<Problem>> newProblems;
  std::optional<std::int64_t> resolvedProblems;
  std::optional<std::vector<std::string>> instances;
  std::optional<std::int64_t> moreInstances;
  std::optional<std::vector<std::string>> context;
  friend bool operator==(const Changes&, const Changes&) = default;
};

inline constexpr std::size_t newProblemLimit = 5;
inline constexpr std::size_t instanceLineLimit = 8;

/// Nothing when the comparison of the two runs is empty.
std::optional<Changes> buildChanges(const BuildRun& earlier, const BuildRun& later);
std::string resourceChangeLine(const BuildComparison::ResourceChange& change);
std::string clockChangeLine(const BuildComparison::ClockChange& change);
std::string instanceChangeLine(const BuildComparison::InstanceChange& change);
/// A changed seed, then a changed toolchain.
std::vector<std::string> contextLines(const BuildComparison& comparison);
/// Largest LUT change first, stable.
std::vector<BuildComparison::InstanceChange> sortedInstanceChanges(
    std::vector<BuildComparison::InstanceChange> changes);
/// "+5", "0", "-3".
std::string signedCount(std::int64_t count);

void readJson(JsonIn& in, Changes& value);
void writeJson(JsonOut& out, const Changes& value);

}  // namespace quarnel::AgentSummary
