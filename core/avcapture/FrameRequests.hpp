#pragma once
// The waiting frame requests of a video capture, shared by every capture
// source: frames are counted as they arrive (on any thread), a frame is
// converted only when a request is due, once for all requests due at it,
// and each request is answered exactly once on the main executor: with
// the frame, NoFrame once its time-out passed without any frame arriving,
// or Cancelled when the capture stops.

#include "avcapture/CaptureSource.hpp"
#include "support/Executor.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quarnel {

class FrameRequests : public std::enable_shared_from_this<FrameRequests> {
 public:
  explicit FrameRequests(Executor& main) : main_(main) {}

  /// Registers a request; its time-out runs on the main executor, again
  /// while frames still arrive.
  void request(std::int64_t skip, std::chrono::milliseconds timeout, CaptureSource::FrameDone done);
  /// One frame arrived; `convert` runs only when a request is due.
  void deliver(const std::function<std::optional<CapturedFrame>()>& convert);
  /// Answers every waiting request with Cancelled.
  void cancelAll();
  std::int64_t framesSeen() const;
  std::shared_ptr<const CapturedFrame> latest() const;
  /// Keeps a frame for the live picture (the stand-in converts every frame anyway).
  void setLatest(std::shared_ptr<const CapturedFrame> frame);

 private:
  struct Waiting {
    std::int64_t after = 0;
    CaptureSource::FrameDone done;
  };
  std::optional<CaptureSource::FrameDone> take(std::uint64_t id);
  void expireUnlessFramesCame(std::uint64_t id, std::int64_t seen, std::chrono::milliseconds timeout);

  Executor& main_;
  mutable std::mutex mutex_;
  std::int64_t framesSeen_ = 0;
  std::uint64_t nextID_ = 0;
  std::map<std::uint64_t, Waiting> waiting_;
  std::shared_ptr<const CapturedFrame> latest_;
};

}  // namespace quarnel
