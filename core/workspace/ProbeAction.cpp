/*
 * Builds the four functions a design viewer calls for a picked signal: two lookups that list paths
 * and two actions that hand one path to a model. Each locks the workspace's weak pointer before it
 * touches a model, so a late call yields an empty list or does nothing.
 */
#include "workspace/ProbeAction.hpp"

#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>

namespace quarnel {

ProbeAction ProbeAction::forWorkspace(WorkspaceContext& context, LogicAnalyzerModel& analyzer,
                                      VirtualInputsModel& virtualInputs) {
  // The models belong to the window the weak pointer holds.
  const auto weak = context.weakly(&context);
  ProbeAction action;
  action.candidates = [weak, &analyzer](const std::string& signal, const std::string& module) {
    std::vector<std::string> paths;
    const auto self = weak.lock();
    if (!self) return paths;
    paths = analyzer.analyzerSignalPaths(signal, module);
    const auto& project = self->project.get();
    const auto* settings = project && project->project.logicAnalyzer ? &*project->project.logicAnalyzer : nullptr;
    // Without analyzer settings in the project nothing counts as captured, so the whole list
    // stays.
    if (settings) std::erase_if(paths, [&](const std::string& path) { return settings->captures(path); });
    return paths;
  };
  action.probe = [weak, &analyzer](const std::string& path) {
    // The actions also refuse a closed workspace that something still keeps alive; the lookups
    // check the lock alone.
    if (const auto self = weak.lock(); self && !self->isClosed()) analyzer.probeInLogicAnalyzer(path);
  };
  action.driveCandidates = [weak, &analyzer, &virtualInputs](const std::string& signal, const std::string& module) {
    const auto self = weak.lock();
    return self ? virtualInputs.driveCandidates(analyzer.analyzerSignalPaths(signal, module))
                : std::vector<std::string>{};
  };
  action.drive = [weak, &virtualInputs](const std::string& path) {
    if (const auto self = weak.lock(); self && !self->isClosed()) virtualInputs.addVirtualInput(path);
  };
  return action;
}

}  // namespace quarnel
