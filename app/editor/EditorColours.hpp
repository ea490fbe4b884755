/*
 * Picks one of two fixed colours by the caller's dark flag and keeps no state, so a colour fetched
 * earlier doesn't follow a theme switch.
 */
#pragma once
// The editor's background tints, light and dark.

#include <QColor>

namespace quarnel::EditorColours {

// Given no alpha, QColor is fully opaque, here and in the tints below.
inline QColor blockMatch(bool dark) { return dark ? QColor(0x3b, 0x5c, 0x3f) : QColor(0xc9, 0xf0, 0xc4); }
inline QColor blockUnmatched(bool dark) { return dark ? QColor(0x6b, 0x33, 0x33) : QColor(0xf6, 0xc6, 0xc6); }
inline QColor changeFlash(bool dark) { return dark ? QColor(0x5c, 0x50, 0x1e) : QColor(0xff, 0xef, 0xa8); }
inline QColor findMatch(bool dark) { return dark ? QColor(0x7a, 0x55, 0x12) : QColor(0xff, 0xd3, 0x7a); }

}  // namespace quarnel::EditorColours
