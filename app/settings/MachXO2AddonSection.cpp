/*
 * Shows the state of the MachXO2 add-on: a note while it is missing, its component rows, and a
 * tool row once it is installed. ComponentRows follows the add-on's model by itself; this section
 * observes the same model for the note and the tool row only, and showParts sets both.
 */
#include "settings/MachXO2AddonSection.hpp"

#include "settings/ComponentRows.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/ToolRow.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

MachXO2AddonSection::MachXO2AddonSection(ToolchainModel& model, QWidget* parent)
    : QGroupBox(tr("MachXO2 Add-on (Lattice MachXO2)"), parent), model_(model) {
  setObjectName("machXO2Section");
  auto* layout = new QVBoxLayout(this);
  notInstalled_ = SettingsForm::caption(
      tr("Not installed. OSS CAD Suite places the LCMXO2-1200 and LCMXO3-6900 only; projects with an LCMXO2-4000 or "
         "LCMXO2-7000 (such as the Trenz TEL0001) need the add-on."),
      SettingsForm::Tone::secondary, this);
  layout->addWidget(notInstalled_);
  // The texts are filled by position: name, install title, update title, removal message. All are
  // strings, so a swapped pair would still compile.
  rows_ = new ComponentRows(model_.machXO2Addon(),
                            {tr("MachXO2 Add-on"), tr("Install MachXO2 Add-on"), tr("Update MachXO2 Add-on"),
                             tr("Projects with an LCMXO2-4000 or LCMXO2-7000 can't build on this computer until it's "
                                "installed again.")},
                            this);
  layout->addWidget(rows_);
  tool_ = new QVBoxLayout;
  layout->addLayout(tool_);
  layout->addWidget(SettingsForm::caption(
      tr("Quarnel builds nextpnr-machxo2 from the same sources as OSS CAD Suite, with more MachXO2 chips. It replaces "
         "the suite's nextpnr-machxo2; Yosys and ecppack stay the suite's."),
      SettingsForm::Tone::secondary, this));
  observation_ = model_.machXO2Addon().observe([this](auto) { showParts(); });
  showParts();
}

void MachXO2AddonSection::showEvent(QShowEvent* event) {
  QGroupBox::showEvent(event);
  // Runs each time the section is shown, not just the first time.
  model_.machXO2Addon().refresh();
}

void MachXO2AddonSection::showParts() {
  const auto& addon = model_.machXO2Addon();
  const bool installed = !addon.installed().empty();
  // The note also goes while an install runs, when the rows show its progress.
  notInstalled_->setVisible(!installed && !addon.installRun().isRunning());
  SettingsForm::clearLater(tool_);
  // Cleared before the early return, so toolRow() gives null without an install and never a row
  // already dropped.
  toolRow_ = nullptr;
  if (!installed) return;
  // The tool is resolved anew on each redraw, so the row doesn't keep an earlier result.
  toolRow_ = new ToolRow(model_, Tool::nextpnrMachXO2, model_.makeResolver().resolve("nextpnr-machxo2"));
  tool_->addWidget(toolRow_);
}

}  // namespace quarnel
