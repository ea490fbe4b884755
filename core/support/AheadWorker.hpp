#pragma once
// A thread of its own that does one piece of work at a time ahead of its
// owner, who takes the result when it comes to need it: the next chunk of
// a file read while the last one is parsed, the next block of memory
// touched while the last one fills. One thread serves every piece, where a
// thread per piece cost a start for each of hundreds.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace quarnel {

template <typename Result>
class AheadWorker {
 public:
  AheadWorker() = default;
  AheadWorker(const AheadWorker&) = delete;
  AheadWorker& operator=(const AheadWorker&) = delete;
  /// Waits for the piece under way, then ends the thread.
  ~AheadWorker() = default;

  /// Starts `work` on the thread, which the first piece starts; false, and
  /// nothing started, when no thread can be had. One piece at a time:
  /// the last one's result must have been taken.
  bool start(std::function<Result()> work) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      std::lock_guard lock(mutex_);
      asked_ = std::move(work);
    }
    changed_.notify_all();
    pending_ = true;
    return true;
  }

  /// Whether a piece was started and its result not yet taken.
  bool pending() const { return pending_; }

  /// Waits for the piece started last and returns its result.
  Result take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.has_value(); });
    pending_ = false;
    return *std::exchange(done_, std::nullopt);
  }

 private:
  void serve(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return asked_.has_value(); })) {
      auto work = std::move(*std::exchange(asked_, std::nullopt));
      lock.unlock();
      Result result = work();
      lock.lock();
      done_.emplace(std::move(result));
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<std::function<Result()>> asked_;  ///< for the thread, under the mutex
  std::optional<Result> done_;                    ///< from the thread, under the mutex
  bool pending_ = false;
  std::jthread thread_;  ///< last, so that it ends before the rest goes
};

}  // namespace quarnel
