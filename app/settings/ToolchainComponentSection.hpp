#pragma once
// The openXC7 section of the Toolchains pane: the installed openXC7
// versions and their offer, the OSS CAD Suite its release needs, once
// openXC7 is installed the openXC7 add-on's rows, and the openXC7 tools,
// whose executables may also be chosen where no openXC7 is installed.

#include "support/Observers.hpp"
#include "tools/ToolchainModel.hpp"

#include <QGroupBox>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace quarnel {

class ComponentRows;
class ToolRow;

class ToolchainComponentSection final : public QGroupBox {
  Q_OBJECT
 public:
  explicit ToolchainComponentSection(ToolchainModel& model, QWidget* parent = nullptr);

  ComponentRows* rows() const { return rows_; }
  /// The add-on's rows, while openXC7 is installed and the add-on has
  /// something to show.
  ComponentRows* addonRows() const { return addonRows_; }
  QLabel* notInstalledText() const { return notInstalled_; }
  /// Where builds find openXC7 when its nextpnr-xilinx lies outside the store.
  QLabel* outsideText() const { return outside_; }
  QLabel* suiteRequirement() const { return requirement_; }
  const std::vector<ToolRow*>& toolRows() const { return toolRows_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showParts();

  ToolchainModel& model_;
  QLabel* notInstalled_;
  QLabel* outside_;
  ComponentRows* rows_;
  QLabel* requirement_;
  QWidget* addon_;
  ComponentRows* addonRows_;
  QVBoxLayout* tools_;
  std::vector<ToolRow*> toolRows_;
  Observers<ToolchainComponentModel::Field>::Token componentObservation_;
  Observers<ToolchainComponentModel::Field>::Token addonObservation_;
  Observers<ToolchainModel::Field>::Token modelObservation_;
};

}  // namespace quarnel
