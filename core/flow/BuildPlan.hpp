#pragma once

#include "support/RelativePath.hpp"
#include "flow/SeedSweep.hpp"
#include "devices/ConstraintFormat.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

/// What the Quartus project and its build script on the remote host are
/// generated from.
struct QuartusInputs {
  std::string family;  ///< the Quartus family name, such as "MAX 10"
  std::string part;
  std::string top;
  std::vector<std::string> sources;
  std::vector<std::string> includeDirectories;
  std::vector<std::string> constraints;
  bool timingAllowFail = false;
  /// The programming file: build/<top>.pof for MAX 10, else build/<top>.rpd.
  std::string flashImagePath() const;
  friend bool operator==(const QuartusInputs&, const QuartusInputs&) = default;
};

/// What the Vivado build script on the remote host is generated from.
struct VivadoInputs {
  std::string part;
  std::string top;
  std::vector<std::string> sources;
  std::vector<std::string> includeDirectories;
  std::vector<std::string> constraints;
  std::vector<std::string> synthesisOptions;
  bool timingAllowFail = false;
  friend bool operator==(const VivadoInputs&, const VivadoInputs&) = default;
};

/// One build of a project, made whole by the flow builder and then only
/// read: the tool runs by phase, the constraint merge, the files written
/// and produced, and what the user is told about ignored settings. Paths
/// are relative to the project folder with "/" between parts.
struct BuildPlan {
  enum class Phase { synthesis, placeAndRoute, pack };

  /// One child-process step; each argument is one argument, never quoted.
  struct Step {
    Phase phase = Phase::synthesis;
    std::string tool;
    std::vector<std::string> arguments;

    /// The place-and-route step as it runs for one seed of a sweep: its own
    /// seed argument and the kept files inside the seed's folder.
    Step forSeed(const BuildPlan& plan, const SeedSweep::Candidate& candidate) const;

    friend bool operator==(const Step&, const Step&) = default;
  };

  /// Several constraint files (or one rewritten) joined into the one the
  /// placer reads.
  struct ConstraintMerge {
    std::vector<std::string> inputs;
    std::string output;  ///< "build/constraints.<format>"
    ConstraintFormat format = ConstraintFormat::pcf;
    bool stripsTrailingComments = false;
    std::optional<double> frequencyMHz;
    /// Where one input's lines lie in the merged file, from 1.
    struct Section {
      std::int64_t first = 1;
      std::int64_t lines = 0;
      friend bool operator==(const Section&, const Section&) = default;
    };
    /// Each input's section, known once the merged file is written: the
    /// placer's messages name the merged file's lines.
    std::vector<Section> sections;
    /// The input and its line that a line of the merged file holds; none
    /// for the merge's own lines or before the file is written.
    std::optional<std::pair<std::string, std::int64_t>> origin(std::int64_t line) const;
    friend bool operator==(const ConstraintMerge&, const ConstraintMerge&) = default;
  };
  /// The merged constraint file and where each input lies in it.
  struct MergedConstraints {
    std::string text;
    std::vector<ConstraintMerge::Section> sections;
    friend bool operator==(const MergedConstraints&, const MergedConstraints&) = default;
  };

  /// Paths of the build's files.
  struct Artifacts {
    std::string folder;
    std::string netlist;
    std::string placed;
    std::string bitstream;
    std::string report;
    friend bool operator==(const Artifacts&, const Artifacts&) = default;
  };

  /// A project setting that the plan does not honour.
  struct Note {
    struct Abc9CannotBeDisabled {
      std::string family;
      std::string message() const;
      friend bool operator==(const Abc9CannotBeDisabled&, const Abc9CannotBeDisabled&) = default;
    };
    std::variant<Abc9CannotBeDisabled> value;
    std::string message() const;
    friend bool operator==(const Note&, const Note&) = default;
  };

  /// Capacity of one cell type; the largest value means unlimited.
  struct ResourceLimit {
    std::string name;
    std::int64_t limit = 0;
    friend bool operator==(const ResourceLimit&, const ResourceLimit&) = default;
  };

