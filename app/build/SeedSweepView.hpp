#pragma once
// The report's "Seed Sweep" section: the placements of the last sweep, the
// packed and the best one, and keeping the packed seed for later builds.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <memory>

class QLabel;

namespace quarnel {

class BuildModel;
class SeedSweepView final : public QWidget {
  Q_OBJECT
 public:
  SeedSweepView(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, const SeedSweep::Record& record,
                QWidget* parent = nullptr);

 private:
  void addKeepLine(const SeedSweep::Record& record);

  std::shared_ptr<WorkspaceContext> model_;
  BuildModel& builds_;
  QLabel* saveError_ = nullptr;
};

}  // namespace quarnel
