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
  /// `color` at `alpha` laid over the opaque `under`, as one opaque colour:
  /// an opaque fill of a tall area skips the painter's blending, which
  /// hands every tall span list to a thread pool and waits for it.
  static QColor over(const QColor& color, double alpha, const QColor& under) {
    const double a = color.alphaF() * alpha;
    return QColor::fromRgbF(float(under.redF() * (1 - a) + color.redF() * a),
                            float(under.greenF() * (1 - a) + color.greenF() * a),
                            float(under.blueF() * (1 - a) + color.blueF() * a));
  }
};

}  // namespace quarnel
