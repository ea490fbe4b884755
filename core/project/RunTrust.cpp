#include "project/RunTrust.hpp"

#include "project/ToolOptions.hpp"

namespace quarnel {

bool RunTrust::widens(Run run, const Project& project) {
  const auto& flow = project.flow;
  const auto runsScript = [](ToolOptions::Tool tool, const std::vector<std::string>& arguments) {
    return ToolOptions::read(tool, "", arguments).runsScript;
  };
  // An option that runs no script (a placer's, one the tool doesn't know) asks for trust, as it may name a
  // file, but gives a build nothing to write beyond its outputs.
  return run == Run::build ? runsScript(ToolOptions::Tool::yosys, flow.yosys.extraArgs) ||
                                 runsScript(ToolOptions::Tool::nextpnr, flow.nextpnr.extraArgs)
                           : project.simulation && project.simulation->testbenchesWriteFolders;
}

WriteWall::Trusted RunTrust::judge(Run run, const Project& project, const std::vector<ProjectTrust::Setting>& untrusted) {
  return untrusted.empty() && widens(run, project) ? WriteWall::Trusted::yes : WriteWall::Trusted::no;
}

bool RunTrust::waits(Run run, const Project& project, const std::vector<ProjectTrust::Setting>& untrusted) {
  return !untrusted.empty() && widens(run, project);
}

}  // namespace quarnel
