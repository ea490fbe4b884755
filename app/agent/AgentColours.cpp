/*
 * Derives the panel's shared colours from a palette: secondary text is the text colour made
 * translucent, red and orange come from the status colours.
 */
#include "agent/AgentColours.hpp"

#include "support/PaletteFollower.hpp"
#include "support/StatusColours.hpp"

#include <QWidget>

namespace quarnel {

QColor AgentColours::secondaryOf(const QPalette& palette) {
  QColor colour = palette.color(QPalette::Text);
  colour.setAlphaF(0.62f);
  return colour;
}

QColor AgentColours::secondary(const QWidget& widget) { return secondaryOf(widget.palette()); }

void AgentColours::showSecondary(QWidget* widget) {
  widget->setForegroundRole(QPalette::WindowText);
  PaletteFollower::follow(widget, [widget] {
    QPalette palette = widget->palette();
    // Reads the Text role but writes WindowText, so each run starts from the full-strength colour
    // and the fading doesn't add up.
    palette.setColor(QPalette::WindowText, secondaryOf(palette));
    widget->setPalette(palette);
  });
}

QColor AgentColours::red(const QWidget& widget) {
  return StatusColours::of(StatusColours::Tone::failure, widget.palette());
}

QColor AgentColours::orange(const QWidget& widget) { return orangeOf(widget.palette()); }

QColor AgentColours::orangeOf(const QPalette& palette) { return StatusColours::of(StatusColours::Tone::warning, palette); }

}  // namespace quarnel
