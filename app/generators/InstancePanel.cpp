/*
 * Shows a block's instance text, or a placeholder in the muted colour, and enables the sheet's
 * copy button to match. Text, colour, button and the stored value change together in setInstance,
 * which the constructor also uses for the empty start.
 */
#include "generators/InstancePanel.hpp"

#include "generators/GeneratorSheet.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

InstancePanel::InstancePanel(const QString& placeholder, GeneratorSheet* sheet, QWidget* parent)
    : QWidget(parent), placeholder_(placeholder) {
  setObjectName("instancePanel");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(tr("Instance"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  text_ = new QLabel(this);
  text_->setObjectName("instanceText");
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(false);
  column->addWidget(text_);
  footer_ = new QLabel(this);
  footer_->setWordWrap(true);
  footer_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(footer_);
  // The callback reads instance_ when it is called, so it gives the latest text and never the
  // placeholder. copy_ has to be set before setInstance below, which enables or disables it.
  sheet->offerInstance([this] { return QString::fromStdString(instance_.value_or(std::string())); });
  copy_ = sheet->copyButton();
  setInstance(std::nullopt);
}

void InstancePanel::setInstance(const std::optional<std::string>& text) {
  instance_ = text;
  text_->setText(text ? QString::fromStdString(*text) : placeholder_);
  text_->setForegroundRole(text ? QPalette::WindowText : QPalette::PlaceholderText);
  copy_->setEnabled(text.has_value());
}

void InstancePanel::setFooter(const QString& footer) { footer_->setText(footer); }

}  // namespace quarnel
