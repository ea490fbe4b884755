#include "agent/AgentColours.hpp"

#include "support/StatusColours.hpp"

#include <QWidget>

namespace quarnel {

QColor AgentColours::secondary(const QWidget& widget) {
  QColor colour = widget.palette().color(QPalette::Text);
  colour.setAlphaF(0.62f);
  return colour;
}

QColor AgentColours::red(const QWidget& widget) {
  return StatusColours::of(StatusColours::Tone::failure, widget.palette());
}

QColor AgentColours::orange(const QWidget& widget) {
  return StatusColours::of(StatusColours::Tone::warning, widget.palette());
}

}  // namespace quarnel
