#pragma once
// The generated Quartus project of a remote build: project and settings
// files, timing constraints, the timing and report script, and the host
// script with the command that starts it.

#include "flow/BuildPlan.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct QuartusScript {
  struct Clock {
    std::string port;
    double frequencyMHz = 0;
    friend bool operator==(const Clock&, const Clock&) = default;
  };

  /// (path relative to the project folder, contents)
  using GeneratedFile = std::pair<std::string, std::string>;

  /// The clocks named in the constraint texts, the first frequency of a
  /// port winning.
  static std::vector<Clock> clocks(const std::vector<std::string>& constraintTexts);
  /// The five files, in the order project, settings, timing constraints,
  /// timing script, host script.
  static std::vector<GeneratedFile> projectFiles(const QuartusInputs& target, const std::vector<Clock>& clocks, BuildPlan::Phase through);
  static std::string settingsFile(const QuartusInputs& target);
  static std::string timingConstraints(const std::vector<Clock>& clocks);
  static std::string timingScript(const QuartusInputs& target);
  static std::string remoteScript(const QuartusInputs& target, BuildPlan::Phase through);
  /// The command ssh runs on the host.
  static std::string remoteCommand(std::string_view binFolder, std::string_view remoteFolder);
  /// A word of a Quartus settings file: as it is when nothing in it needs
  /// quoting, else a double-quoted Tcl string.
  static std::string quoted(std::string_view text);
  /// Extra settings lines of a family, none for families not listed.
  static const std::vector<std::string>& familyAssignments(std::string_view family);
};

}  // namespace quarnel
