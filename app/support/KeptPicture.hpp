#pragma once
// A widget's picture kept until its look changes, and copied onto the dirty
// region in bands of rows. The raster engine hands a translucent paint or a
// copy of a hundred rows or more to a thread pool, whose wake-ups cost more
// than the pixels: a style's translucent frame is drawn once into the
// picture, and bands of 64 rows go at once.

#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace quarnel {

/// `Look` holds everything the picture depends on, the widget's size and
/// scale among it, and compares with ==.
template <typename Look>
class KeptPicture {
 public:
  /// Paints `region` of `widget` from the picture, first drawn again over
  /// `fill` by `draw(QPainter&)` when `look` differs from the last one.
  template <typename Draw>
  void paint(QWidget& widget, const QRegion& region, const Look& look, const QColor& fill, Draw&& draw) {
    if (picture_.isNull() || !(look == drawn_)) {
      const qreal scale = widget.devicePixelRatioF();
      picture_ = QPixmap(widget.size() * scale);
      picture_.setDevicePixelRatio(scale);
      picture_.fill(fill);
      QPainter painter(&picture_);
      draw(painter);
      drawn_ = look;
    }
    QPainter painter(&widget);
    copyInBands(painter, region);
  }

 private:
  void copyInBands(QPainter& painter, const QRegion& region) const {
    constexpr int bandRows = 64;
    const qreal scale = picture_.devicePixelRatio();
    for (const QRect& dirty : region)
      for (int top = dirty.top(); top <= dirty.bottom(); top += bandRows) {
        const QRect band(dirty.left(), top, dirty.width(), std::min(bandRows, dirty.bottom() + 1 - top));
        const QRectF source(QPointF(band.topLeft()) * scale, QSizeF(band.size()) * scale);
        painter.drawPixmap(band, picture_, source);
      }
  }

  Look drawn_{};
  QPixmap picture_;
};

}  // namespace quarnel
