/*
 * Turns the picked family into a request for the changes line. Both a change of the picker and a
 * notification from the toolchain model end in showRequest(), which asks the changes model for a
 * request and shows either the line or the install hint. The settings store is read once, while
 * the picker is built, and written on each later change of the picker.
 */
#include "settings/ToolchainChangesSettingsSection.hpp"

#include "settings/SettingsForm.hpp"
#include "settings/ToolchainChangesLine.hpp"
#include "settings/ToolchainChangesSheet.hpp"
#include "support/SettingsStore.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

// A null store and a stored key that has no changelog both give ice40, so callers get a family the
// changelog knows without checking it themselves.
std::string ToolchainChangesSettingsSection::storedFamily(const SettingsStore* defaults) {
  auto family = defaults ? defaults->get<std::string>(ToolchainChangesSheet::familyKey, "ice40") : std::string("ice40");
  return ToolchainChangelog::hasChangelog(family) ? family : "ice40";
}

ToolchainChangesSettingsSection::ToolchainChangesSettingsSection(ToolchainModel& toolchains,
                                                                 ToolchainChangesModel& changes,
                                                                 SettingsStore* defaults, QWidget* parent)
    : QGroupBox(tr("Changes Upstream"), parent), toolchains_(toolchains), defaults_(defaults) {
  setObjectName("toolchainChangesSection");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  family_ = new QComboBox(this);
  for (const auto& family : ToolchainChangelog::changelogFamilies())
    family_->addItem(ToolchainChangesSheet::familyLabel(family), QString::fromStdString(family));
  // findData() gives -1 for a key the list lacks, and max() turns that into the first entry. The
  // picker is set before its signal is connected below, so restoring the choice doesn't write it
  // back.
  family_->setCurrentIndex(std::max(0, family_->findData(QString::fromStdString(storedFamily(defaults_)))));
  form->addRow(tr("Family"), family_);
  layout->addLayout(form);
  line_ = new ToolchainChangesLine(changes, toolchains_, this);
  hint_ = SettingsForm::caption(tr("Install the toolchain to see what changed since it."), SettingsForm::Tone::secondary,
                                this);
  layout->addWidget(line_);
  layout->addWidget(hint_);
  layout->addWidget(SettingsForm::caption(
      tr("What changed in OSS CAD Suite's components since your toolchain, from %1. Quarnel offers a newer "
         "toolchain once it has tested it.")
          .arg(QString::fromStdString(changes.host())),
      SettingsForm::Tone::secondary, this));
  connect(family_, &QComboBox::currentIndexChanged, this, [this] {
    if (defaults_) defaults_->set(ToolchainChangesSheet::familyKey, family_->currentData().toString().toStdString());
    showRequest();
  });
  observation_ = toolchains_.observe([this](ToolchainModel::Field field) {
    using F = ToolchainModel::Field;
    if (field == F::installed || field == F::recommended || field == F::overrides || field == F::pathFolders) showRequest();
  });
  showRequest();
}

// Without a request the line keeps its former one while hidden, and the hint takes its place.
void ToolchainChangesSettingsSection::showRequest() {
  const auto request =
      ToolchainChangesModel::familyRequest(family_->currentData().toString().toStdString(), toolchains_);
  line_->setVisible(request.has_value());
  hint_->setVisible(!request);
  if (request) line_->setRequest(*request);
}

}  // namespace quarnel
