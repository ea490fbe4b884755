/*
 * Declares the records that carry a comparison of two builds, and the functions that build and
 * transfer them. buildComparison turns the flow's BuildComparison into one BuildComparisonSummary,
 * whose lists hold the smaller records declared before it. Each record has a readJson and
 * writeJson pair and compares member by member, so a record can be checked against its read-back
 * copy with ==.
 */
#pragma once
// Two builds of the project side by side: every clock, the resources,
// problems and instances that changed, and a changed seed, toolchain or
// part.

#include "answers/InstanceResources.hpp"
#include "answers/ProjectInfo.hpp"
#include "flow/AgentSummary.hpp"
#include "flow/BuildComparison.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

// The optional counts keep a missing figure apart from a use of zero.
struct ResourceComparison {
  std::string name;
  std::optional<std::int64_t> before;
  std::optional<std::int64_t> after;
  std::int64_t available = 0;
  std::int64_t delta = 0;
  friend bool operator==(const ResourceComparison&, const ResourceComparison&) = default;
};

// The pass flags have three states. An optional holding false still counts as true in a plain
// condition, so compare the value, not the optional.
struct ClockComparison {
  std::string clock;
  std::optional<double> beforeMHz;
  std::optional<double> afterMHz;
  std::optional<double> targetMHz;
  std::optional<bool> passedBefore;
  std::optional<bool> passedAfter;
  std::optional<double> percent;
  friend bool operator==(const ClockComparison&, const ClockComparison&) = default;
};

struct InstanceComparison {
  std::string path;
  std::optional<InstanceResources> before;
  std::optional<InstanceResources> after;
  friend bool operator==(const InstanceComparison&, const InstanceComparison&) = default;
};

struct BuildComparisonSummary {
  LastBuild earlier;
  LastBuild later;
  // Starts true, so the code that fills the summary has to clear it when it finds a difference.
  bool unchanged = true;
  std::optional<bool> partChanged;  ///< only ever true
  // An absent list and an empty one are different values here: == tells them apart.
  std::optional<std::vector<ResourceComparison>> resources;
  std::optional<std::vector<ClockComparison>> clocks;
  std::optional<std::vector<Problem>> newProblems;
  std::optional<std::vector<Problem>> resolvedProblems;
  std::optional<std::vector<InstanceComparison>> instances;
  std::optional<std::int64_t> moreInstances;
  std::optional<std::string> seedBefore;
  std::optional<std::string> seedAfter;
  std::optional<std::string> toolchainBefore;
  std::optional<std::string> toolchainAfter;
  friend bool operator==(const BuildComparisonSummary&, const BuildComparisonSummary&) = default;
};

inline constexpr std::size_t comparisonProblemLimit = 20;
inline constexpr std::size_t comparisonInstanceLimit = 30;

BuildComparisonSummary buildComparison(const BuildComparison& comparison);

void readJson(JsonIn& in, ResourceComparison& value);
void writeJson(JsonOut& out, const ResourceComparison& value);
void readJson(JsonIn& in, ClockComparison& value);
void writeJson(JsonOut& out, const ClockComparison& value);
void readJson(JsonIn& in, InstanceComparison& value);
void writeJson(JsonOut& out, const InstanceComparison& value);
void readJson(JsonIn& in, BuildComparisonSummary& value);
void writeJson(JsonOut& out, const BuildComparisonSummary& value);

}  // namespace quarnel::AgentSummary
