#pragma once
// The "Changes Upstream" section of the Toolchains pane: a picker of the
// family whose changes are shown (kept in the settings), and the changes
// line for the toolchain the settings resolve, or a hint to install one.

#include "support/Observers.hpp"
#include "tools/ToolchainChangesModel.hpp"
#include "tools/ToolchainModel.hpp"

#include <QGroupBox>

class QComboBox;
class QLabel;

namespace quarnel {

class SettingsStore;
class ToolchainChangesLine;

class ToolchainChangesSettingsSection final : public QGroupBox {
  Q_OBJECT
 public:
  ToolchainChangesSettingsSection(ToolchainModel& toolchains, ToolchainChangesModel& changes, SettingsStore* defaults,
                                  QWidget* parent = nullptr);

  /// The stored family, "ice40" when none is stored.
  static std::string storedFamily(const SettingsStore* defaults);

  QComboBox* familyMenu() const { return family_; }
  ToolchainChangesLine* line() const { return line_; }
  QLabel* installHint() const { return hint_; }

 private:
  void showRequest();

  ToolchainModel& toolchains_;
  SettingsStore* defaults_;
  QComboBox* family_;
  ToolchainChangesLine* line_;
  QLabel* hint_;
  Observers<ToolchainModel::Field>::Token observation_;
};

}  // namespace quarnel
