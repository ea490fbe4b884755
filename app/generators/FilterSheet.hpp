#pragma once
// The filter sheet: the design form (kind, response and design with their
// frequencies and sizes, kept consistent as they change, and the hardware
// it runs on), the response of the designed and the rounded filter, what
// the check made of it (clocks a sample, settling, yosys's cost and whether
// the part has room), the module name and the instance text. The check
// runs 0.35 s after each change, older answers dropped. Create writes the
// block and leaves the instance to copy; Remove deletes a saved block.

#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "generators/LatestCheck.hpp"
#include "generators/ResponsePlot.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimer;

namespace quarnel {

class FiltersModel;
class GeneratedBlocksModel;
class ProjectBoardModel;
class NumberField;

class FilterSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  FilterSheet(std::shared_ptr<WorkspaceContext> model, FiltersModel& filters, GeneratedBlocksModel& generatedBlocks,
              ProjectBoardModel& projectBoard, FilterRequest request, QWidget* parent);

  const FilterRequest& request() const { return request_; }
  QLineEdit* nameField() const { return name_; }
  QButtonGroup* kindButtons() const { return kind_; }
  QComboBox* responseBox() const { return response_; }
  QComboBox* designBox() const { return design_; }
  QComboBox* coefficientBox() const { return coefficients_; }
  /// The number field of a design row by its label ("Sample Rate", "Taps",
  /// "Clock", …); none when the row isn't shown.
  NumberField* field(const QString& label) const;
  /// The labels of the design rows shown, in order.
  QStringList designRows() const;
  /// None when the charts library can't be had; the section says why.
  ResponsePlot* plot() const { return plot_; }
  QWidget* responseArea() const { return response_area_; }
  QWidget* resultArea() const { return result_; }
  QPlainTextEdit* instanceView() const { return instance_; }
  bool isChecking() const { return checks_.isChecking(); }
  const std::optional<FiltersModel::FilterCheck>& check() const { return checks_.check(); }
  QString instanceText() const;

  // The form's consistency rules: what choosing a kind or a response
  // changes besides.
  static void writeKind(FilterRequest& request, FilterRequest::Kind kind);
  static void writeResponse(FilterRequest& request, FilterRequest::Response response);
  /// The label of the frequency row for a response.
  static QString frequencyLabel(FilterRequest::Response response);

  // The response section, from a check.
  static double levelFloor(FilterRequest::Response response, const FiltersModel::FilterCheck& check);
  static double levelCeiling(const FiltersModel::FilterCheck& check);
  static ResponsePlot::Span responseSpan(FilterRequest::Response response, const FiltersModel::FilterCheck& check);
  static std::vector<ResponsePlot::Point> responsePoints(const FiltersModel::FilterCheck& check, double floor);
  static QStringList responseSummary(const FiltersModel::FilterCheck& check);

  /// A line of the result section: a titled value, a problem or a note.
  struct Line {
    enum class Look { value, problem, note } look = Look::note;
    QString title;  ///< for a value
    QString text;
    friend bool operator==(const Line&, const Line&) = default;
  };
  static std::vector<Line> resultLines(const FiltersModel::FilterCheck& check, const std::optional<std::string>& vendor);
  /// Whether the measured filter fits the part, by yosys's estimate: a
  /// warning, never a refusal. One not measured (no yosys) fits.
  static bool fitsPart(const FiltersModel::FilterCheck& check);

  /// What Remove asks, here and in Project Settings ▸ Blocks.
  static GeneratorFields::Removal removal();

 private:
  void buildDesignRows();
  NumberField* addNumber(QFormLayout* rows, const QString& label, double value, int decimals, const QString& unit,
                         std::function<void(double)> write);
  void refreshDefaultName();
  void changed();
  void runCheck();
  void showCheck();
  void create();
  void remove();

  std::shared_ptr<WorkspaceContext> model_;
  FiltersModel& filters_;
  GeneratedBlocksModel& generatedBlocks_;
  ProjectBoardModel& projectBoard_;
  FilterRequest request_;
  bool nameEdited_;
  LatestCheck<FilterRequest, FiltersModel::FilterCheck> checks_;
  /// What the response and result sections show now.
  struct Shown {
    std::uint64_t check = ~std::uint64_t(0);
    bool checking = false;
    double floor = 0;
  } shown_;
  std::optional<FilterRequest::Kind> listedKind_;
  QLineEdit* name_;
  QButtonGroup* kind_;
  QComboBox* response_;
  QComboBox* design_ = nullptr;
  QComboBox* coefficients_;
  QSpinBox* order_;
  QFormLayout* designRows_;
  std::vector<std::pair<QString, NumberField*>> fields_;
  QWidget* response_area_;
  ResponsePlot* plot_ = nullptr;
  QLabel* summary_;
  QWidget* result_;
  QLabel* writes_;
  QPlainTextEdit* instance_;
  QTimer* pause_;
};

}  // namespace quarnel
