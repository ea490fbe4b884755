/*
 * Edits how one analog row is scaled, in a window-modal dialog. The constructor fills the controls
 * from the display the document holds for the path, validate() runs on each edit and decides
 * whether Done can be pressed, and Done runs apply() before it closes the dialog. Both methods
 * parse the two fields with the same reader, so what validate() lets through is what apply() can
 * store.
 */
#include "viewers/waveform/AnalogRangeSheet.hpp"

#include "support/StatusColours.hpp"

#include "simulation/AnalogRangeText.hpp"
#include "viewers/waveform/WaveformRenderer.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

AnalogRangeSheet::AnalogRangeSheet(std::shared_ptr<WaveformDocument> document, std::string path, QWidget* parent)
    : QDialog(parent), document_(std::move(document)), path_(std::move(path)) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(tr("Range of %1").arg(QString::fromStdString(path_)));
  setMinimumWidth(380);
  auto* layout = new QVBoxLayout(this);
  auto* header = new QLabel(tr("Range of %1").arg(QString::fromStdString(path_)), this);
  header->setStyleSheet("font-weight: 600;");
  layout->addWidget(header);
  auto* form = new QFormLayout;
  automatic_ = new QCheckBox(tr("Automatic"), this);
  minimum_ = new QLineEdit(this);
  maximum_ = new QLineEdit(this);
  form->addRow(automatic_);
  form->addRow(tr("Minimum"), minimum_);
  form->addRow(tr("Maximum"), maximum_);
  layout->addLayout(form);
  footer_ = new QLabel(this);
  footer_->setWordWrap(true);
  layout->addWidget(footer_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
  done_ = buttons->button(QDialogButtonBox::Ok);
  done_->setText(tr("Done"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    apply();
    accept();
  });

  // A path without a display, or with one that has no fixed range, opens as automatic with both
  // fields left empty.
  const auto display = document_->display(path_);
  const bool automatic = !display || !display->range;
  automatic_->setChecked(automatic);
  if (!automatic) {
    minimum_->setText(QString::fromStdString(WaveformRenderer::axisText(display->range->minimum)));
    maximum_->setText(QString::fromStdString(WaveformRenderer::axisText(display->range->maximum)));
  }
  // Connected after the fields are filled, so a half-filled pair isn't judged; the call below then
  // sets the first state once.
  connect(automatic_, &QCheckBox::toggled, this, &AnalogRangeSheet::validate);
  connect(minimum_, &QLineEdit::textChanged, this, &AnalogRangeSheet::validate);
  connect(maximum_, &QLineEdit::textChanged, this, &AnalogRangeSheet::validate);
  validate();
}

void AnalogRangeSheet::validate() {
  // While automatic is on, the fields are greyed but keep their text, which isn't read, so
  // switching back brings the bounds back.
  const bool automatic = automatic_->isChecked();
  minimum_->setEnabled(!automatic);
  maximum_->setEnabled(!automatic);
  std::optional<std::string> problem;
  if (!automatic)
    if (auto range = AnalogRangeText::read(minimum_->text().toStdString(), maximum_->text().toStdString()); !range)
      problem = range.error();
  if (problem) {
    footer_->setText(tr(problem->c_str()));
    StatusColours::tint(footer_, StatusColours::Tone::failure);
  } else {
    footer_->setText(tr("Automatic shows the signal from its smallest to its largest value. A fixed range keeps "
                        "several signals comparable; values outside it are drawn at its edge."));
    StatusColours::clearTint(footer_);
    footer_->setForegroundRole(QPalette::PlaceholderText);
  }
  done_->setEnabled(!problem);
}

void AnalogRangeSheet::apply() {
  // Read again rather than kept from the constructor, so a style or height set meanwhile survives
  // and just the range changes. With no display there is nothing to give a range to.
  auto display = document_->display(path_);
  if (!display) return;
  display->range.reset();
  if (!automatic_->isChecked())
    if (auto range = AnalogRangeText::read(minimum_->text().toStdString(), maximum_->text().toStdString()))
      display->range = *range;
  document_->setDisplay(display, path_);
}

}  // namespace quarnel
