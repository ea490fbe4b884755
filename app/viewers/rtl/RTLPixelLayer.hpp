#pragma once
// A far view of a large diagram written straight into the pixels of an
// image, then put on the painter in one call. Zoomed out, a frame is a
// hundred thousand one-pixel pieces of wire and thousands of boxes a few
// pixels wide; through a painter each row of each costs a clipped span,
// where here it costs a store. The image is kept from frame to frame.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>

#include <cstddef>
#include <vector>

class QPainter;

namespace quarnel {

class RTLPixelLayer {
 public:
  /// Starts a frame over `area` (in the painter's untransformed pixels),
  /// every pixel `background`.
  void begin(const QRect& area, QRgb background);
  /// Fills the pixels of `rect` that lie in the area.
  void fill(const QRect& rect, QRgb color);
  /// Pixels `from` to `to` of row `y`, ends included.
  void row(int y, int from, int to, QRgb color);
  /// Pixels `from` to `to` of column `x`, ends included.
  struct Column {
    int x = 0, from = 0, to = 0;
  };
  /// Many columns, written a row at a time: a column by itself steps a
  /// row's length through memory at every pixel.
  void columns(std::vector<Column> runs, QRgb color);
  /// A line one pixel wide from `a` to `b`, both ends included.
  void line(QPoint a, QPoint b, QRgb color);
  /// A box with a one-pixel `border` round its `inside`; one too small to
  /// have an inside is all border, so that it still shows.
  void box(const QRect& rect, QRgb inside, QRgb border);
  /// Puts the frame on `painter` where its area lies.
  void drawOn(QPainter& painter) const;
  const QImage& image() const { return image_; }
  const QRect& area() const { return area_; }

 private:
  void put(int x, int y, QRgb color);
  QRgb* at(int x, int y) const {
    return bits_ + std::size_t(y - area_.top()) * stride_ + std::size_t(x - area_.left());
  }

  QRect area_;
  QRgb background_ = 0;
  QImage image_;
  QRgb* bits_ = nullptr;
  std::size_t stride_ = 0;  ///< pixels from one row to the next
};

}  // namespace quarnel
