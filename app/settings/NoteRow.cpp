/*
 * Shows one line of text, either as an orange warning with a symbol and a button that opens the
 * Toolchains settings, or as plain secondary text without them.
 */
#include "settings/NoteRow.hpp"

#include "build/BuildLook.hpp"
#include "settings/SettingsWindow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quarnel {

NoteRow::NoteRow(const QString& buttonTitle, const QString& buttonName, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  symbol_ = symbolLabel("exclamationmark.triangle", BuildPresentation::Tone::orange, this);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  button_ = new QPushButton(buttonTitle, this);
  button_->setObjectName(buttonName);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  row->addWidget(button_, 0, Qt::AlignTop);
  connect(button_, &QPushButton::clicked, this, [] { SettingsWindow::openOn(SettingsTab::toolchains); });
}

// Asks isHidden, not isVisible, so a row can give its text even while its window isn't on screen.
QString NoteRow::text() const { return isHidden() ? QString() : text_->text(); }

// Changes only the parts inside the row; showing or hiding the row itself is left to the caller.
void NoteRow::showLine(const QString& text, bool warning) {
  text_->setText(text);
  symbol_->setVisible(warning);
  button_->setVisible(warning);
  tintedLabel(text_, warning ? BuildPresentation::Tone::orange : BuildPresentation::Tone::secondary);
}

}  // namespace quarnel
