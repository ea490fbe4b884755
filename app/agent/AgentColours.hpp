#pragma once
// The few colours the Agent panel's views share beside the palette.

#include <QColor>

class QWidget;

namespace quarnel {

struct AgentColours {
  /// The widget's text colour at the secondary strength.
  static QColor secondary(const QWidget& widget);
  static QColor red() { return {0xe0, 0x3e, 0x36}; }
  static QColor orange() { return {0xe8, 0x86, 0x10}; }
};

}  // namespace quarnel
