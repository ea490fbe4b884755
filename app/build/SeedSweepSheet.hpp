#pragma once
// The sheet that starts a seed sweep: how many placements to try (4, 8, 12
// or 16, 8 each time it opens), how many run at once here, and Start Sweep,
// which closes the sheet and starts the sweep as a build of the window.

#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace quarnel {

class BuildModel;
class ProjectBoardModel;
class SeedSweepSheet final : public QDialog {
  Q_OBJECT
 public:
  SeedSweepSheet(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProjectBoardModel& projectBoard,
                 QWidget* parent);

  std::int64_t count() const { return count_; }
  void setCount(std::int64_t count);
  QLabel* parallelLabel() const { return parallel_; }
  QPushButton* startButton() const { return start_; }
  QAbstractButton* countButton(std::int64_t count) const;
  /// A sweep runs without a vendor tool, when a build could start now.
  static bool canStart(const BuildModel& builds, const ProjectBoardModel& projectBoard);

 private:
  void showParallel();
  void start();

  std::shared_ptr<WorkspaceContext> model_;
  BuildModel& builds_;
  ProjectBoardModel& projectBoard_;
  std::int64_t count_;
  QLabel* parallel_;
  QPushButton* start_;
  std::vector<QAbstractButton*> counts_;
};

}  // namespace quarnel
