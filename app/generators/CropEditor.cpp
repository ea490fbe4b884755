/*
 * Turns mouse drags on a scaled picture into parts measured in image pixels. setImage fixes the
 * scale and the widget's size, and painting and imagePoint both go by that same scale, so what is
 * drawn and what is hit agree. A press is only remembered; the first real move decides between
 * drawing and moving, and each move emits cropChanged. The stored part changes through setCrop
 * alone, so the outline follows the mouse only as the receiver of the signal hands parts back.
 */
#include "generators/CropEditor.hpp"

#include "generators/PixelPreview.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

struct Span {
  std::int64_t low = 0;
  std::int64_t high = 0;
};

// Example with grid 8 and length 64: a drag from 18 back to 5 gives low 0 and high 24. With length
// 20, a drag from 17 to 20 gives 16 to 20, since the picture's end wins over the grid.
Span drawnSpan(double a, double b, std::int64_t grid, std::int64_t length) {
  auto low = std::int64_t(std::floor(std::min(a, b) / double(grid))) * grid;
  auto high = std::int64_t(std::ceil(std::max(a, b) / double(grid))) * grid;
  low = std::min(std::max<std::int64_t>(low, 0), length - 1);
  high = std::min(high, length);
  // A drag along one grid line has no extent: 16 to 16 becomes 16 to 24, so a span is never empty.
  if (low >= high) high = std::min(low + grid, length);
  return {low, high};
}

std::int64_t onGrid(double value, std::int64_t grid) { return std::int64_t(std::round(value / double(grid))) * grid; }

}  // namespace

CropEditor::CropEditor(QSizeF maxSize, QWidget* parent) : QWidget(parent), maxSize_(maxSize) {
  setObjectName("cropEditor");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::CrossCursor);
}

// A 1000 × 500 picture in 400 × 400 gets min(0.4, 0.8, 8) = 0.4; a 16 × 16 one would get 25 and
// stops at 8. Sizes below 1 count as 1, which avoids a division by zero.
double CropEditor::scaleFor(std::int64_t width, std::int64_t height, QSizeF maxSize) {
  return std::min({maxSize.width() / double(std::max<std::int64_t>(width, 1)),
                   maxSize.height() / double(std::max<std::int64_t>(height, 1)), 8.0});
}

double CropEditor::scale() const { return scaleFor(width_, height_, maxSize_); }

QSize CropEditor::sizeHint() const {
  return QSize(int(std::lround(double(width_) * scale())), int(std::lround(double(height_) * scale())));
}

void CropEditor::setImage(const RGBAImage& image, const std::string& source) {
  if (image.width == width_ && image.height == height_ && source == source_ && !picture_.isNull()) return;
  // Width and height must be set before sizeHint() and scale() are called below, as both read
  // them.
  width_ = std::max<std::int64_t>(image.width, 1);
  height_ = std::max<std::int64_t>(image.height, 1);
  source_ = source;
  const QImage shown = PixelPreview::picture(image);
  const QSize size = sizeHint();
  // Enlarged pixels stay sharp blocks; a shrunk picture is smoothed.
  picture_ = shown.isNull() ? QPixmap()
                            : QPixmap::fromImage(shown.scaled(size, Qt::IgnoreAspectRatio,
                                                              scale() >= 1 ? Qt::FastTransformation
                                                                           : Qt::SmoothTransformation));
  setFixedSize(size);
  update();
}

// Emits no cropChanged, so a receiver may answer the signal by calling this without starting a
// loop.
void CropEditor::setCrop(const Crop& crop) {
  if (crop == crop_) return;
  crop_ = crop;
  update();
}

CropEditor::Crop CropEditor::drawn(QPointF start, QPointF current, std::int64_t snap, std::int64_t width,
                                   std::int64_t height) {
  const auto grid = std::max<std::int64_t>(snap, 1);
  const auto x = drawnSpan(start.x(), current.x(), grid, width);
  const auto y = drawnSpan(start.y(), current.y(), grid, height);
  return {x.low, y.low, x.high - x.low, y.high - y.low};
}

CropEditor::Crop CropEditor::moved(const Crop& part, QPointF start, QPointF current, std::int64_t snap,
                                   std::int64_t width, std::int64_t height) {
  const auto grid = std::max<std::int64_t>(snap, 1);
  // The new position is rounded, not the distance: with grid 8, a part at 5 dragged by 2 lands on
  // 8.
  const auto x = onGrid(double(part.x) + current.x() - start.x(), grid);
  const auto y = onGrid(double(part.y) + current.y() - start.y(), grid);
  // Limiting comes after rounding, so at the far edge a part may leave the grid: 24 wide in a
  // picture of 100, it stops at 76.
  return {std::min(std::max<std::int64_t>(x, 0), width - part.width),
          std::min(std::max<std::int64_t>(y, 0), height - part.height), part.width, part.height};
}

QPointF CropEditor::imagePoint(QPointF at) const {
  const double s = scale();
  // The far edge itself is allowed, so that a drag past the border still reaches the last pixel.
  return {std::clamp(at.x() / s, 0.0, double(width_)), std::clamp(at.y() / s, 0.0, double(height_))};
}

void CropEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double s = scale();
  const QRectF whole(0, 0, double(width_) * s, double(height_) * s);
  PixelPreview::paintCheckerboard(painter, whole, 6);
  if (picture_.isNull()) painter.fillRect(whole, palette().color(QPalette::Midlight));
  else painter.drawPixmap(0, 0, picture_);
  const QRectF part(double(crop_.x) * s, double(crop_.y) * s, double(crop_.width) * s, double(crop_.height) * s);
  QPainterPath dim;
  // With the odd-even rule the area inside both rectangles stays unfilled, so only the
  // surroundings of the part are darkened.
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(whole);
  dim.addRect(part);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(dim, QColor(0, 0, 0, 128));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  // Moving the outline in by half its pen width keeps it within the part; the minimum of 2 keeps a
  // tiny part's rectangle from turning negative.
  painter.drawRect(QRectF(part.topLeft(), QSizeF(std::max(part.width(), 2.0), std::max(part.height(), 2.0)))
                       .adjusted(1, 1, -1, -1));
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawRect(whole.adjusted(0.5, 0.5, -0.5, -0.5));
}

void CropEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  press_ = event->position();
  drag_.reset();
}

void CropEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!press_) return;
  if (!drag_) {
    // The drag starts once the pointer has moved.
    if ((event->position() - *press_).manhattanLength() < 1) return;
    const QPointF start = imagePoint(*press_);
    const bool inside = start.x() >= double(crop_.x) && start.x() < double(crop_.x + crop_.width) &&
                        start.y() >= double(crop_.y) && start.y() < double(crop_.y + crop_.height);
    // The part is copied as it was at the start. Later moves measure from this copy, because crop_
    // may change during the drag and the distance would then be added repeatedly.
    drag_ = Drag{start, inside ? std::optional(crop_) : std::nullopt};
  }
  const QPointF current = imagePoint(event->position());
  const auto part = drag_->moving ? moved(*drag_->moving, drag_->start, current, snap_, width_, height_)
                                  : drawn(drag_->start, current, snap_, width_, height_);
  Q_EMIT cropChanged(part);
}

void CropEditor::mouseReleaseEvent(QMouseEvent*) {
  press_.reset();
  drag_.reset();
}

}  // namespace quarnel
