#pragma once
// The few colours the Agent panel's views share beside the palette.

#include <QColor>

class QPalette;
class QWidget;

namespace quarnel {

struct AgentColours {
  /// The palette's text colour at the secondary strength.
  static QColor secondaryOf(const QPalette& palette);
  static QColor secondary(const QWidget& widget);
  /// Draws the widget's text (a label's) at the secondary strength of the
  /// appearance it is shown in, again whenever the appearance changes.
  static void showSecondary(QWidget* widget);
  /// The failure and warning colours, readable on the widget's window.
  static QColor red(const QWidget& widget);
  static QColor orange(const QWidget& widget);
  static QColor orangeOf(const QPalette& palette);
};

}  // namespace quarnel
