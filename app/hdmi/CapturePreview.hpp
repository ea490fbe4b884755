#pragma once
// The live picture of an open capture, fitted into the view with its
// aspect kept on black; repainted only when a new frame arrived. While
// the keyboard and mouse forwarding captures, the view grabs the keyboard
// and mouse (the pointer hidden in Moves mode) and hands their events to
// the forwarding; Control-Escape, another window or losing the focus give
// them back.

#include "avcapture/CaptureSource.hpp"
#include "workspace/HIDInputActivity.hpp"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace quarnel {

class HIDEventFilter;

class CapturePreview final : public QWidget {
  Q_OBJECT
 public:
  CapturePreview(std::shared_ptr<CaptureSource> source, HIDInputActivity& hid, QWidget* parent = nullptr);
  ~CapturePreview() override;

  /// The rectangle the picture takes in a view of `view` for frames of `frame`.
  static QRectF pictureRect(QSizeF view, QSizeF frame);
  /// The frame pixel under a point of the view; none outside the picture.
  static std::optional<QPoint> framePixel(QPointF point, QSizeF view, QSize frame);
  const QImage& shownImage() const { return image_; }
  /// Takes the newest frame when one came since the last look.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyCaptureState();

  std::shared_ptr<CaptureSource> source_;
  HIDInputActivity& hid_;
  std::unique_ptr<HIDEventFilter> filter_;
  QTimer* timer_ = nullptr;
  QImage image_;
  std::int64_t shownFrame_ = -1;
  bool grabbed_ = false;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
