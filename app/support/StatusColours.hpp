#pragma once
// The colours of status and warning text, one per tone and appearance:
// each reads at 4.5:1 or better on the window and field backgrounds of the
// appearance whose palette it is asked with.

#include <QColor>

class QPalette;
class QWidget;

namespace quarnel {

struct StatusColours {
  enum class Tone { success, warning, failure, caution, progress };

  static QColor of(Tone tone, const QPalette& palette);
  /// Whether a palette is a dark appearance's: its window is dark.
  static bool isDark(const QPalette& palette);
  /// Draws the widget's text (a label's or a button's) in the tone, in the
  /// colour of the appearance it is shown in, again whenever the appearance
  /// changes: never bake a tone's colour into a style sheet or a palette.
  static void tint(QWidget* widget, Tone tone);
  /// Gives the widget its window's text colours again.
  static void clearTint(QWidget* widget);
};

}  // namespace quarnel
