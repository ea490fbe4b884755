#pragma once
// Keeps what a widget takes from its palette when it is made (an icon's
// ink, a text colour at a lower strength, a tinted background) in step
// with the appearance: a change of appearance replaces the palette, and a
// colour baked in at creation would keep the old appearance's shade.

#include <functional>

class QAbstractButton;
class QWidget;

namespace quarnel {

struct PaletteFollower {
  /// Runs `show` now and again whenever the widget's palette changes (its
  /// own, its window's or the application's), for as long as the widget
  /// lives. `show` may set the widget's palette itself.
  static void follow(QWidget* widget, std::function<void()> show);
  /// Draws a segment of a choice in the selection's colours while it is
  /// the chosen one, in every appearance.
  static void showChosen(QAbstractButton* button);
};

}  // namespace quarnel
