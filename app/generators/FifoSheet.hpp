#pragma once
// The FIFO sheet: name, width, depth, one or two clocks and the almost
// thresholds, with the request's problems and yosys's block-RAM estimate
// checked again after each pause in typing (older answers dropped).

#include "generators/GeneratorSheet.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <cstdint>
#include <memory>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace quarnel {

class FifoSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  FifoSheet(std::shared_ptr<WorkspaceModel> model, FifoRequest request, QWidget* parent);

  FifoRequest request() const;
  QLineEdit* nameField() const { return name_; }
  QSpinBox* widthField() const { return width_; }
  QSpinBox* depthField() const { return depth_; }
  QLabel* checkLabel() const { return check_; }
  /// The words shown for a check.
  static QString checkText(const WorkspaceModel::FifoCheck& check);

 private:
  void sizeChanged();
  void runCheck();
  void create();
  void remove();

  std::shared_ptr<WorkspaceModel> model_;
  FifoRequest base_;
  std::string proposedName_;
  QLineEdit* name_;
  QSpinBox* width_;
  QSpinBox* depth_;
  QCheckBox* separate_;
  QSpinBox* almostFull_;
  QSpinBox* almostEmpty_;
  QLabel* check_;
  QTimer* pause_;
  std::uint64_t generation_ = 0;
};

}  // namespace quarnel
