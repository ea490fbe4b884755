#pragma once
// The console's colours and character formats for the current appearance:
// the named colours of the console theme as light or dark shades, and the
// format of each terminal style. Text in the default colour carries no
// foreground, so it follows the palette without being touched.

#include "tools/ConsoleStyle.hpp"
#include "tools/ConsoleTheme.hpp"

#include <QColor>
#include <QTextCharFormat>

namespace quarnel {

struct ConsolePalette {
  /// Marks text whose colour came from its own style; line colouring leaves it.
  static constexpr int explicitColorProperty = QTextFormat::UserProperty + 1;

  bool isDark = false;
  QColor label;
  QColor textBackground;

  /// The palette of the application's current look.
  static ConsolePalette current();
  QColor color(ConsoleTheme::Named named) const;
  QColor color(const ConsoleColor& color) const;
  QTextCharFormat format(const ConsoleStyle& style) const;
  /// The colour of a line of this severity; invalid for none.
  QColor lineColor(ConsoleTheme::Severity severity) const;
};

}  // namespace quarnel
