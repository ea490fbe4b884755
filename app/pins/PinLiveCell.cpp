/*
 * Turns one pin's monitored state into texts, colours and tips and draws them in a single line.
 * content() takes the decisions without drawing; paint() asks it anew each time and lays out the
 * result from left to right, so a new mark needs a place in both.
 */
#include "pins/PinLiveCell.hpp"

#include "agent/AgentSymbols.hpp"
#include "support/Failure.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <QPalette>

namespace quarnel {

// The visitor has no catch-all, so a new kind of hint doesn't compile until it has a text here.
QString PinLiveCell::hintText(const PinMonitor::Hint& hint) {
  using H = PinMonitor::Hint;
  return std::visit(Overloaded{
                        [](const H::NeverToggled& h) {
                          return QObject::tr("Hasn't changed since monitoring started (always %1).")
                              .arg(h.level ? "1" : "0");
                        },
                        [](const H::PullUpReadsLow&) {
                          return QObject::tr("Has a pull-up but reads 0 all the time: shorted to ground, or the pull "
                                             "isn't applied.");
                        },
                        [](const H::PullDownReadsHigh&) { return QObject::tr("Has a pull-down but reads 1 all the time."); },
                    },
                    hint.value);
}

PinLiveCell::Content PinLiveCell::content(const QPalette& palette) const {
  Content c;
  if (!signal) return c;
  if (!signal->inputCell) {
    c.text = QString::fromUtf8("\u2014");
    c.tertiary = true;
    c.toolTip = QObject::tr("Boundary scan can't read this pin.");
    return c;
  }
  // Nothing read yet leaves the cell blank, which sets it apart from the dash of a pin that can't
  // be read at all.
  if (!reading || !reading->level) return c;
  const bool level = *reading->level;
  // The text gives the electrical level and the symbol its meaning. An active-low pin that reads 0
  // is active, so it shows the filled circle beside "0"; at 1 it shows the hollow one.
  const bool active = level != signal->activeLow;
  c.symbol = active ? "circle.fill" : "circle";
  c.symbolColour = active ? QColor(0x34, 0xc7, 0x59) : palette.color(QPalette::PlaceholderText);
  c.text = level ? "1" : "0";
  if (signal->activeLow) c.activeLow = QObject::tr("active low");
  if (reading->toggles >= 1) c.toggles = QString::fromUtf8("\u2195") + QString::number(reading->toggles);
  if (hint) {
    c.warning = true;
    c.warningToolTip = hintText(*hint);
  }
  c.toolTip = active ? QObject::tr("Active (%1)").arg(signal->activeLow ? QObject::tr("pin low") : QObject::tr("pin high"))
                     : QObject::tr("Inactive");
  return c;
}

void PinLiveCell::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
  const auto c = content(palette);
  painter.save();
  int x = rect.left() + 4;
  const int size = 10;
  const int middle = rect.top() + rect.height() / 2;
  if (!c.symbol.isEmpty()) {
    painter.drawPixmap(x, middle - size / 2, AgentSymbols::pixmap(c.symbol.toStdString(), c.symbolColour, size));
    x += size + 5;
  }
  // Each part moves x past itself and a gap of 5 pixels. An empty text takes no room, so the later
  // marks close up.
  const auto text = [&](const QString& t, const QFont& font, const QColor& colour) {
    if (t.isEmpty()) return;
    painter.setFont(font);
    painter.setPen(colour);
    const int width = QFontMetrics(font).horizontalAdvance(t);
    painter.drawText(QRect(x, rect.top(), width + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, t);
    x += width + 5;
  };
  const auto secondary = palette.color(QPalette::PlaceholderText);
  auto small = painter.font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  static const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text(c.text, fixed, c.tertiary ? secondary.lighter(130) : palette.color(QPalette::Text));
  text(c.activeLow, small, secondary);
  text(c.toggles, small, secondary);
  if (c.warning)
    painter.drawPixmap(x, middle - 6, AgentSymbols::pixmap("exclamationmark.triangle.fill", QColor(0xff, 0x95, 0x00), 12));
  painter.restore();
}

}  // namespace quarnel
