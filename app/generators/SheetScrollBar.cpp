/*
 * Paints the bar from a pixmap that is redrawn when anything in `Look` differs from the last
 * drawing, and leaves painting to QScrollBar while the pointer is over it or drags it.
 */
#include "generators/SheetScrollBar.hpp"

#include "support/BandedCopy.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace quarnel {

SheetScrollBar::SheetScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void SheetScrollBar::paintEvent(QPaintEvent* event) {
  if (underMouse() || isSliderDown()) return QScrollBar::paintEvent(event);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  option.activeSubControls = QStyle::SC_None;
  const Look now{size(),         devicePixelRatioF(), palette().cacheKey(), int(option.state),
                 option.minimum, option.maximum,      option.pageStep,      option.sliderPosition};
  if (now != drawn_ || picture_.isNull()) {
    // The pixmap is sized in device pixels, 12 × 200 at scale 2 being 24 × 400, and given that
    // scale so the style still draws in widget coordinates.
    picture_ = QPixmap(size() * now.scale);
    picture_.setDevicePixelRatio(now.scale);
    picture_.fill(Qt::transparent);
    QPainter painter(&picture_);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    drawn_ = now;
  }
  QPainter painter(this);
  drawInBands(painter, event->region(), picture_);
}

}  // namespace quarnel
