/*
 * Runs one camera as a capture source, reporting the outcome of its start once and answering frame
 * requests through a shared request queue. Success, failure, the time limit and stop() all end a
 * start through finishStart(), where the first to come wins. Frames take two paths: pushed to the
 * queue as they arrive, or pulled by latestFrame(), which keeps its last conversion.
 */
#include "hdmi/QtVideoCaptureSession.hpp"

#include <QTimer>

namespace quarnel {

namespace {

std::optional<CapturedFrame> named(std::optional<CapturedFrame> frame, const std::string& device) {
  if (frame) frame->device = device;
  return frame;
}

}  // namespace

QtVideoCaptureSession::QtVideoCaptureSession(VideoInputDevice device, std::optional<CaptureSize> size, Executor& main)
    : device_(std::move(device)), size_(size), main_(main), requests_(std::make_shared<FrameRequests>(main)) {}

QtVideoCaptureSession::~QtVideoCaptureSession() {
  requests_->cancelAll();
  camera_.reset();
}

void QtVideoCaptureSession::finishStart(std::expected<void, Failure> outcome) {
  // Empty once an outcome has been reported: if the camera becomes active after 2 seconds, the
  // timer at 10 finds nothing to finish.
  if (!starting_) return;
  auto done = std::move(*starting_);
  starting_.reset();
  main_.post([done = std::move(done), outcome] { done(outcome); });
}

void QtVideoCaptureSession::start(Started done) {
  starting_ = std::move(done);
  const auto backend = MediaBackend::shared();
  if (!backend) return finishStart(std::unexpected(Failure{Failure::CouldNotOpen{backend.error()}}));
  MediaBackend::CameraCalls calls;
  // Frames are counted on the pipeline's thread and converted only for a request that is due.
  calls.frame = [requests = requests_, name = device_.name](MediaBackend::Frame frame) {
    requests->deliver([frame = std::move(frame), name] { return named(frame(), name); });
  };
  calls.active = [this] { finishStart({}); };
  calls.failed = [this](std::string text) { finishStart(std::unexpected(Failure{Failure::CouldNotOpen{std::move(text)}})); };
  camera_ = (*backend)->openCamera(device_.id, size_, std::move(calls));
  if (!camera_) return finishStart(std::unexpected(Failure{Failure::NotFound{}}));
  QTimer::singleShot(10000, this, [this] {
    finishStart(std::unexpected(Failure{Failure::CouldNotOpen{"the adapter didn't start within 10 seconds"}}));
  });
}

void QtVideoCaptureSession::stop() {
  if (camera_) camera_->stop();
  requests_->cancelAll();
  // Reports a cancelled start only while one is pending; after a finished start it does nothing.
  finishStart(std::unexpected(Failure{Cancelled{}}));
}

void QtVideoCaptureSession::frame(std::int64_t skip, std::chrono::milliseconds timeout, FrameDone done) {
  requests_->request(skip, timeout, std::move(done));
}

std::shared_ptr<const CapturedFrame> QtVideoCaptureSession::latestFrame() const {
  // Read before the frame is fetched: one that arrives in between raises the count, so the next
  // call converts again instead of taking the older picture for current.
  const std::int64_t seen = framesSeen();
  if (seen == latestConvertedAt_) return latestConverted_;
  const auto frame = camera_ ? camera_->newest() : MediaBackend::Frame{};
  if (!frame) return latestConverted_;
  if (auto rgb = named(frame(), device_.name)) latestConverted_ = std::make_shared<const CapturedFrame>(std::move(*rgb));
  // Noted even when the conversion fails, so the previous picture stays and the same frame isn't
  // tried again.
  latestConvertedAt_ = seen;
  return latestConverted_;
}

}  // namespace quarnel
