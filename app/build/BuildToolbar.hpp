#pragma once
// The build controls of a project window's toolbar: the activity or the
// last outcome, Simulate, Build or the stop button of the running run, and
// the programming control; and the flash confirmation the window shows
// while the model holds a flash request. Everything is read from the model.

#include "workspace/WorkspaceContext.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QToolButton;

namespace quarnel {

class BuildModel;
class LivePinsModel;
class ProblemsModel;
class ProgrammingModel;
class ProjectBoardModel;
class SimulationModel;
class BoardStatusButton;

class BuildToolbar final : public QWidget {
  Q_OBJECT
 public:
  BuildToolbar(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProblemsModel& problems,
               ProgrammingModel& programming, SimulationModel& simulation, ProjectBoardModel& projectBoard,
               LivePinsModel& livePins, QWidget* parent = nullptr);

  QToolButton* buildButton() const { return build_; }
  QToolButton* simulateButton() const { return simulate_; }
  QToolButton* programButton() const { return program_; }
  QToolButton* statusButton() const { return status_; }
  QLabel* activityLabel() const { return activity_; }
  /// While an agent's build runs: who started it, and the button that
  /// makes it the window's so it outlives the agent.
  QLabel* agentBuildLabel() const { return agentNote_; }
  QToolButton* keepRunningButton() const { return keepRunning_; }
  /// How the project's board is reached, with its menu.
  BoardStatusButton* boardStatus() const { return boardStatus_; }
  /// The flash confirmation while one is shown.
  QMessageBox* flashConfirmation() const { return confirmation_; }

 private:
  void refresh();
  /// The room of the activity and outcome: the widest text either shows.
  int statusSlotWidth() const;
  void refreshActivity();
  void refreshStatus();
  void refreshAgentBuild();
  void refreshProgram();
  /// The refusal of `action` while the project is restricted, else `help`: a control it refuses says why.
  QString refusalOr(ProjectTrust::Action action, const QString& help) const;
  void showFlashConfirmation();

  std::shared_ptr<WorkspaceContext> model_;
  BuildModel& builds_;
  ProblemsModel& problems_;
  ProgrammingModel& programming_;
  SimulationModel& simulation_;
  ProjectBoardModel& projectBoard_;
  LivePinsModel& livePins_;
  std::vector<ObserverList::Subscription> subscriptions_;
  QProgressBar* spinner_;
  QLabel* activity_;
  QToolButton* status_;
  QLabel* agentNote_;
  QToolButton* keepRunning_;
  QLabel* statusCounts_;
  QToolButton* simulate_;
  QToolButton* build_;
  QToolButton* program_;
  BoardStatusButton* boardStatus_;
  QPointer<QMessageBox> confirmation_;
};

}  // namespace quarnel
