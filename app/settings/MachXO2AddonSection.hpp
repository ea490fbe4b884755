#pragma once
// The MachXO2 add-on section of the Toolchains pane: the nextpnr-machxo2
// with more MachXO2 chips that takes the place of the suite's, its rows,
// and its tool row once it is installed.

#include "support/Observers.hpp"
#include "tools/ToolchainModel.hpp"

#include <QGroupBox>

class QLabel;
class QVBoxLayout;

namespace quarnel {

class ComponentRows;
class ToolRow;

class MachXO2AddonSection final : public QGroupBox {
  Q_OBJECT
 public:
  explicit MachXO2AddonSection(ToolchainModel& model, QWidget* parent = nullptr);

  ComponentRows* rows() const { return rows_; }
  QLabel* notInstalledText() const { return notInstalled_; }
  ToolRow* toolRow() const { return toolRow_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showParts();

  ToolchainModel& model_;
  QLabel* notInstalled_;
  ComponentRows* rows_;
  QVBoxLayout* tool_;
  ToolRow* toolRow_ = nullptr;
  Observers<ToolchainComponentModel::Field>::Token observation_;
};

}  // namespace quarnel