  /// The openXC7 FASM file and the family data its repair needs.
  struct FASMRepair {
    std::string fasm;
    std::string segbits;
    friend bool operator==(const FASMRepair&, const FASMRepair&) = default;
  };

  std::string family;
  std::string top;
  std::vector<Step> steps;
  std::optional<ConstraintMerge> constraintMerge;
  Artifacts artifacts;
  std::vector<Note> notes;
  std::optional<VivadoInputs> vivado;
  std::optional<QuartusInputs> quartus;
  std::optional<std::string> openXC7Part;  ///< AMD 7-series through openXC7
  /// The scope file that `scopeRun` writes; with the synthesized netlist
  /// it gives the usage of each instance.
  std::optional<std::string> usageScopes;
  /// The yosys run of its own, beside synthesis, that writes `usageScopes`:
  /// the synthesis script stays exactly the plain one.
  std::optional<Step> scopeRun;
  /// The yosys run, made only when a generated block left no cell, that
  /// writes the design before optimisation, which tells why.
  std::optional<Step> blockRun;
  std::optional<std::vector<ResourceLimit>> resourceLimits;
  /// Written, with their folders, before the first step.
  std::map<std::string, std::string> generatedFiles;
  std::optional<FASMRepair> fasmRepair;

  /// Whether the vendor flows on the remote host run this plan.
  bool usesVendorTools() const { return vivado.has_value() || quartus.has_value(); }

  /// The first step of a phase.
  std::optional<Step> step(Phase phase) const;

  /// The place-and-route outputs that each seed of a sweep keeps in its
  /// own folder.
  std::vector<std::string> sweepKeptFiles() const;

  /// The merged constraint file; `texts` are the inputs' texts in the
  /// order of `merge.inputs`.
  static MergedConstraints mergeConstraints(const ConstraintMerge& merge, const std::vector<std::string>& texts);
  /// The clock frequency statement that `rewriteClockFrequency` sets.
  struct ClockStatement {
    std::size_t text = 0;   ///< its text's place in the list
    std::int64_t line = 1;  ///< from 1
    std::string content;    ///< the whole line
    std::optional<double> frequencyMHz;  ///< what it gives, where its number reads as one
    friend bool operator==(const ClockStatement&, const ClockStatement&) = default;
  };
  /// The first clock frequency statement of the first text that has one.
  static std::optional<ClockStatement> clockStatement(const std::vector<std::string>& texts, ConstraintFormat format);
  /// The texts with the first clock frequency statement of the first text
  /// that has one set to `frequencyMHz`; the others stay as they are.
  static std::vector<std::string> rewriteClockFrequency(std::vector<std::string> texts, ConstraintFormat format,
                                                        double frequencyMHz);
  /// One text with its first clock frequency statement set to `frequencyMHz`.
  static std::string rewriteClockLine(std::string_view text, ConstraintFormat format, double frequencyMHz);

  friend bool operator==(const BuildPlan&, const BuildPlan&) = default;
};

constexpr auto jsonNames(BuildPlan::Phase) {
  using E = BuildPlan::Phase;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::synthesis, "synthesis"}, P{E::placeAndRoute, "placeAndRoute"}, P{E::pack, "pack"}};
}

inline constexpr std::array allBuildPhases{BuildPlan::Phase::synthesis, BuildPlan::Phase::placeAndRoute,
                                           BuildPlan::Phase::pack};

/// The report phase of the same name.
BuildReport::Phase reportPhase(BuildPlan::Phase phase);

/// The phase of its exact text value; other letter case gives none.
std::optional<BuildPlan::Phase> buildPhaseFromText(std::string_view text);

/// A line without the comment that follows a ";" outside quotes and braces.
std::string stripTrailingComment(std::string_view line);
/// Every line of a text without its trailing comment; line breaks stay.
std::string stripTrailingComments(std::string_view text);


}  // namespace quarnel
