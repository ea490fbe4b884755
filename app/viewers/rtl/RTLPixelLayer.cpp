/*
 * A plain pixel buffer for far views, written directly in memory and drawn onto the painter as one
 * image. Each frame starts with begin, which sets the area and clears it; shapes follow in the
 * same coordinates as that area, and drawOn comes last. Shapes are clipped to the area, and
 * without a buffer they draw nothing.
 */
#include "viewers/rtl/RTLPixelLayer.hpp"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cwchar>

namespace quarnel {

void RTLPixelLayer::begin(const QRect& area, QRgb background) {
  area_ = area.normalized();
  background_ = background;
  // An area of unchanged size reuses the image, so panning doesn't allocate one per frame.
  if (image_.size() != area_.size()) image_ = QImage(area_.size(), QImage::Format_RGB32);
  if (image_.isNull()) {
    bits_ = nullptr;
    return;
  }
  image_.fill(background);
  bits_ = reinterpret_cast<QRgb*>(image_.bits());
  // Counted in pixels rather than bytes, to match the type of bits_.
  stride_ = std::size_t(image_.bytesPerLine()) / sizeof(QRgb);
}

void RTLPixelLayer::fill(const QRect& rect, QRgb color) {
  const QRect shown = rect.normalized() & area_;
  for (int y = shown.top(); y <= shown.bottom(); ++y) row(y, shown.left(), shown.right(), color);
}

void RTLPixelLayer::row(int y, int from, int to, QRgb color) {
  from = std::max(from, area_.left());
  to = std::min(to, area_.right());
  if (!bits_ || y < area_.top() || y > area_.bottom() || from > to) return;
  // A far view is mostly long rows of wire: the C library fills 32-bit
  // words several at a time, where a plain loop stores one.
  static_assert(sizeof(wchar_t) == sizeof(QRgb));
  // Both ends are included: from 3 to 5 is three pixels.
  std::wmemset(reinterpret_cast<wchar_t*>(at(from, y)), std::bit_cast<wchar_t>(color), std::size_t(to - from + 1));
}

void RTLPixelLayer::columns(std::vector<Column> runs, QRgb color) {
  if (!bits_) return;
  // Trims each run to the area while testing it, and drops those left with nothing.
  std::erase_if(runs, [&](Column& run) {
    run.from = std::max(run.from, area_.top());
    run.to = std::min(run.to, area_.bottom());
    return run.x < area_.left() || run.x > area_.right() || run.from > run.to;
  });
  // Sorted by first row, the runs can be drawn row by row, which walks memory in order instead of
  // jumping a whole row for each pixel of a column.
  std::ranges::sort(runs, {}, &Column::from);
  std::vector<Column> open;
  auto next = runs.begin();
  for (int y = runs.empty() ? 0 : runs.front().from; next != runs.end() || !open.empty(); ++y) {
    for (; next != runs.end() && next->from == y; ++next) open.push_back(*next);
    QRgb* row = at(area_.left(), y);
    for (const Column& run : open) row[run.x - area_.left()] = color;
    std::erase_if(open, [&](const Column& run) { return run.to == y; });
    // Skips rows without runs; the minus one makes up for the loop's own step. With runs over rows
    // 2 to 3 and 10 to 12, y goes from 3 to 9 and then to 10.
    if (open.empty() && next != runs.end()) y = next->from - 1;
  }
}

void RTLPixelLayer::put(int x, int y, QRgb color) {
  if (bits_ && area_.contains(x, y)) *at(x, y) = color;
}

void RTLPixelLayer::line(QPoint a, QPoint b, QRgb color) {
  // Bresenham's: the few wires off the axes, which far views barely show.
  const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
  const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
  // The error decides which axis steps, and both may: (0,0) to (2,1) starts at 1 and puts (0,0),
  // (1,1), (2,1).
  for (int error = dx + dy;;) {
    put(a.x(), a.y(), color);
    if (a == b) return;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      a.rx() += sx;
    }
    if (twice <= dx) {
      error += dx;
      a.ry() += sy;
    }
  }
}

void RTLPixelLayer::box(const QRect& rect, QRgb inside, QRgb border) {
  fill(rect, border);
  // A box up to 2 pixels wide or high is all border, as no inside is left.
  if (rect.width() > 2 && rect.height() > 2) fill(rect.adjusted(1, 1, -1, -1), inside);
}

void RTLPixelLayer::drawOn(QPainter& painter) const {
  painter.save();
  // The area is in the view's own pixels, so the painter's pan and zoom must not apply to it.
  painter.resetTransform();
  // Without the memory for the image the view is at least cleared.
  if (bits_) painter.drawImage(area_.topLeft(), image_);
  else painter.fillRect(area_, QColor(background_));
  painter.restore();
}

}  // namespace quarnel
