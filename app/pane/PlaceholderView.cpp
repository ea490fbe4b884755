/*
 * Stacks a greyed icon, an enlarged title and a wrapped description between two equal stretches,
 * which keep the group in the vertical middle however tall the pane is; the text labels are kept
 * as members so that the accessors can read back what is shown.
 */
#include "pane/PlaceholderView.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

PlaceholderView::PlaceholderView(const QIcon& icon, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent) {
  setObjectName("placeholder");
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* symbol = new QLabel(this);
  symbol->setPixmap(icon.pixmap(48, 48, QIcon::Disabled));
  symbol->setAlignment(Qt::AlignCenter);
  title_ = new QLabel(title, this);
  title_->setAlignment(Qt::AlignCenter);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  title_->setFont(big);
  description_ = new QLabel(description, this);
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  description_->setForegroundRole(QPalette::PlaceholderText);
  // Selectable, so that the text, such as the reason a file can't be opened, can be copied.
  description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QWidget* part : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(title_), static_cast<QWidget*>(description_)})
    layout->addWidget(part);
  layout->addStretch(1);
}

QString PlaceholderView::title() const { return title_->text(); }
QString PlaceholderView::description() const { return description_->text(); }

}  // namespace quarnel
