#pragma once
// The report of the last simulation: testbench and date, the verdict with
// the simulated time and the run's duration, the failed checks and warnings
// (each opens its source line), the tail of the output, and the actions.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <memory>

class QPushButton;

namespace quarnel {

class ProblemsModel;
class SimulationModel;
class SimulationReportView final : public QWidget {
  Q_OBJECT
 public:
  SimulationReportView(std::shared_ptr<WorkspaceContext> model, ProblemsModel& problems, SimulationModel& simulation,
                       SimulationRun run, QWidget* parent = nullptr);
  QPushButton* simulateAgainButton() const { return again_; }

 private:
  void addHeader();
  void addMessages(const QString& title, const std::string& name, bool failures);
  void addOutput();
  void addActions();
  /// Follows the model's waveform and whether it can simulate now.
  void refreshActions();

  std::shared_ptr<WorkspaceContext> model_;
  ProblemsModel& problems_;
  SimulationModel& simulation_;
  const SimulationRun run_;
  QPushButton* waveform_ = nullptr;
  QPushButton* again_ = nullptr;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
