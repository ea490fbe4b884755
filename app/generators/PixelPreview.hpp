#pragma once
// A picture as an image ROM's reader sends it: pixel for pixel, enlarged
// by whole numbers only, never smoothed, over a checkerboard that shows
// transparent pixels. With no picture, a grey placeholder stands in, with
// the sentence that says why there is none, in its tone.

#include "generation/images/RGBAImage.hpp"
#include "support/StatusColours.hpp"

#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace quarnel {

class PixelPreview final : public QWidget {
  Q_OBJECT
 public:
  PixelPreview(double maxSide, QWidget* parent);

  void setImage(const std::optional<RGBAImage>& image);
  bool hasImage() const { return !picture_.isNull(); }
  /// What the placeholder says while there is no picture: a note, or in
  /// the tone of a problem (warning) or a failure.
  void setMessage(const QString& text, std::optional<StatusColours::Tone> tone = std::nullopt);
  const QString& message() const { return message_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  /// The image's pixels as a picture (none for an empty image).
  static QImage picture(const RGBAImage& image);
  /// Whole enlargement up to `maxSide`, or the fraction that fits it.
  static double factor(std::int64_t width, std::int64_t height, double maxSide);
  /// Light grey squares with darker ones where row + column is even.
  static void paintCheckerboard(QPainter& painter, const QRectF& area, double square);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double maxSide_;
  QImage picture_;
  QString message_;
  std::optional<StatusColours::Tone> tone_;
};

}  // namespace quarnel
