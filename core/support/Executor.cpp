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

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this](std::stop_token stop) { run(stop); }) {}

SerialQueue::~SerialQueue() {
  thread_.request_stop();
  thread_.join();
}

void SerialQueue::post(Work work) { postAfter(std::chrono::milliseconds{0}, std::move(work)); }

void SerialQueue::postAfter(std::chrono::milliseconds delay, Work work) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace(std::pair{std::chrono::steady_clock::now() + delay, sequence_++}, std::move(work));
  }
  wake_.notify_one();
}

void SerialQueue::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (!queue_.empty() && queue_.begin()->first.first <= now) {
      Work work = std::move(queue_.begin()->second);
      queue_.erase(queue_.begin());
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    if (stop.stop_requested()) return;
    if (queue_.empty()) {
      wake_.wait(lock, stop, [&] { return !queue_.empty(); });
    } else {
      // Work posted meanwhile for an earlier time ends the wait: a post
      // never waits for a later timer.
      const auto due = queue_.begin()->first.first;
      wake_.wait_until(lock, stop, due, [&] { return queue_.begin()->first.first < due; });
    }
  }
}

}  // namespace quarnel
