/*
 * Keeps posted work ordered by due time and runs it on the calling thread as the clock is moved by
 * hand. The mutex guards the clock, the sequence number and the queue.
 */
#include "support/Executor.hpp"

namespace quarnel {

void ManualExecutor::post(Work work) { postAfter(std::chrono::milliseconds{0}, std::move(work)); }

void ManualExecutor::postAfter(std::chrono::milliseconds delay, Work work) {
  std::lock_guard lock(mutex_);
  queue_.emplace(std::pair{now_ + delay, sequence_++}, std::move(work));
}

bool ManualExecutor::runOneDue() {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.begin()->first.first > now_) return false;
    work = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
  }
  // Runs without the lock, since the work may itself post or ask for the time.
  work();
  return true;
}

std::size_t ManualExecutor::runPending() {
  std::size_t count = 0;
  while (runOneDue()) ++count;
  return count;
}

std::size_t ManualExecutor::advance(std::chrono::milliseconds by) {
  std::size_t count = runPending();
  const auto target = now() + by;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || queue_.begin()->first.first > target) {
        now_ = target;
        break;
      }
      // Stops at each due time on the way: in `advance(100)` from 0, work due at 30 that posts
      // with delay 50 has that run at 80.
      now_ = std::max(now_, queue_.begin()->first.first);
    }
    count += runPending();
  }
  return count + runPending();
}

std::chrono::milliseconds ManualExecutor::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::size_t ManualExecutor::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace quarnel
