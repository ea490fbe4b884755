#include "support/StatusColours.hpp"

#include "support/PaletteFollower.hpp"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace quarnel {

namespace {

constexpr const char* toneProperty = "quarnelTone";
constexpr const char* followedProperty = "quarnelToneFollowed";

void showTone(QWidget* widget) {
  QPalette palette = widget->palette();
  const QColor colour = StatusColours::of(StatusColours::Tone(widget->property(toneProperty).toInt()), palette);
  // Only a change: a new palette is a palette change again.
  if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::ButtonText) == colour) return;
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);  // a button's title
  widget->setPalette(palette);
}

}  // namespace

// A tinted widget takes its tone's colour for the appearance again when
// the palette it inherits changes: the light window's colours don't read
// on the dark one, nor the dark one's on the light.
void StatusColours::tint(QWidget* widget, Tone tone) {
  widget->setForegroundRole(QPalette::WindowText);
  widget->setProperty(toneProperty, int(tone));
  if (widget->property(followedProperty).toBool()) return showTone(widget);
  widget->setProperty(followedProperty, true);
  PaletteFollower::follow(widget, [widget] {
    if (widget->property(toneProperty).isValid()) showTone(widget);
  });
}

void StatusColours::clearTint(QWidget* widget) {
  widget->setProperty(toneProperty, QVariant());
  widget->setPalette(QPalette());  // the window's again, whole
}

bool StatusColours::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor StatusColours::of(Tone tone, const QPalette& palette) {
  // The bright hues people expect of these tones wash out on a light
  // window; the light appearance takes darker shades of them.
  const bool dark = isDark(palette);
  switch (tone) {
    case Tone::success: return dark ? QColor(0x32, 0xd7, 0x4b) : QColor(0x1e, 0x7b, 0x34);
    case Tone::warning: return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xa1, 0x53, 0x00);
    case Tone::failure: return dark ? QColor(0xff, 0x69, 0x61) : QColor(0xc0, 0x28, 0x1e);
    case Tone::caution: return dark ? QColor(0xff, 0xd6, 0x0a) : QColor(0x7a, 0x5e, 0x00);
    case Tone::progress: return dark ? QColor(0x6c, 0xa8, 0xff) : QColor(0x1f, 0x5f, 0xbf);
  }
  return palette.color(QPalette::WindowText);
}

}  // namespace quarnel
