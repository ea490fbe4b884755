#pragma once
// The panel under the editor: a header with the Console / Problems / Report
// segments and the console's tools, the next-steps bar after a successful
// programming run, and the chosen tab's content. The console view is given
// by the window.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace quarnel {

class BuildModel;
class BuildReportView;
class ProblemsModel;
class ProblemsView;
class SimulationModel;

class BuildPanel final : public QWidget {
  Q_OBJECT
 public:
  BuildPanel(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProblemsModel& problems,
             SimulationModel& simulation, QWidget* console, std::function<void(const QString& tab)> openSettings,
             QWidget* parent = nullptr);

  QTabBar* tabs() const { return tabs_; }
  ProblemsView* problems() const { return problems_; }
  BuildReportView* report() const { return report_; }
  QToolButton* copyButton() const { return copy_; }
  QToolButton* clearButton() const { return clear_; }
  QLabel* emptyConsoleNotice() const { return empty_; }

 private:
  void refresh();
  void refreshConsoleTools();

  std::shared_ptr<WorkspaceContext> model_;
  ProblemsModel& problemsModel_;
  SimulationModel& simulation_;
  std::vector<ObserverList::Subscription> subscriptions_;
  QTabBar* tabs_;
  QToolButton* waveform_;
  QToolButton* copy_;
  QToolButton* clear_;
  QWidget* nextSteps_;
  QToolButton* openSimulation_;
  QStackedWidget* stack_;
  QWidget* console_;
  QLabel* empty_;
  ProblemsView* problems_;
  BuildReportView* report_;
  std::uint64_t consoleGeneration_ = ~std::uint64_t(0);
};

}  // namespace quarnel
