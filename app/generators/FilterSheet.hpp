#pragma once
// The filter sheet: the response, kind and design with their frequencies
// and sizes, the response plot of the designed and rounded filter, the
// −3 dB points and the cost by yosys, designed again after each pause in
// typing (older answers dropped).

#include "generators/FilterResponsePlot.hpp"
#include "generators/GeneratorSheet.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <cstdint>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace quarnel {

class FilterSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  FilterSheet(std::shared_ptr<WorkspaceModel> model, FilterRequest request, QWidget* parent);

  FilterRequest request() const;
  QLineEdit* nameField() const { return name_; }
  QDoubleSpinBox* frequencyField() const { return frequency_; }
  QComboBox* responseField() const { return response_; }
  FilterResponsePlot* plot() const { return plot_; }
  QLabel* resultLabel() const { return result_; }
  /// The plot's curves of a check.
  static std::vector<FilterResponsePlot::Curve> curvesOf(const WorkspaceModel::FilterCheck& check);

 private:
  void edited();
  void runCheck();
  void showCheck(const WorkspaceModel::FilterCheck& check);
  void create();
  void remove();

  std::shared_ptr<WorkspaceModel> model_;
  FilterRequest base_;
  std::string proposedName_;
  QLineEdit* name_;
  QComboBox* response_;
  QComboBox* kind_;
  QDoubleSpinBox* sampleRate_;
  QDoubleSpinBox* frequency_;
  QDoubleSpinBox* upper_;
  QSpinBox* order_;
  FilterResponsePlot* plot_;
  QLabel* result_;
  QTimer* pause_;
  std::uint64_t generation_ = 0;
};

}  // namespace quarnel
