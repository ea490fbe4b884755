#pragma once
// The batch Tcl script that builds a Vivado target on the build host, and
// the shell command that starts it there.

#include "build/BuildPlan.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct VivadoScript {
  /// What the script reads besides the part and the top; paths relative to
  /// the project folder (Vivado runs there) or absolute.
  struct Sources {
    std::vector<std::string> sources;
    std::vector<std::string> includeDirectories;
    std::vector<std::string> constraints;  ///< XDC files
    std::vector<std::string> synthesisOptions;  ///< words appended to synth_design
    bool timingAllowFail = false;
    friend bool operator==(const Sources&, const Sources&) = default;
  };

  static constexpr std::string_view scriptPath = "build/vivado/build.tcl";

  /// The script text, running the phases up to and including `through`.
  static std::string buildTcl(const VivadoInputs& target, const Sources& sources, BuildPlan::Phase through);
  /// The command ssh runs on the host.
  static std::string remoteCommand(std::string_view vivadoExecutable, std::string_view remoteFolder);
};

}  // namespace quarnel
