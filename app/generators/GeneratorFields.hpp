#pragma once
// Pieces the generator sheets share: their fields, the pause after typing
// before a check, the removal question (replaceable in tests) and the end
// of a write.

#include "generators/GeneratorSheet.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "project/ProjectFile.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimer;
class QWidget;

namespace quarnel {

struct GeneratorFields {
  /// Whether the project's list holds a block of this name.
  template <class Request>
  static bool holds(const std::optional<ProjectFile>& project, std::optional<std::vector<Request>> Project::*list,
                    std::string_view name) {
    if (!project || !(project->project.*list)) return false;
    for (const auto& request : *(project->project.*list))
      if (request.name == name) return true;
    return false;
  }
  static QLineEdit* nameField(const std::string& name, QWidget* parent);
  static QDoubleSpinBox* frequencyField(double mhz, QWidget* parent);
  static QDoubleSpinBox* hertzField(double hz, QWidget* parent);
  static QSpinBox* countField(std::int64_t value, std::int64_t lowest, std::int64_t highest, QWidget* parent);
  /// A single-shot timer that runs `check` once typing pauses.
  static QTimer* pauseTimer(QWidget* parent, std::function<void()> check);
  /// What Remove asks of a kind of block, in its sheet and in the settings.
  struct Removal {
    QString question;  ///< "Remove the FIFO “%1”?"
    QString detail;    ///< what is deleted and what stays
  };
  /// Asks before the block `name` is removed; tests replace the question.
  static bool confirmRemoval(QWidget* parent, const std::string& name, const Removal& removal);
  static inline std::function<bool(const std::string& name)> removalAnswer;
  /// The end of a write: the failure shown on the sheet, or the sheet closed.
  static std::function<void(std::optional<std::string>)> closingOn(GeneratorSheet* sheet);
  /// The end of a create: the failure shown, or the sheet left open saying
  /// `written`, its form locked and Done in place of Cancel and Create;
  /// then `pause`, when given, starts no check of the written block.
  static std::function<void(std::optional<std::string>)> createdOn(GeneratorSheet* sheet, QString written,
                                                                   QTimer* pause = nullptr);

  /// The look of a line in a sheet's result: a problem (orange, warning
  /// sign), a failure (red), a note (secondary, info sign) or a success.
  enum class Message { problem, failure, note, success };
  /// One such line; its text label is named "generatorMessage".
  static QWidget* message(Message look, const QString& text, QWidget* parent);
  /// A titled section of a sheet's form.
  static QGroupBox* section(const QString& title, QWidget* parent);
  /// Text in the secondary style, wrapped.
  static QLabel* secondary(const QString& text, QWidget* parent);
  /// Verilog shown as it is pasted: monospaced, selectable, unwrapped. Its
  /// text changes without moving the rest of the sheet.
  static QPlainTextEdit* verilog(QWidget* parent);
  /// Shows `text` there, as tall as its lines.
  static void showVerilog(QPlainTextEdit* view, const QString& text);
  /// A small indeterminate progress bar, named "generatorProgress".
  static QWidget* spinner(QWidget* parent);
  /// The value of a "Block RAM" row: "1.5 of 30 block RAMs (3 × SB_RAM40_4K)".
  static QString blockRAMText(const MemoryGenerator::Estimate& estimate);
  /// Whether a measured block fits the part's block RAM by yosys's
  /// estimate, which the sheets warn about and never refuse: the build may
  /// place the block in fewer blocks than yosys counts.
  static bool fitsPart(const MemoryGenerator::Estimate& estimate);
  /// The line of an estimate that failed: a note naming a missing tool, or
  /// `unmeasured` (such as "Yosys couldn't measure the FIFO: ") and why.
  static std::pair<Message, QString> estimateFailure(const MemoryGenerator::EstimateFailure& failure,
                                                     const QString& unmeasured);
  /// The note under a yosys estimate when `vendor` builds the design.
  static QString vendorNote(const std::string& vendor);
  /// Ends a column of a check's rows: the spinner, shown while `checking`
  /// with `what` beside it when given ("Estimating block RAM with Yosys…"),
  /// keeps its place when hidden, and the rows stay at the column's top
  /// when the section is held taller than they are.
  static void endResultColumn(QVBoxLayout* column, QWidget* parent, bool checking, const QString& what = {});
  /// Keeps a section whose rows come and go with each check at the tallest
  /// it has been at its width, so what lies below it stays put while the
  /// user edits. Measured once the rows just added are shown.
  static void holdHeight(QWidget* section);
  /// Removes and deletes every item of a layout.
  static void clear(QLayout* layout);
};

}  // namespace quarnel
