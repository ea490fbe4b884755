#pragma once
// How work reaches "the main thread" and other serial queues.
//
// Long operations are plain functions taking a std::stop_token that run on a
// worker thread (std::jthread); their results and events are handed to an
// Executor. The application implements the main thread's executor with
// queued invocations; tests use ManualExecutor, whose clock only moves when
// told, so debounces and time-outs are tested without sleeping.

#include "support/FreedMemory.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace quarnel {

class Executor {
 public:
  using Work = std::function<void()>;
  virtual ~Executor() = default;
  /// Runs `work` soon, after the work posted before it.
  virtual void post(Work work) = 0;
  /// Runs `work` once `delay` has passed.
  virtual void postAfter(std::chrono::milliseconds delay, Work work) = 0;
};

/// An executor driven by hand: work runs inside runPending() and advance().
class ManualExecutor final : public Executor {
 public:
  void post(Work work) override;
  void postAfter(std::chrono::milliseconds delay, Work work) override;

  /// Runs all work that is due now, including work that it posts.
  /// Returns how many items ran.
  std::size_t runPending();
  /// Moves the clock forward, running due work in time order.
  std::size_t advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const;
  std::size_t pendingCount() const;

 private:
  bool runOneDue();

  mutable std::mutex mutex_;
  std::chrono::milliseconds now_{0};
  std::uint64_t sequence_ = 0;
  // Ordered by (due time, posting order).
  std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, Work> queue_;
};

/// A token that a receiver holds while it may be called back; callbacks
/// posted through `guard` do nothing once the token is gone.
class Lifetime {
 public:
  Lifetime() : alive_(std::make_shared<bool>(true)) {}
  ~Lifetime() { *alive_ = false; }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  /// Wraps `work` so that it runs only while this token lives. The wrapped
  /// work must run on the thread that owns the token.
  template <class F>
  auto guard(F work) const {
    return [alive = std::weak_ptr<bool>(alive_), work = std::move(work)](auto&&... args) mutable {
      if (auto a = alive.lock(); a && *a) work(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<bool> alive_;
};

/// Runs `work(stop)` on a worker thread and hands its result to
/// `completion` on `executor`. The returned thread requests stop and joins
/// when destroyed.
template <class Work, class Completion>
std::jthread startTask(Executor& executor, Work work, Completion completion) {
  return std::jthread([&executor, work = std::move(work), completion = std::move(completion)](
                          std::stop_token stop) mutable {
    auto result = work(stop);
    executor.post([completion = std::move(completion), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
    giveBackWhatAWorkerFreed();
  });
}

/// The background work of one owner: each item runs on a thread of its
/// own and hands its result to `completion` on the executor, unless the
/// owner (and with it the group) is gone by then. Destruction asks every
/// item to stop and joins it.
class TaskGroup {
 public:
  explicit TaskGroup(Executor& executor) : executor_(executor) {}
  ~TaskGroup() {
    for (auto& thread : threads_) thread.request_stop();
  }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  template <class Work, class Completion>
  void start(Work work, Completion completion) {
    threads_.push_back(startTask(executor_, std::move(work), lifetime_.guard(std::move(completion))));
  }

 private:
  Executor& executor_;
  Lifetime lifetime_;
  std::deque<std::jthread> threads_;  // destroyed (joined) before the lifetime ends
};

}  // namespace quarnel
