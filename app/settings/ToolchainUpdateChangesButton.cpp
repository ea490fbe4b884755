/*
 * Shows how many changes an offered toolchain brings and opens the sheet that lists them. The
 * button is visible only when its owner wants it and the changes model has something to count:
 * setVisible records the wish and starts a load, and the observer calls showCount when states
 * change. The request is worked out anew each time, so it follows the stored family.
 */
#include "settings/ToolchainUpdateChangesButton.hpp"

#include "settings/ToolchainChangesSettingsSection.hpp"
#include "settings/ToolchainChangesSheet.hpp"

namespace quarnel {

ToolchainUpdateChangesButton::ToolchainUpdateChangesButton(ToolchainModel& toolchains, ToolchainChangesModel& changes,
                                                           SettingsStore* defaults, QWidget* parent)
    : QPushButton(parent), toolchains_(toolchains), changes_(changes), defaults_(defaults) {
  setObjectName("toolchainUpdateChanges");
  setFlat(true);
  connect(this, &QPushButton::clicked, this, [this] {
    if (auto wanted = request()) sheet_ = ToolchainChangesSheet::present(this, *wanted, changes_, toolchains_);
  });
  observation_ = changes_.observe([this](ToolchainChangesModel::Field field) {
    if (field == ToolchainChangesModel::Field::states) showCount();
  });
  showCount();
}

std::optional<ToolchainChangesModel::Request> ToolchainUpdateChangesButton::request() const {
  return ToolchainChangesModel::familyRequest(ToolchainChangesSettingsSection::storedFamily(defaults_), toolchains_);
}

ToolchainChangesSheet* ToolchainUpdateChangesButton::sheet() const { return sheet_; }

bool ToolchainUpdateChangesButton::hasChanges() const {
  const auto wanted = request();
  const auto* changes = wanted ? changes_.changes(*wanted) : nullptr;
  return changes && !changes->withOffered.empty();
}

void ToolchainUpdateChangesButton::setVisible(bool visible) {
  // Recorded before the load, so that showCount can reveal the button when the changes arrive
  // later. Qt's show() and hide() come through here as well.
  wanted_ = visible;
  if (visible)
    if (auto wanted = request()) changes_.load(*wanted, false);
  QPushButton::setVisible(visible && hasChanges());
}

void ToolchainUpdateChangesButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  if (auto wanted = request()) changes_.load(*wanted, false);
}

void ToolchainUpdateChangesButton::showCount() {
  const auto wanted = request();
  const auto* changes = wanted ? changes_.changes(*wanted) : nullptr;
  std::int64_t count = 0;
  // Counts items, not entries: two entries with 2 and 3 items give 5.
  if (changes)
    for (const auto& entry : changes->withOffered) count += std::int64_t(entry.items.size());
  const std::string family = ToolchainChangesSettingsSection::storedFamily(defaults_);
  setText(tr("What’s New for %1 (%2)…").arg(ToolchainChangesSheet::familyLabel(family)).arg(count));
  // Calls the base class on purpose. The override would store false in wanted_ while there is
  // nothing to count, and the button would not come back once changes arrived.
  QPushButton::setVisible(wanted_ && hasChanges());
}

}  // namespace quarnel
