#pragma once
// The colours both viewers draw with, resolved from a widget palette for
// light or dark appearance, so that drawing stays a pure function of its
// inputs and exports can choose their appearance.

#include <QColor>
#include <QPalette>

namespace quarnel {

struct ViewerPalette {
  bool dark = false;
  QColor textBackground, underPage, label, secondaryLabel, tertiaryLabel, separator, accent, selectedUnfocused;
  QColor green, red, orange, blue, purple, pink, teal, indigo, gray;

  static ViewerPalette from(const QPalette& palette);
  static ViewerPalette light();
  static ViewerPalette darkAppearance();

  static QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
  }
};

}  // namespace quarnel
