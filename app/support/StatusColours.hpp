#pragma once
// The colours of status and warning text, one per tone and appearance:
// each reads at 4.5:1 or better on the window and field backgrounds of the
// appearance whose palette it is asked with.

#include <QColor>

class QPalette;

namespace quarnel {

struct StatusColours {
  enum class Tone { success, warning, failure, caution, progress };

  static QColor of(Tone tone, const QPalette& palette);
  /// Whether a palette is a dark appearance's: its window is dark.
  static bool isDark(const QPalette& palette);
};

}  // namespace quarnel
