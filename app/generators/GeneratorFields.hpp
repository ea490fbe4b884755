#pragma once
// Pieces the generator sheets share: their fields, the pause after typing
// before a check, the removal question (replaceable in tests) and the end
// of a write.

#include "generators/GeneratorSheet.hpp"
#include "project/ProjectFile.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDoubleSpinBox;
class QLineEdit;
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
  /// Asks before a block is removed; tests replace the question.
  static bool confirmRemoval(QWidget* parent, const std::string& name, const QString& detail);
  static inline std::function<bool(const std::string& name)> removalAnswer;
  /// The end of a write: the failure shown on the sheet, or the sheet closed.
  static std::function<void(std::optional<std::string>)> closingOn(GeneratorSheet* sheet);
};

}  // namespace quarnel
