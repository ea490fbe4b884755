// What the build panel and the programming controls ask of the model: the
// problems' fixes and the one programming request with its flash
// confirmation.
#include "workspace/WorkspaceModel.hpp"

#include "workspace/ProblemsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

namespace quarnel {

bool WorkspaceModel::performFix(const ProblemFix& fix) {
  struct Visitor {
    WorkspaceModel& model;
    bool operator()(const ProblemFix::Open& open) const {
      model.problems().openProblemFile(open.path, open.line);
      return true;
    }
    bool operator()(const ProblemFix::Settings& settings) const {
      model.projectSettingsTab.set(settings.tab);
      model.isProjectSettingsPresented.set(true);
      return true;
    }
    bool operator()(const ProblemFix::Toolchains&) const { return false; }
    bool operator()(const ProblemFix::Report&) const { return model.problems().showTab(BottomTab::report); }
    bool operator()(const ProblemFix::Console&) const { return model.problems().showTab(BottomTab::console); }
    bool operator()(const ProblemFix::ProgramAgain&) const {
      // The failed run's own target: an SRAM run that failed never turns
      // into a flash write.
      model.requestProgram(model.lastProgramTarget.value_or(model.defaultProgrammingTarget()));
      return true;
    }
  };
  return std::visit(Visitor{*this}, fix.value);
}

std::optional<std::string> WorkspaceModel::programBlockReason(ProgrammingTarget target) const {
  if (!projectBoard().effectiveProgrammerSettings()) return std::string(noProgrammerText);
  return programmerRefusal(target);
}

bool WorkspaceModel::canStartProgram() const { return canProgram() && !flashRequest.get(); }

void WorkspaceModel::requestProgram(ProgrammingTarget target, bool buildFirst) {
  if (programBlockReason(target)) return;
  if (buildFirst ? !canBuildAndProgram() : !canStartProgram()) return;
  lastProgramTarget = target;
  programOrBuildAndProgram(target, buildFirst);
}

void WorkspaceModel::requestFlashData() {
  if (!canStartProgram()) return;
  lastProgramTarget = ProgrammingTarget::flash;
  writeFlashData();
}

}  // namespace quarnel
