#pragma once
// Small pieces both viewers share: the scroll step of a wheel event, the
// toolbar button and the monospaced font.

#include <QFont>
#include <QPointF>
#include <QString>

class QToolButton;
class QWheelEvent;
class QWidget;

namespace quarnel {

/// A wheel event in points: trackpads report pixels (times 1); wheels
/// report notches of 120, each worth 10 points.
struct WheelStep {
  QPointF delta;
  double k = 1;
  static WheelStep of(const QWheelEvent& event);
};

QToolButton* viewerToolButton(QWidget* parent, const QString& text, const QString& help);
QFont monospacedFont(double points, bool semibold = false);

}  // namespace quarnel
