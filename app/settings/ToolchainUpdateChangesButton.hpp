#pragma once
// Beside the install card's update: "What's New for <family> (<n>)…",
// counting the changes the offered build brings for the family the
// Toolchains pane's changes section shows, and opening the changes sheet.
// Empty while no request can be made or the offered build brings none.

#include "support/Observers.hpp"
#include "tools/ToolchainChangesModel.hpp"
#include "tools/ToolchainModel.hpp"

#include <QPointer>
#include <QPushButton>

#include <optional>

namespace quarnel {

class SettingsStore;
class ToolchainChangesSheet;

class ToolchainUpdateChangesButton final : public QPushButton {
  Q_OBJECT
 public:
  ToolchainUpdateChangesButton(ToolchainModel& toolchains, ToolchainChangesModel& changes, SettingsStore* defaults,
                               QWidget* parent = nullptr);

  /// Whether there is something to count; the card hides the button otherwise.
  bool hasChanges() const;
  ToolchainChangesSheet* sheet() const;
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showCount();
  std::optional<ToolchainChangesModel::Request> request() const;

  ToolchainModel& toolchains_;
  ToolchainChangesModel& changes_;
  SettingsStore* defaults_;
  bool wanted_ = true;
  QPointer<ToolchainChangesSheet> sheet_;
  Observers<ToolchainChangesModel::Field>::Token observation_;
};

}  // namespace quarnel
