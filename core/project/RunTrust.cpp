#include "project/RunTrust.hpp"

#include "project/ToolOptions.hpp"

namespace quarnel {

WriteWall::Trusted RunTrust::judge(Run run, const Project& project, const std::vector<ProjectTrust::Setting>& untrusted) {
  if (!untrusted.empty()) return WriteWall::Trusted::no;
  const auto& flow = project.flow;
  const bool widens = run == Run::build
                          ? !ToolOptions::allows(ToolOptions::Tool::yosys, flow.yosys.extraArgs) ||
                                !ToolOptions::allows(ToolOptions::Tool::nextpnr, flow.nextpnr.extraArgs)
                          : project.simulation && project.simulation->testbenchesWriteFolders;
  return widens ? WriteWall::Trusted::yes : WriteWall::Trusted::no;
}

}  // namespace quarnel
