/*
 * Turns a few base colours into the full set the viewers draw with. The three factories differ
 * only in where the base colours and the dark flag come from: a widget palette, or fixed values
 * for a chosen appearance. All of them end in the same helper, so the accents depend on nothing
 * but that flag.
 */
#include "viewers/ViewerPalette.hpp"

namespace quarnel {

namespace {

ViewerPalette make(bool dark, QColor base, QColor window, QColor text, QColor accent) {
  ViewerPalette p;
  p.dark = dark;
  p.textBackground = base;
  p.underPage = window;
  p.label = text;
  // Shades of the text colour by opacity, so they blend with whatever lies beneath them.
  p.secondaryLabel = ViewerPalette::withAlpha(text, 0.6);
  p.tertiaryLabel = ViewerPalette::withAlpha(text, 0.3);
  p.separator = ViewerPalette::withAlpha(text, 0.2);
  p.accent = accent;
  p.selectedUnfocused = dark ? QColor(0x46, 0x46, 0x46) : QColor(0xdc, 0xdc, 0xdc);
  // The system colours of the two appearances.
  p.green = dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xa7, 0x45);
  p.red = dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
  p.orange = dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
  p.blue = dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
  p.purple = dark ? QColor(0xbf, 0x5a, 0xf2) : QColor(0xaf, 0x52, 0xde);
  p.pink = dark ? QColor(0xff, 0x37, 0x5f) : QColor(0xff, 0x2d, 0x55);
  p.teal = dark ? QColor(0x40, 0xc8, 0xe0) : QColor(0x30, 0xb0, 0xc7);
  p.indigo = dark ? QColor(0x5e, 0x5c, 0xe6) : QColor(0x58, 0x56, 0xd6);
  p.gray = dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93);
  return p;
}

}  // namespace

ViewerPalette ViewerPalette::from(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  // The background's lightness decides the appearance: white has 1.0 and is light, a grey of 0x1e
  // has about 0.12 and is dark.
  return make(base.lightnessF() < 0.5, base, palette.color(QPalette::Window), palette.color(QPalette::Text),
              palette.color(QPalette::Highlight));
}

ViewerPalette ViewerPalette::light() {
  return make(false, Qt::white, QColor(0xec, 0xec, 0xec), QColor(0x1d, 0x1d, 0x1f), QColor(0x00, 0x7a, 0xff));
}

ViewerPalette ViewerPalette::darkAppearance() {
  return make(true, QColor(0x1e, 0x1e, 0x1e), QColor(0x2a, 0x2a, 0x2c), QColor(0xf2, 0xf2, 0xf7),
              QColor(0x0a, 0x84, 0xff));
}

}  // namespace quarnel
