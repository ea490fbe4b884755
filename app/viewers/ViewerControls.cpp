/*
 * Holds the wheel, button and font helpers.
 */
#include "viewers/ViewerControls.hpp"

#include <QFontDatabase>
#include <QToolButton>
#include <QWheelEvent>

namespace quarnel {

WheelStep WheelStep::of(const QWheelEvent& event) {
  // Pixels win when an event carries both. A half notch of 60 gives a delta of 0.5 with k at 10,
  // so 5 points.
  if (!event.pixelDelta().isNull()) return {QPointF(event.pixelDelta()), 1};
  return {QPointF(event.angleDelta()) / 120.0, 10};
}

QToolButton* viewerToolButton(QWidget* parent, const QString& text, const QString& help) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(help);
  button->setAutoRaise(true);
  return button;
}

QFont monospacedFont(double points, bool semibold) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Zero or less keeps the system font's own size.
  if (points > 0) font.setPointSizeF(points);
  if (semibold) font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace quarnel
