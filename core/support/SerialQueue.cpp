/*
 * Runs posted work one piece at a time on one thread, ordered by due time. A post stores the work
 * under the mutex, starts the thread if it is the first, and wakes it; the thread takes the
 * earliest due piece and runs it unlocked.
 */
#include "support/SerialQueue.hpp"

#include <condition_variable>
#include <map>
#include <mutex>

namespace quarnel {

struct SerialQueue::Queue {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::uint64_t sequence = 0;
  // The sequence number keeps work due at the same instant apart and in posting order; begin() is
  // always next.
  std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, Work> work;
  bool stopped = false;
};

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), queue_(std::make_shared<Queue>()) {}

SerialQueue::~SerialQueue() = default;

void SerialQueue::post(Work work) { postAfter(std::chrono::milliseconds{0}, std::move(work)); }

void SerialQueue::postAfter(std::chrono::milliseconds delay, Work work) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopped) return;
    queue_->work.emplace(std::pair{std::chrono::steady_clock::now() + delay, queue_->sequence++}, std::move(work));
  }
  std::call_once(started_, [this] { thread_.start([queue = queue_](std::stop_token stop) { run(*queue, stop); }); });
  queue_->wake.notify_one();
}

bool SerialQueue::stop(std::chrono::milliseconds limit) {
  decltype(Queue::work) dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopped = true;
    // Swapped out so that the dropped work is destroyed after the mutex is released.
    dropped.swap(queue_->work);
  }
  return thread_.stop(limit);
}

void SerialQueue::run(Queue& queue, std::stop_token stop) {
  std::unique_lock lock(queue.mutex);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (!queue.work.empty() && queue.work.begin()->first.first <= now) {
      Work work = std::move(queue.work.begin()->second);
      queue.work.erase(queue.work.begin());
      // Unlocked so that the work may itself post to this queue without a deadlock.
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    // Reached only when nothing is due, so a stop request lets due work finish but abandons later
    // timers.
    if (stop.stop_requested()) return;
    if (queue.work.empty()) {
      queue.wake.wait(lock, stop, [&] { return !queue.work.empty(); });
    } else {
      // Work posted meanwhile for an earlier time ends the wait: a post
      // never waits for a later timer.
      const auto due = queue.work.begin()->first.first;
      queue.wake.wait_until(lock, stop, due, [&] { return queue.work.empty() || queue.work.begin()->first.first < due; });
    }
  }
}

}  // namespace quarnel
