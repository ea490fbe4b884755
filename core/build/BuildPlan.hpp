#pragma once

#include "build/SeedSweep.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// The Quartus flow's inputs, as far as the build's results need them.
struct QuartusInputs {
  std::string family;  ///< the Quartus family name, such as "MAX 10"
  std::string part;
  std::string top;
  /// The programming file: build/<top>.pof for MAX 10, else build/<top>.rpd.
  std::string flashImagePath() const;
  friend bool operator==(const QuartusInputs&, const QuartusInputs&) = default;
};

/// The Vivado flow's inputs, as far as the build's results need them.
struct VivadoInputs {
  std::string part;
  std::string top;
  friend bool operator==(const VivadoInputs&, const VivadoInputs&) = default;
};

/// The steps and files of one build.
struct BuildPlan {
  enum class Phase { synthesis, placeAndRoute, pack };

  /// One child-process step.
  struct Step {
    Phase phase = Phase::synthesis;
    std::string tool;
    std::vector<std::string> arguments;

    /// The place-and-route step as it runs for one seed of a sweep: its own
    /// seed argument and the kept files inside the seed's folder.
    Step forSeed(const BuildPlan& plan, const SeedSweep::Candidate& candidate) const;

    friend bool operator==(const Step&, const Step&) = default;
  };

  /// Several constraint files merged into the one the placer reads.
  struct ConstraintMerge {
    std::vector<std::string> inputs;
    std::string output;
    bool stripsTrailingComments = false;
    std::optional<double> frequencyMHz;
    friend bool operator==(const ConstraintMerge&, const ConstraintMerge&) = default;
  };

  /// Paths of the build's files, relative to the project folder.
  struct Artifacts {
    std::string folder;
    std::string netlist;
    std::string placed;
    std::string bitstream;
    std::string report;
    friend bool operator==(const Artifacts&, const Artifacts&) = default;
  };

  struct ResourceLimit {
    std::string name;
    std::int64_t limit = 0;
    friend bool operator==(const ResourceLimit&, const ResourceLimit&) = default;
  };

  std::vector<Step> steps;
  std::optional<ConstraintMerge> constraintMerge;
  Artifacts artifacts;
  std::optional<VivadoInputs> vivadoInputs;
  std::optional<QuartusInputs> quartusInputs;
  std::optional<std::vector<ResourceLimit>> resourceLimits;
  std::optional<std::string> openXC7Part;  ///< AMD 7-series through openXC7

  /// Whether the vendor flows on the remote host run this plan.
  bool usesVendorTools() const { return vivadoInputs.has_value() || quartusInputs.has_value(); }

  /// The place-and-route outputs that each seed of a sweep keeps in its
  /// own folder.
  std::vector<std::string> sweepKeptFiles() const;

  friend bool operator==(const BuildPlan&, const BuildPlan&) = default;
};

constexpr auto jsonNames(BuildPlan::Phase) {
  using E = BuildPlan::Phase;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::synthesis, "synthesis"}, P{E::placeAndRoute, "placeAndRoute"}, P{E::pack, "pack"}};
}

}  // namespace quarnel
