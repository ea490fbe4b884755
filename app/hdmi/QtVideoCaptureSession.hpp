#pragma once
// An HDMI capture adapter read through Qt Multimedia (MediaBackend's
// camera, GStreamer underneath): opened at the chosen size when the adapter
// offers it, frames counted as they come and converted to RGB only when a
// request is due or the preview asks for the newest one.

#include "avcapture/CaptureSource.hpp"
#include "avcapture/FrameRequests.hpp"
#include "hdmi/MediaBackend.hpp"
#include "support/Executor.hpp"

#include <QObject>

#include <memory>
#include <optional>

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

 private:
  void finishStart(std::expected<void, Failure> outcome);

  VideoInputDevice device_;
  std::optional<CaptureSize> size_;
  Executor& main_;
  std::shared_ptr<FrameRequests> requests_;
  std::unique_ptr<MediaBackend::Camera> camera_;
  std::optional<Started> starting_;
  mutable std::shared_ptr<const CapturedFrame> latestConverted_;
  mutable std::int64_t latestConvertedAt_ = -1;
};

}  // namespace quarnel
