#pragma once
// The batch Tcl script that builds a Vivado target on the build host, and
// the shell command that starts it there.

#include "flow/BuildPlan.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct VivadoScript {
  static constexpr std::string_view scriptPath = "build/vivado/build.tcl";

  /// The script text, reading the target's sources, include folders and
  /// constraints (relative to the project folder, where Vivado runs) and
  /// running the phases up to and including `through`.
  static std::string buildTcl(const VivadoInputs& target, BuildPlan::Phase through);
  /// The command ssh runs on the host.
  static std::string remoteCommand(std::string_view vivadoExecutable, std::string_view remoteFolder);
};

}  // namespace quarnel
