#pragma once
// What moved between two build runs: resources, clocks, problems, the
// cell counts of instances and the placer seed.

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildRun.hpp"
#include "flow/InstanceUsage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct BuildComparison {
  struct ResourceChange {
    std::string name;
    std::optional<std::int64_t> before;
    std::optional<std::int64_t> after;
    std::int64_t available = 0;
    friend bool operator==(const ResourceChange&, const ResourceChange&) = default;
  };
  struct ClockChange {
    std::string name;
    std::string displayName;
    std::optional<double> beforeMHz;
    std::optional<double> afterMHz;
    std::optional<double> targetMHz;
    std::optional<bool> passedBefore;
    std::optional<bool> passedAfter;
    friend bool operator==(const ClockChange&, const ClockChange&) = default;
  };
  /// An instance's counts with its children, where they differ.
  struct InstanceChange {
    std::string path;  ///< "" is the top
    std::optional<InstanceUsage::Counts> before;
    std::optional<InstanceUsage::Counts> after;
    friend bool operator==(const InstanceChange&, const InstanceChange&) = default;
  };

  BuildRun earlier;
  BuildRun later;
  std::vector<ResourceChange> resources;  ///< the later run's order, then names only the earlier has
  std::vector<ClockChange> clocks;        ///< likewise
  std::vector<BuildDiagnostic> newProblems;
  std::vector<BuildDiagnostic> resolvedProblems;
  std::vector<InstanceChange> instances;
  std::optional<std::int64_t> seedBefore;
  std::optional<std::int64_t> seedAfter;

  static BuildComparison make(BuildRun earlier, BuildRun later);
  std::vector<ResourceChange> changedResources() const;
  /// Clocks that appeared, went, moved by 0.01 MHz or more, or changed verdict.
  std::vector<ClockChange> changedClocks() const;
  /// Nothing changed but perhaps the seed, the toolchain or the target.
  bool isEmpty() const;
  /// The whole number after "--seed" on a placer command line.
  static std::optional<std::int64_t> seedOfRun(const BuildRun& run);

  friend bool operator==(const BuildComparison&, const BuildComparison&) = default;
};

}  // namespace quarnel
