#pragma once
// The "Project" section of the navigator's Project tab: the project's own
// rows with their badges, read from the model on every redraw, and the file
// symbol of every navigator row.

#include "workspace/WorkspaceContext.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class PinsModel;
class SerialModel;

struct ProjectRows {
  enum class BadgeStyle { secondary, warning, connected };
  struct Badge {
    std::string text;  ///< empty for the connected dot
    BadgeStyle style = BadgeStyle::secondary;
    friend bool operator==(const Badge&, const Badge&) = default;
  };
  struct Row {
    std::string title;
    std::string symbol;
    std::optional<Badge> badge;
    bool isActive = false;  ///< drawn semibold: its panel is what the editor area shows
    std::string toolTip;
    /// The panel the row shows; none for the settings row.
    std::optional<WorkspaceContext::Panel> panel;
    friend bool operator==(const Row&, const Row&) = default;
  };

  /// The seven rows, or none without a project.
  static std::vector<Row> of(const WorkspaceContext& model, const PinsModel& pins, const SerialModel& serial);
  /// The name the device database gives the project's device, else its id.
  static std::string deviceName(const DeviceTarget& target);
  /// The symbol of a navigator file row by the file's kind.
  static std::string fileSymbol(const std::filesystem::path& url, bool isDirectory);
};

}  // namespace quarnel
