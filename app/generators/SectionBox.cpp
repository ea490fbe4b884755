#include "generators/SectionBox.hpp"

#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace quarnel {

SectionBox::SectionBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

// What shows through the frame's corners and its tint: the sheet behind.
QColor SectionBox::behind() const {
  const QWidget* under = parentWidget() ? parentWidget() : this;
  return under->palette().color(under->backgroundRole());
}

SectionBox::Look SectionBox::look() const {
  return {size(), devicePixelRatioF(), palette().cacheKey(), behind().rgba(), font(), title(), isEnabled(), isFlat()};
}

void SectionBox::paintEvent(QPaintEvent* event) {
  // A check box in the title follows the pointer and the keyboard.
  if (isCheckable()) return QGroupBox::paintEvent(event);
  picture_.paint(*this, event->region(), look(), behind(), [this](QPainter& painter) {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
  });
}

}  // namespace quarnel
