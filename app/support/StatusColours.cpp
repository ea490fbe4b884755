#include "support/StatusColours.hpp"

#include <QPalette>

namespace quarnel {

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
