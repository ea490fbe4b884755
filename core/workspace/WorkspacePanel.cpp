// What the build panel asks of the model: the problems' fixes, some of
// which reach other capabilities (settings, programming).
#include "workspace/WorkspaceModel.hpp"

#include "agent/AgentPrompts.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/Utf8.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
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
      auto& programming = model.programming();
      programming.requestProgram(programming.lastProgramTarget.value_or(programming.defaultProgrammingTarget()));
      return true;
    }
    bool operator()(const ProblemFix::Instrument& instrument) const {
      model.showPanel(instrument.kind == ProblemFix::Instrument::Kind::logicAnalyzer ? Panel::logicAnalyzer
                                                                                     : Panel::virtualInputs);
      return true;
    }
  };
  return std::visit(Visitor{*this}, fix.value);
}

}  // namespace quarnel
