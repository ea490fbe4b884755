#pragma once
// The picture on which the part of an image ROM's source is chosen by
// dragging: the whole picture scaled to fit (up to 8 times, unsmoothed
// when enlarged), everything outside the part dimmed and the part
// outlined. A drag from outside the part draws a new one on the snap grid;
// a drag from inside moves it. The editor only reports parts: its owner
// corrects and stores them and shows the stored one.

#include "generators/ImageROMRequest.hpp"
#include "generation/images/RGBAImage.hpp"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace quarnel {

class CropEditor final : public QWidget {
  Q_OBJECT
 public:
  using Crop = ImageROMRequest::Crop;
  CropEditor(QSizeF maxSize, QWidget* parent);

  /// A new picture is drawn again only when its size or source differ.
  void setImage(const RGBAImage& image, const std::string& source);
  void setCrop(const Crop& crop);
  void setSnap(std::int64_t snap) { snap_ = snap; }
  const Crop& crop() const { return crop_; }
  double scale() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  /// min(width ÷ W, height ÷ H, 8).
  static double scaleFor(std::int64_t width, std::int64_t height, QSizeF maxSize);
  /// A new part spanned from `start` to `current` (image pixels), its
  /// edges moved outwards onto the grid of `snap`.
  static Crop drawn(QPointF start, QPointF current, std::int64_t snap, std::int64_t width, std::int64_t height);
  /// `part` moved by the drag from `start` to `current`, on the grid,
  /// kept inside the picture.
  static Crop moved(const Crop& part, QPointF start, QPointF current, std::int64_t snap, std::int64_t width,
                    std::int64_t height);

 Q_SIGNALS:
  void cropChanged(const ImageROMRequest::Crop& crop);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointF imagePoint(QPointF at) const;

  QSizeF maxSize_;
  std::int64_t width_ = 1;
  std::int64_t height_ = 1;
  std::string source_;
  QPixmap picture_;  ///< scaled to the display size once per picture
  Crop crop_;
  std::int64_t snap_ = 8;
  std::optional<QPointF> press_;
  /// The drag under way: where it began and, when moving, the part then.
  struct Drag {
    QPointF start;
    std::optional<Crop> moving;
  };
  std::optional<Drag> drag_;
};

}  // namespace quarnel
