/*
 * Paints the scroll bar from its kept picture, except under the pointer or while dragged, when
 * QScrollBar paints it directly.
 */
#include "support/KeptScrollBar.hpp"

#include <QPaintEvent>
#include <QStyleOptionSlider>

namespace quarnel {

KeptScrollBar::KeptScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void KeptScrollBar::paintEvent(QPaintEvent* event) {
  if (underMouse() || isSliderDown()) return QScrollBar::paintEvent(event);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  option.activeSubControls = QStyle::SC_None;
  // Whatever changes the drawing must be in this key, or a stale picture stays; the hovered part
  // is absent because it is cleared above.
  const Look now{size(),         devicePixelRatioF(), palette().cacheKey(), int(option.state),
                 option.minimum, option.maximum,      option.pageStep,      option.sliderPosition};
  picture_.paint(*this, event->region(), now, Qt::transparent, [&](QPainter& painter) {
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
  });
}

}  // namespace quarnel
