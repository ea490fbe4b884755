/*
 * Matches waiting callbacks with arriving frames. A request is stored in a map together with the
 * frame count it must wait past; deliver() raises the count and takes out what is due, while a
 * timer or cancelAll() may take an entry out first. The mutex guards the map, the count and the
 * latest frame, and callbacks are posted or called only after it is released, so they may make new
 * requests.
 */
#include "avcapture/FrameRequests.hpp"

#include <vector>

namespace quarnel {

void FrameRequests::request(std::int64_t skip, std::chrono::milliseconds timeout, CaptureSource::FrameDone done) {
  std::uint64_t id = 0;
  std::int64_t seen = 0;
  {
    const std::lock_guard lock(mutex_);
    id = nextID_++;
    seen = framesSeen_;
    // `skip` counts from the first frame seen, not from this request: with skip 5 the sixth frame
    // answers if none came before, but after ten frames the eleventh does.
    waiting_[id] = {std::max(framesSeen_, skip), std::move(done)};
  }
  expireUnlessFramesCame(id, seen, timeout);
}

// A request waiting for frames that still come (a slow adapter, or the
// skipped frames of a busy machine) keeps waiting: only a whole time-out
// without any frame is NoFrame.
void FrameRequests::expireUnlessFramesCame(std::uint64_t id, std::int64_t seen, std::chrono::milliseconds timeout) {
  main_.postAfter(timeout, [weak = weak_from_this(), id, seen, timeout] {
    const auto self = weak.lock();
    if (!self) return;
    const auto now = self->framesSeen();
    // With a time-out of 1000 ms and the last frame at 900 ms, the check at 1000 ms waits again
    // and the one at 2000 ms answers NoFrame.
    if (now != seen) return self->expireUnlessFramesCame(id, now, timeout);
    if (auto expired = self->take(id)) (*expired)(std::unexpected(CaptureSource::Failure{CaptureSource::Failure::NoFrame{}}));
  });
}

// Whoever removes the entry under the lock owns the answer, so a time-out that runs after delivery
// or cancelling finds nothing and stays silent.
std::optional<CaptureSource::FrameDone> FrameRequests::take(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const auto found = waiting_.find(id);
  if (found == waiting_.end()) return std::nullopt;
  auto done = std::move(found->second.done);
  waiting_.erase(found);
  return done;
}

void FrameRequests::deliver(const std::function<std::optional<CapturedFrame>()>& convert) {
  std::vector<CaptureSource::FrameDone> due;
  {
    const std::lock_guard lock(mutex_);
    ++framesSeen_;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.after < framesSeen_) {
        due.push_back(std::move(it->second.done));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (due.empty()) return;
  // Converted outside the lock, once for every request due at this frame.
  const auto frame = convert();
  // If the conversion failed, these requests get NoFrame; they have already left the map and
  // aren't tried again at the next frame.
  for (auto& done : due)
    main_.post([done = std::move(done), frame] {
      if (frame) done(*frame);
      else done(std::unexpected(CaptureSource::Failure{CaptureSource::Failure::NoFrame{}}));
    });
}

void FrameRequests::cancelAll() {
  std::map<std::uint64_t, Waiting> taken;
  {
    const std::lock_guard lock(mutex_);
    // A request registered after this swap isn't cancelled by this call.
    taken.swap(waiting_);
  }
  for (auto& [id, waiting] : taken)
    main_.post([done = std::move(waiting.done)] { done(std::unexpected(CaptureSource::Failure{Cancelled{}})); });
}

std::int64_t FrameRequests::framesSeen() const {
  const std::lock_guard lock(mutex_);
  return framesSeen_;
}

std::shared_ptr<const CapturedFrame> FrameRequests::latest() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

void FrameRequests::setLatest(std::shared_ptr<const CapturedFrame> frame) {
  const std::lock_guard lock(mutex_);
  latest_ = std::move(frame);
}

}  // namespace quarnel
