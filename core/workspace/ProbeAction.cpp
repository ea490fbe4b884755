#include "workspace/ProbeAction.hpp"

#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/VirtualInputsModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <algorithm>

namespace quarnel {

ProbeAction ProbeAction::forWorkspace(const std::shared_ptr<WorkspaceModel>& model) {
  const std::weak_ptr<WorkspaceModel> weak = model;
  ProbeAction action;
  action.candidates = [weak](const std::string& signal, const std::string& module) {
    std::vector<std::string> paths;
    const auto self = weak.lock();
    if (!self) return paths;
    paths = self->logicAnalyzer().analyzerSignalPaths(signal, module);
    const auto& project = self->project.get();
    const auto* settings = project && project->project.logicAnalyzer ? &*project->project.logicAnalyzer : nullptr;
    if (settings) std::erase_if(paths, [&](const std::string& path) { return settings->captures(path); });
    return paths;
  };
  action.probe = [weak](const std::string& path) {
    if (const auto self = weak.lock(); self && !self->isClosed()) self->logicAnalyzer().probeInLogicAnalyzer(path);
  };
  action.driveCandidates = [weak](const std::string& signal, const std::string& module) {
    const auto self = weak.lock();
    return self ? self->virtualInputs().driveCandidates(self->logicAnalyzer().analyzerSignalPaths(signal, module))
                : std::vector<std::string>{};
  };
  action.drive = [weak](const std::string& path) {
    if (const auto self = weak.lock(); self && !self->isClosed()) self->virtualInputs().addVirtualInput(path);
  };
  return action;
}

}  // namespace quarnel
