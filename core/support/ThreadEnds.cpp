/*
 * Wakes a waiting owner when a mark's last holder lets go; each mark shares ownership of the mutex
 * and condition, so it may outlive the ThreadEnds.
 */
#include "support/ThreadEnds.hpp"

namespace quarnel {
namespace {

// Its weak copies have expired by the time its destructor tells.
template <class Shared>
struct ThreadEndMark {
  explicit ThreadEndMark(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
  ~ThreadEndMark() {
    const std::lock_guard lock(shared->mutex);
    shared->changed.notify_all();
  }
  ThreadEndMark(const ThreadEndMark&) = delete;
  ThreadEndMark& operator=(const ThreadEndMark&) = delete;
  std::shared_ptr<Shared> shared;
};

}  // namespace

ThreadEnds::Mark ThreadEnds::mark() const { return std::make_shared<ThreadEndMark<Shared>>(shared_); }

bool ThreadEnds::waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& ended) const {
  std::unique_lock lock(shared_->mutex);
  // The condition runs with the mutex held, so it must not release a mark's last reference: that
  // destructor locks the same mutex.
  return shared_->changed.wait_for(lock, limit, ended);
}

}  // namespace quarnel
