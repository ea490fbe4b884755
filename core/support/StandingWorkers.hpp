#pragma once
// A few threads kept for work shared out again and again (every frame of a
// view), so that what each keeps of its own, such as a thread-local cache,
// lasts from one round to the next: item i of every round runs on the same
// thread while that thread keeps up. On a busy machine a woken thread may
// wait milliseconds for a core; the threads that ran take over the items
// of one that hasn't started them, so a round never waits on a sleeper.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quarnel {

class StandingWorkers {
 public:
  /// `threads` in all, the caller of run() among them; fewer on a machine
  /// with fewer cores. The helpers start with the first round.
  explicit StandingWorkers(std::size_t threads);
  ~StandingWorkers();
  StandingWorkers(const StandingWorkers&) = delete;
  StandingWorkers& operator=(const StandingWorkers&) = delete;

  std::size_t threads() const { return threads_; }
  /// The rounds shared out to helpers so far.
  std::uint64_t sharedRounds() const {
    std::lock_guard lock(mutex_);
    return round_;
  }
  /// Runs `work(item)` once for every item below `count` and returns once
  /// all are done. Item i runs on thread i % threads() (the caller is
  /// thread 0) unless that thread is late to the round, when another that
  /// is done with its own items takes it.
  void run(std::size_t count, const std::function<void(std::size_t item)>& work);

 private:
  void serve(std::stop_token stop, std::size_t thread);
  /// The thread's own items first, then any item no thread has taken.
  void runShare(std::size_t thread, std::size_t count, const std::function<void(std::size_t)>& work) const;
  bool claim(std::size_t item) const { return !claimed_[item].exchange(true, std::memory_order_acq_rel); }
  void prepareClaims(std::size_t count);

  std::size_t threads_ = 1;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::uint64_t round_ = 0;
  /// Helpers inside the current round; one that wakes after the round has
  /// ended stays out of it.
  std::size_t busy_ = 0;
  bool ended_ = true;
  std::unique_ptr<std::atomic<bool>[]> claimed_;
  std::size_t claimable_ = 0;
  std::vector<std::jthread> helpers_;
};

}  // namespace quarnel
