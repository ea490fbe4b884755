#pragma once
// A translucent colour as it shows over a known background, made opaque.
// Qt's raster engine hands a translucent line or fill of a hundred rows or
// more to a thread pool, which costs far more than the few pixels of a grid
// line: the colour the blend would give draws the same picture at once.

#include <QColor>

namespace quarnel {

inline QColor opaqueOver(const QColor& colour, const QColor& background) {
  const float a = colour.alphaF();
  const auto mix = [a](float over, float under) { return over * a + under * (1 - a); };
  return QColor::fromRgbF(mix(colour.redF(), background.redF()), mix(colour.greenF(), background.greenF()),
                          mix(colour.blueF(), background.blueF()));
}

}  // namespace quarnel
