#pragma once
// A widget's picture kept until its look changes, drawn and copied onto the
// dirty region in bands of rows. The raster engine hands a translucent
// paint or a copy of 96 rows of pixels or more to a thread pool, whose
// wake-ups on a busy machine cost more than the pixels: a style's
// translucent frame is drawn once per look into bands of 64 rows, each a
// picture of its own whose edges bound what one paint reaches (a clip
// would not: styles set clips of their own), and copied a band at a time.

#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <vector>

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
    if (bands_.empty() || !(look == drawn_)) {
      redraw(widget, fill, draw);
      drawn_ = look;
    }
    QPainter painter(&widget);
    for (const QRect& dirty : region)
      for (std::size_t b = 0; b < bands_.size(); ++b) {
        const int top = int(b) * rows_;
        const QRect part = dirty & QRect(0, top, widget.width(), rows_);
        if (part.isEmpty()) continue;
        const QRectF source(QPointF(part.topLeft() - QPoint(0, top)) * scale_, QSizeF(part.size()) * scale_);
        painter.drawPixmap(part, bands_[b], source);
      }
  }

 private:
  /// The widget's rows per band: 64 rows of pixels, or all of them at a
  /// scale that is not whole, where bands would not meet on pixel edges.
  static int bandRows(qreal scale, int height) {
    const int whole = int(scale);
    if (whole < 1 || whole != scale) return std::max(height, 1);
    return std::max(1, 64 / whole);
  }

  template <typename Draw>
  void redraw(const QWidget& widget, const QColor& fill, Draw& draw) {
    scale_ = widget.devicePixelRatioF();
    rows_ = bandRows(scale_, widget.height());
    bands_.clear();
    for (int top = 0; top < std::max(widget.height(), 1); top += rows_) {
      QPixmap band(QSize(widget.width(), std::min(rows_, std::max(widget.height(), 1) - top)) * scale_);
      band.setDevicePixelRatio(scale_);
      band.fill(fill);
      QPainter painter(&band);
      painter.translate(0, -top);
      draw(painter);
      bands_.push_back(std::move(band));
    }
  }

  Look drawn_{};
  qreal scale_ = 1;
  int rows_ = 1;
  std::vector<QPixmap> bands_;
};

}  // namespace quarnel
