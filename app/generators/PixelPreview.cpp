/*
 * Turns an RGBA buffer into a QImage it keeps, works out the scale at which it fits the side
 * limit, and paints it over a checkerboard. setImage goes through picture(), whose null result
 * stands for no image and switches both sizeHint and paintEvent to the placeholder. factor sets
 * the size hint, and paintEvent draws the picture into that same size, so layout and drawing
 * agree.
 */
#include "generators/PixelPreview.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnel {

PixelPreview::PixelPreview(double maxSide, QWidget* parent) : QWidget(parent), maxSide_(maxSide) {
  setObjectName("pixelPreview");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QImage PixelPreview::picture(const RGBAImage& image) {
  // A buffer shorter than width × height × 4 bytes gives the null picture too, which keeps the row
  // copies below from reading past its end.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < std::size_t(image.width * image.height * 4))
    return {};
  QImage picture(int(image.width), int(image.height), QImage::Format_RGBA8888);
  for (int y = 0; y < picture.height(); ++y)
    std::memcpy(picture.scanLine(y), image.pixels.data() + std::size_t(y) * std::size_t(image.width) * 4,
                std::size_t(image.width) * 4);
  return picture;
}

double PixelPreview::factor(std::int64_t width, std::int64_t height, double maxSide) {
  // The 1 keeps the division defined for a zero-sized picture. With maxSide 256, 100 × 60 gives
  // floor(2.56) = 2, while 512 × 100 gives 0.5.
  const double longest = double(std::max<std::int64_t>({width, height, 1}));
  const double fit = maxSide / longest;
  return longest <= maxSide ? std::max(1.0, std::floor(fit)) : fit;
}

void PixelPreview::paintCheckerboard(QPainter& painter, const QRectF& area, double square) {
  painter.fillRect(area, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
  // The extra column covers a partial square at the edge: 100 wide with squares of 6 gives 16 + 1
  // = 17 columns, 102 in all, and the clip cuts the overhang.
  const int columns = int(std::floor(area.width() / square)) + 1;
  const int rows = int(std::floor(area.height() / square)) + 1;
  const QColor dark = QColor::fromRgbF(0.65f, 0.65f, 0.65f);
  painter.save();
  painter.setClipRect(area);
  for (int r = 0; r < rows; ++r)
    for (int c = r % 2; c < columns; c += 2)
      painter.fillRect(QRectF(area.left() + c * square, area.top() + r * square, square, square), dark);
  painter.restore();
}

void PixelPreview::setImage(const std::optional<RGBAImage>& image) {
  picture_ = image ? picture(*image) : QImage();
  updateGeometry();
  update();
}

void PixelPreview::setMessage(const QString& text, std::optional<StatusColours::Tone> tone) {
  if (text == message_ && tone == tone_) return;
  message_ = text;
  tone_ = tone;
  setAccessibleDescription(text);
  update();
}

QSize PixelPreview::sizeHint() const {
  if (picture_.isNull()) return QSize(int(0.6 * maxSide_), int(0.45 * maxSide_));
  const double f = factor(picture_.width(), picture_.height(), maxSide_);
  return QSize(std::max(1, int(std::lround(picture_.width() * f))), std::max(1, int(std::lround(picture_.height() * f))));
}

void PixelPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF frame(QPointF(0, 0), QSizeF(sizeHint()));
  if (picture_.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Midlight));
    if (message_.isEmpty()) return;
    painter.setPen(tone_ ? StatusColours::of(*tone_, palette()) : palette().color(QPalette::PlaceholderText));
    const QString mark = !tone_ ? QString() : *tone_ == StatusColours::Tone::failure ? QString::fromUtf8("✗ ")
                                                                                      : QString::fromUtf8("⚠ ");
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, mark + message_);
    return;
  }
  paintCheckerboard(painter, frame, 6);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(frame, picture_);
  painter.setPen(palette().color(QPalette::Mid));
  // Half a pixel inwards puts the one-pixel line on pixel centres, inside the picture's edge.
  painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quarnel
