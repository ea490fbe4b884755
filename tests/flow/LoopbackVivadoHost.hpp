#pragma once
// The loopback ssh host with the Vivado stand-ins under host/Vivado, and a
// small Vivado project: what the remote builds of the controller, the
// window and the agent are tested on.

#include "flow/VivadoStubs.hpp"
#include "project/ProjectFile.hpp"
#include "tools/LoopbackSshHost.hpp"
#include "tools/RemoteHost.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::test {

class LoopbackVivadoHost {
 public:
  /// Why the host couldn't start, or nothing when it runs.
  std::optional<std::string> start() {
    if (auto why = ssh_.start()) return why;
    auto stubs = ssh_.folder.write("host/Vivado/stubs.tcl", vivadoStubs);
    auto vivado = ssh_.folder.write("host/Vivado/bin/vivado", "#!/bin/sh\nexec tclsh " + stubs.string() + "\n");
    std::filesystem::permissions(vivado, std::filesystem::perms::owner_all);
    ssh = ssh_.sshWrapper("ssh");
    return std::nullopt;
  }

  /// The settings of this host as Settings ▸ Toolchains would hold them.
  RemoteHost host() const {
    return RemoteHost{"127.0.0.1", (ssh_.folder.path() / "host/Vivado").string(), "/opt/quartus",
                      (ssh_.folder.path() / "work").string()};
  }

  /// The ssh that reaches the host.
  std::filesystem::path ssh;

 private:
  LoopbackSshHost ssh_;
};

/// A one-module Artix-7 project in `temp`, or in a folder `below` it, saved
/// as blinky.quarnel.
inline std::expected<ProjectFile, ProjectFile::Failure> writeVivadoProject(const TempFolder& temp,
                                                                          const std::string& below = "") {
  const std::string prefix = below.empty() ? "" : below + "/";
  temp.write(prefix + "src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
  temp.write(prefix + "constraints/board.xdc", "set_property PACKAGE_PIN W5 [get_ports clk]\n");
  auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "CPG236", "1"}, ConstraintFormat::xdc, "blinky",
                                     std::nullopt);
  // The stub's timing never meets its odd clock.
  project.flow.nextpnr.timingAllowFail = true;
  // The part builds with openXC7 on this computer unless the project asks for Vivado.
  project.flow.buildWith = BuildFlow::vivado;
  return ProjectFile::save(project, temp.path() / prefix / "blinky.quarnel");
}

}  // namespace quarnel::test
