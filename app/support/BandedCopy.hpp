#pragma once
// Copies a kept picture onto the dirty region of a widget in bands of rows.
// The raster engine hands a copy of a hundred rows or more to a thread pool,
// whose wake-ups cost more than the copy itself: bands of 64 go at once.

#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <algorithm>

namespace quarnel {

inline void drawInBands(QPainter& painter, const QRegion& region, const QPixmap& picture) {
  constexpr int bandRows = 64;
  const qreal scale = picture.devicePixelRatio();
  for (const QRect& dirty : region)
    for (int top = dirty.top(); top <= dirty.bottom(); top += bandRows) {
      const QRect band(dirty.left(), top, dirty.width(), std::min(bandRows, dirty.bottom() + 1 - top));
      const QRectF source(QPointF(band.topLeft()) * scale, QSizeF(band.size()) * scale);
      painter.drawPixmap(band, picture, source);
    }
}

}  // namespace quarnel
