#pragma once
// The add-clock sheet: the clock's name, its input and output frequencies,
// the plan the family's PLL reaches (worked out again after each pause in
// typing, older answers dropped), and whether the instance goes into the
// top module. Create writes the block (and inserts it), Remove deletes it.

#include "generators/GeneratorSheet.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QTimer;

namespace quarnel {

class ClockSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  ClockSheet(std::shared_ptr<WorkspaceModel> model, ClockRequest request, QWidget* parent);

  ClockRequest request() const;
  QLineEdit* nameField() const { return name_; }
  QDoubleSpinBox* outputField() const { return output_; }
  QLabel* planLabel() const { return plan_; }
  QCheckBox* insertBox() const { return insert_; }
  /// Whether the latest plan has arrived and can be written.
  bool hasPlan() const { return latest_.has_value() && latest_->has_value(); }

 private:
  void calculate();
  void showPlan();
  void create();
  void remove();

  std::shared_ptr<WorkspaceModel> model_;
  ClockRequest base_;
  QLineEdit* name_;
  QDoubleSpinBox* input_;
  QLineEdit* port_;
  QDoubleSpinBox* output_;
  QCheckBox* insert_;
  QLabel* plan_;
  QTimer* pause_;
  std::uint64_t generation_ = 0;
  std::optional<WorkspaceModel::ClockPlan> latest_;
};

}  // namespace quarnel
