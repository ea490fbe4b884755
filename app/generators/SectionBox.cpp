#include "generators/SectionBox.hpp"

#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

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
  if (const auto now = look(); now != drawn_ || picture_.isNull()) {
    picture_ = QPixmap(size() * now.scale);
    picture_.setDevicePixelRatio(now.scale);
    picture_.fill(behind());
    QPainter painter(&picture_);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    drawn_ = now;
  }
  // The raster engine hands a copy of a hundred rows or more to a thread
  // pool, whose wake-ups cost more than the copy: bands of rows go at once.
  constexpr int bandRows = 64;
  QPainter painter(this);
  for (const QRect& dirty : event->region())
    for (int top = dirty.top(); top <= dirty.bottom(); top += bandRows) {
      const QRect band(dirty.left(), top, dirty.width(), std::min(bandRows, dirty.bottom() + 1 - top));
      const QRectF source(QPointF(band.topLeft()) * drawn_.scale, QSizeF(band.size()) * drawn_.scale);
      painter.drawPixmap(band, picture_, source);
    }
}

}  // namespace quarnel
