#include "hdmi/QtVideoCaptureSession.hpp"

#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoSink>

namespace quarnel {

QtVideoCaptureSession::QtVideoCaptureSession(VideoInputDevice device, std::optional<CaptureSize> size, Executor& main)
    : device_(std::move(device)), size_(size), main_(main), requests_(std::make_shared<FrameRequests>(main)) {}

QtVideoCaptureSession::~QtVideoCaptureSession() {
  requests_->cancelAll();
  if (camera_) camera_->stop();
}

std::optional<CapturedFrame> QtVideoCaptureSession::converted(const QVideoFrame& frame, const std::string& device) {
  QImage image = frame.toImage();
  if (image.isNull()) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGB888);
  CapturedFrame captured;
  captured.width = image.width();
  captured.height = image.height();
  captured.device = device;
  captured.date = std::chrono::system_clock::now();
  const std::size_t row = std::size_t(image.width()) * 3;
  captured.rgb.resize(row * std::size_t(image.height()));
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), row, captured.rgb.begin() + std::ptrdiff_t(row * std::size_t(y)));
  return captured;
}

void QtVideoCaptureSession::finishStart(std::expected<void, Failure> outcome) {
  if (!starting_) return;
  auto done = std::move(*starting_);
  starting_.reset();
  main_.post([done = std::move(done), outcome] { done(outcome); });
}

void QtVideoCaptureSession::start(Started done) {
  starting_ = std::move(done);
  std::optional<QCameraDevice> found;
  for (const QCameraDevice& camera : QMediaDevices::videoInputs())
    if (camera.id().toStdString() == device_.id) found = camera;
  if (!found) return finishStart(std::unexpected(Failure{Failure::NotFound{}}));
  camera_ = new QCamera(*found, this);
  if (size_)
    for (const auto& format : found->videoFormats())
      if (format.resolution() == QSize(int(size_->width), int(size_->height))) {
        camera_->setCameraFormat(format);
        break;
      }
  session_ = new QMediaCaptureSession(this);
  sink_ = new QVideoSink(this);
  session_->setCamera(camera_);
  session_->setVideoSink(sink_);
  // Frames may come on the pipeline's thread: counted there, kept for the
  // preview, converted only for a request that is due.
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    {
      std::lock_guard lock(latestMutex_);
      latest_ = frame;
    }
    requests_->deliver([frame, name = device_.name] { return converted(frame, name); });
  }, Qt::DirectConnection);
  connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
    finishStart(std::unexpected(Failure{Failure::CouldNotOpen{text.toStdString()}}));
  });
  connect(camera_, &QCamera::activeChanged, this, [this](bool active) {
    if (active) finishStart({});
  });
  QTimer::singleShot(10000, this, [this] {
    finishStart(std::unexpected(Failure{Failure::CouldNotOpen{"the adapter didn't start within 10 seconds"}}));
  });
  camera_->start();
}

void QtVideoCaptureSession::stop() {
  if (camera_) camera_->stop();
  requests_->cancelAll();
  finishStart(std::unexpected(Failure{Cancelled{}}));
}

void QtVideoCaptureSession::frame(std::int64_t skip, std::chrono::milliseconds timeout, FrameDone done) {
  requests_->request(skip, timeout, std::move(done));
}

std::shared_ptr<const CapturedFrame> QtVideoCaptureSession::latestFrame() const {
  const std::int64_t seen = framesSeen();
  if (seen == latestConvertedAt_) return latestConverted_;
  QVideoFrame frame;
  {
    std::lock_guard lock(latestMutex_);
    frame = latest_;
  }
  if (!frame.isValid()) return latestConverted_;
  if (auto rgb = converted(frame, device_.name)) latestConverted_ = std::make_shared<const CapturedFrame>(std::move(*rgb));
  latestConvertedAt_ = seen;
  return latestConverted_;
}

}  // namespace quarnel
