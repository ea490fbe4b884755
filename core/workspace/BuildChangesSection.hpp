#pragma once
// What changed against the earlier build, as the report's "Changes" section
// and the one sentence the console gets after a build. Plain values: the
// report draws the rows, the model prints the sentence.

#include "flow/BuildComparison.hpp"
#include "workspace/BuildPresentation.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct BuildChangesSection {
  using Tone = BuildPresentation::Tone;

  /// One row of the grid: a changed clock, resource or instance.
  struct Row {
    std::string symbol;
    Tone tone = Tone::secondary;
    std::string symbolHelp;
    std::string name;
    std::string nameHelp;
    std::string values;  ///< "12.00 → 14.50 MHz", "4 → 6 / 1280", "LUTs +2, FFs 0"
    std::string change;  ///< "+20.8%", "+2", "new instance"
    Tone changeTone = Tone::secondary;
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// A new or resolved problem.
  struct ProblemLine {
    std::string symbol;
    Tone tone = Tone::secondary;
    std::string message;
    std::string help;
    bool resolved = false;
    friend bool operator==(const ProblemLine&, const ProblemLine&) = default;
  };

  /// "Compared with the build of <date>".
  static std::string comparedWith(const BuildComparison& comparison);
  /// Changed clocks, then changed resources, then instances.
  static std::vector<Row> rows(const BuildComparison& comparison);
  /// The new problems first, then the resolved ones.
  static std::vector<ProblemLine> problemLines(const BuildComparison& comparison);
  /// "seed 3 (was default)", "toolchain 2024-11-01 (was –)".
  static std::vector<std::string> settingsChanges(const BuildComparison& comparison);
  /// The whole comparison in one sentence.
  static std::string summary(const BuildComparison& comparison);

  /// The line shown in place of rows when there are none: no change, or
  /// nothing to compare because the later build stopped before its figures.
  static std::optional<std::string_view> emptyText(const BuildComparison& comparison);

  static constexpr std::string_view noChangeText = "No change in resources, timing or problems.";
  static constexpr std::string_view notComparedText =
      "Nothing to compare: this build stopped before it had resources or timing.";
};

}  // namespace quarnel
