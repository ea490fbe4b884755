#pragma once
// The report's "Seed Sweep" section: the placements of the last sweep, the
// packed and the best one, and keeping the packed seed for later builds.

#include "flow/instrumented/DesignClockNames.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <memory>

class QLabel;

namespace quarnel {

class BuildModel;
class SeedSweepView final : public QWidget {
  Q_OBJECT
 public:
  /// `names` names the clocks as the design of the sweep's build does.
  SeedSweepView(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, const SeedSweep::Record& record,
                const DesignClockNames& names, QWidget* parent = nullptr);

 private:
  void addKeepLine(const SeedSweep::Record& record);

  std::shared_ptr<WorkspaceContext> model_;
  BuildModel& builds_;
  QLabel* saveError_ = nullptr;
};

}  // namespace quarnel
