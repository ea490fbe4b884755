#pragma once
// An HDMI capture adapter read through Qt Multimedia (QCamera into a
// QVideoSink, GStreamer underneath): opened at the chosen size when the
// adapter offers it, frames counted as they come and converted to RGB only
// when a request is due or the preview asks for the newest one.

#include "avcapture/CaptureSource.hpp"
#include "avcapture/FrameRequests.hpp"
#include "support/Executor.hpp"

#include <QObject>
#include <QVideoFrame>

#include <memory>
#include <mutex>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace quarnel {

class QtVideoCaptureSession final : public QObject, public CaptureSource {
  Q_OBJECT
 public:
  QtVideoCaptureSession(VideoInputDevice device, std::optional<CaptureSize> size, Executor& main);
  ~QtVideoCaptureSession() override;

  const VideoInputDevice& device() const override { return device_; }
  void start(Started done) override;
  void stop() override;
  void frame(std::int64_t skip, std::chrono::milliseconds timeout, FrameDone done) override;
  std::shared_ptr<const CapturedFrame> latestFrame() const override;
  std::int64_t framesSeen() const override { return requests_->framesSeen(); }

  /// A video frame as RGB bytes; none when it can't be mapped.
  static std::optional<CapturedFrame> converted(const QVideoFrame& frame, const std::string& device);

 private:
  void finishStart(std::expected<void, Failure> outcome);

  VideoInputDevice device_;
  std::optional<CaptureSize> size_;
  Executor& main_;
  std::shared_ptr<FrameRequests> requests_;
  QCamera* camera_ = nullptr;
  QMediaCaptureSession* session_ = nullptr;
  QVideoSink* sink_ = nullptr;
  std::optional<Started> starting_;
  mutable std::mutex latestMutex_;
  QVideoFrame latest_;
  mutable std::shared_ptr<const CapturedFrame> latestConverted_;
  mutable std::int64_t latestConvertedAt_ = -1;
};

}  // namespace quarnel
