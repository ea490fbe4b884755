/*
 * Polls the capture source on a timer, keeps its own copy of the newest frame and draws it scaled
 * to fit. pictureRect places the picture, and framePixel inverts the same placement so that the
 * event filter can turn pointer positions into frame pixels. Changes of the capture state or mouse
 * mode run applyCaptureState, which takes or returns the grabs. `hid` is held by reference and
 * must outlive the view.
 */
#include "hdmi/CapturePreview.hpp"

#include "hid/HIDEventFilter.hpp"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quarnel {

CapturePreview::CapturePreview(std::shared_ptr<CaptureSource> source, HIDInputActivity& hid, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), hid_(hid) {
  setObjectName("hdmiPreview");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(160, 90);
  filter_ = std::make_unique<HIDEventFilter>(hid_, this);
  filter_->setPicturePoint([this](QPointF at) -> std::optional<QPoint> {
    if (image_.isNull()) return std::nullopt;
    return framePixel(at, QSizeF(size()), image_.size());
  });
  timer_ = new QTimer(this);
  timer_->setInterval(33);
  connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
  timer_->start();
  subscriptions_.push_back(hid_.isCaptured.observe([this] { applyCaptureState(); }));
  subscriptions_.push_back(hid_.mouseMode.observe([this] { applyCaptureState(); }));
  refresh();
}

CapturePreview::~CapturePreview() {
  if (grabbed_) {
    releaseKeyboard();
    releaseMouse();
    unsetCursor();
  }
}

QRectF CapturePreview::pictureRect(QSizeF view, QSizeF frame) {
  if (frame.width() <= 0 || frame.height() <= 0 || view.width() <= 0 || view.height() <= 0) return {};
  // The smaller ratio fits both ways: 1920 × 1080 in 800 × 600 scales by 0.4167 to 800 × 450,
  // starting at y = 75.
  const double scale = std::min(view.width() / frame.width(), view.height() / frame.height());
  const QSizeF shown(frame.width() * scale, frame.height() * scale);
  return {QPointF((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2), shown};
}

std::optional<QPoint> CapturePreview::framePixel(QPointF point, QSizeF view, QSize frame) {
  const QRectF picture = pictureRect(view, QSizeF(frame));
  if (picture.isEmpty() || point.x() < picture.left() || point.y() < picture.top() || point.x() >= picture.right() ||
      point.y() >= picture.bottom())
    return std::nullopt;
  // The min guards against rounding up to the frame's width at the right edge.
  const int x = std::min(frame.width() - 1, int(std::floor((point.x() - picture.left()) / picture.width() * frame.width())));
  const int y = std::min(frame.height() - 1, int(std::floor((point.y() - picture.top()) / picture.height() * frame.height())));
  return QPoint(x, y);
}

void CapturePreview::refresh() {
  // Read before the frame is fetched: a frame arriving in between leaves the older count here, so
  // the next tick fetches again instead of missing it.
  const std::int64_t seen = source_->framesSeen();
  if (seen == shownFrame_) return;
  const auto frame = source_->latestFrame();
  if (!frame || frame->width < 1 || frame->height < 1) return;
  shownFrame_ = seen;
  // QImage only wraps the buffer, which may go once `frame` does, hence the copy. Rows are packed,
  // so the stride is given: width 161 takes 483 bytes, not the 484 of aligned rows.
  image_ = QImage(frame->rgb.data(), int(frame->width), int(frame->height), int(frame->width * 3), QImage::Format_RGB888)
               .copy();
  update();
}

void CapturePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(pictureRect(QSizeF(size()), QSizeF(image_.size())), image_);
}

void CapturePreview::applyCaptureState() {
  const bool capture = hid_.isCaptured.get();
  // Both observers land here, so `grabbed_` keeps a change of mouse mode from grabbing twice.
  if (capture && !grabbed_) {
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    grabMouse();
    grabbed_ = true;
  } else if (!capture && grabbed_) {
    releaseKeyboard();
    releaseMouse();
    grabbed_ = false;
  }
  if (capture && hid_.mouseMode.get() == HIDInputActivity::MouseMode::relative) setCursor(Qt::BlankCursor);
  else unsetCursor();
}

}  // namespace quarnel
