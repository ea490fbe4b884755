#include "viewers/rtl/RTLPixelLayer.hpp"

#include <QPainter>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

constexpr QRgb paper = 0xffffffff, ink = 0xff000000, tint = 0xff00ff00;

// Whatever is asked of it, the layer writes only its area's pixels, and
// writes them where the area lies.
TEST(RTLPixelLayerTest, WritesOnlyInsideItsAreaWhereTheAreaLies) {
  RTLPixelLayer layer;
  const QRect area(10, 20, 8, 6);
  layer.begin(area, paper);
  layer.row(20, -1'000, 1'000, ink);     // the top row, ends far outside
  layer.row(19, 0, 100, ink);            // above the area
  // The right column, one right of the area, and two that stop and start
  // again in it (a run after a row with none).
  layer.columns({{17, 0, 1'000}, {18, 0, 100}, {14, 21, 21}, {14, 23, 23}}, ink);
  layer.fill(QRect(-50, 24, 1'000, 1'000), ink);  // the two bottom rows
  layer.line(QPoint(0, 10), QPoint(14, 24), ink);  // in from the top left, to (14, 24)
  const QImage& image = layer.image();
  ASSERT_EQ(image.size(), area.size());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool diagonal = x == y && x <= 4;
      const bool inked = y == 0 || x == 7 || y >= 4 || diagonal || (x == 4 && (y == 1 || y == 3));
      EXPECT_EQ(image.pixel(x, y), inked ? ink : paper) << x << "," << y;
    }
  QImage target(40, 40, QImage::Format_RGB32);
  target.fill(tint);
  QPainter painter(&target);
  painter.scale(3, 3);  // put down in the painter's own pixels, whatever its transform
  layer.drawOn(painter);
  painter.end();
  EXPECT_EQ(target.pixel(9, 19), tint);
  EXPECT_EQ(target.pixel(10, 20), ink);
  EXPECT_EQ(target.pixel(12, 21), paper);
  EXPECT_EQ(target.pixel(18, 20), tint);
}

// A box keeps a one-pixel border round its inside; one with no room for
// an inside is all border, so that a tiny cell still shows.
TEST(RTLPixelLayerTest, BoxesTooSmallForAnInsideAreAllBorder) {
  RTLPixelLayer layer;
  layer.begin(QRect(0, 0, 20, 10), paper);
  layer.box(QRect(1, 1, 4, 4), tint, ink);
  layer.box(QRect(10, 1, 2, 5), tint, ink);
  const QImage& image = layer.image();
  EXPECT_EQ(image.pixel(1, 1), ink);
  EXPECT_EQ(image.pixel(4, 4), ink);
  EXPECT_EQ(image.pixel(2, 2), tint);
  EXPECT_EQ(image.pixel(3, 3), tint);
  EXPECT_EQ(image.pixel(5, 5), paper);
  for (int y = 1; y <= 5; ++y) {
    EXPECT_EQ(image.pixel(10, y), ink);
    EXPECT_EQ(image.pixel(11, y), ink);
  }
  EXPECT_EQ(image.pixel(12, 3), paper);
  // A frame of another size starts clean.
  layer.begin(QRect(0, 0, 5, 5), paper);
  EXPECT_EQ(layer.image().size(), QSize(5, 5));
  EXPECT_EQ(layer.image().pixel(2, 2), paper);
}

}  // namespace
}  // namespace quarnel
