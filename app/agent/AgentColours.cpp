#include "agent/AgentColours.hpp"

#include <QWidget>

namespace quarnel {

QColor AgentColours::secondary(const QWidget& widget) {
  QColor colour = widget.palette().color(QPalette::Text);
  colour.setAlphaF(0.62f);
  return colour;
}

}  // namespace quarnel
