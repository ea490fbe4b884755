#pragma once
// The report's "Seed Sweep" section: the placements of the last sweep, the
// packed and the best one, and keeping the packed seed for later builds.

#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

#include <memory>

class QLabel;

namespace quarnel {

class SeedSweepView final : public QWidget {
  Q_OBJECT
 public:
  SeedSweepView(std::shared_ptr<WorkspaceModel> model, const SeedSweep::Record& record, QWidget* parent = nullptr);

 private:
  void addKeepLine(const SeedSweep::Record& record);

  std::shared_ptr<WorkspaceModel> model_;
  QLabel* saveError_ = nullptr;
};

}  // namespace quarnel
