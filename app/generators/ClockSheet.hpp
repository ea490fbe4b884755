#pragma once
// The clock sheet: the input (the board's clock, another block's output
// where that block's PLL takes the board clock on its own pad, or a port
// and its frequency), the outputs with their phases as far as the family's PLL
// allows, what the planned PLL reaches (worked out again 0.35 s after each
// change, older answers dropped), the module name and whether its instance
// goes into the top module. Create writes the block and inserts the
// instance; Remove deletes a saved block.

#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QColor>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quarnel {

class ClocksModel;
class ProjectBoardModel;
class NumberField;

class ClockSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  ClockSheet(std::shared_ptr<WorkspaceContext> model, ClocksModel& clocks, ProjectBoardModel& projectBoard,
             ClockRequest request, QWidget* parent);

  const ClockRequest& request() const { return request_; }
  QLineEdit* nameField() const { return name_; }
  /// The frequency field of output i (none past the last output).
  NumberField* outputField(std::size_t i) const { return i < outputRows_.size() ? outputRows_[i].frequency : nullptr; }
  QComboBox* phaseBox(std::size_t i) const { return i < outputRows_.size() ? outputRows_[i].phase : nullptr; }
  QPushButton* removeOutputButton(std::size_t i) const { return i < outputRows_.size() ? outputRows_[i].remove : nullptr; }
  QPushButton* addOutputButton() const { return addOutput_; }
  QComboBox* boardClockBox() const { return boardClock_; }
  /// Says when another block's PLL takes an input on its own pad.
  QLabel* inputNoteLabel() const { return inputNote_; }
  QComboBox* performanceBox() const { return performance_; }
  QWidget* resultArea() const { return result_; }
  QLabel* familyNoteLabel() const { return familyNote_; }
  QCheckBox* insertBox() const { return insert_; }
  bool isCalculating() const { return calculating_; }
  /// Whether the latest plan has arrived and succeeded.
  bool hasPlan() const { return plan_.has_value() && plan_->has_value(); }
  const std::optional<ClocksModel::ClockPlan>& plan() const { return plan_; }

  // The sheet's words, apart so that they can be checked on their own.
  struct Deviation {
    QString text;
    enum class Look { exact, close, far } look = Look::exact;
    friend bool operator==(const Deviation&, const Deviation&) = default;
  };
  /// How far an output lands from its request: "exact", "+0.004 %", ….
  static Deviation errorText(double requestedMHz, double achievedMHz);
  static QString noteText(const PLLPlanner::Note& note);
  static QString familyNote(std::string_view family);
  /// 48 MHz (USB), 25.175 MHz (VGA 640×480), … in the menu's order.
  static const std::vector<std::pair<QString, double>>& commonFrequencies();
  static std::vector<double> phaseChoices(std::string_view family);
  /// Whether a module name is a Verilog identifier (not trimmed).
  static bool isIdentifier(const std::string& name);

  /// What Remove asks, here and in Project Settings ▸ Blocks.
  static GeneratorFields::Removal removal();

 private:
  struct OutputRow {
    NumberField* frequency = nullptr;
    QComboBox* phase = nullptr;
    QPushButton* remove = nullptr;
  };

  std::string family() const;
  void buildInput(QVBoxLayout* form);
  void buildOutputs();
  void changed();
  /// What a field that holds no number lacks, as the result says it.
  std::optional<QString> missingNumber() const;
  void setOutputFrequency(std::size_t i, double mhz);
  void addOutputRow();
  void removeOutputRow(std::size_t i);
  void selectBoardClock(const QString& name);
  void showPortNote();
  /// The board clocks' notes, and why the chosen input can't feed the clock.
  void showBoardNotes();
  void calculate();
  void showResult();
  void showOverBounds(QVBoxLayout* column, const PLLPlanner::Result& plan);
  void updateInsert();
  void updateCreate();
  void create();
  void remove();

  std::shared_ptr<WorkspaceContext> model_;
  ClocksModel& clocks_;
  ProjectBoardModel& projectBoard_;
  ClockRequest request_;
  QLineEdit* name_;
  QComboBox* boardClock_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* inputNote_ = nullptr;
  QStringList boardNotes_;  ///< the board's clocks that another PLL takes
  NumberField* input_ = nullptr;
  QFormLayout* outputs_;
  std::vector<OutputRow> outputRows_;
  QPushButton* addOutput_;
  QComboBox* performance_ = nullptr;
  QLabel* familyNote_;
  QWidget* result_;
  QCheckBox* insert_;
  QLabel* writes_;
  QTimer* pause_;
  std::uint64_t generation_ = 0;
  bool calculating_ = false;
  std::optional<ClocksModel::ClockPlan> plan_;
};

}  // namespace quarnel
