#pragma once
// The few colours the Agent panel's views share beside the palette.

#include <QColor>

class QWidget;

namespace quarnel {

struct AgentColours {
  /// The widget's text colour at the secondary strength.
  static QColor secondary(const QWidget& widget);
  /// The failure and warning colours, readable on the widget's window.
  static QColor red(const QWidget& widget);
  static QColor orange(const QWidget& widget);
};

}  // namespace quarnel
