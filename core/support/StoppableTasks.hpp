#pragma once
// The background work of an owner that lives to the end of the process
// (the application's shared models): like TaskGroup, each item runs on a
// thread of its own and hands its result to `completion` on the executor,
// and in addition the owner can end it all within a bounded wait when the
// application quits, instead of leaving threads running into exit.

#include "support/Executor.hpp"
#include "support/StoppableThreads.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quarnel {

class StoppableTasks {
 public:
  /// Hands work on to the executor until closed, then drops it: a thread
  /// left to end on its own reaches the executor through this alone, so it
  /// never posts to one that has gone meanwhile.
  class Gate final : public Executor {
   public:
    explicit Gate(Executor& executor) : executor_(&executor) {}
    void post(Work work) override;
    void postAfter(std::chrono::milliseconds delay, Work work) override;
    /// From now on, nothing reaches the executor; waits for a hand-over
    /// under way.
    void close();

   private:
    std::mutex mutex_;
    Executor* executor_;
  };

  explicit StoppableTasks(Executor& executor) : gate_(std::make_shared<Gate>(executor)) {}
  ~StoppableTasks() { gate_->close(); }
  StoppableTasks(const StoppableTasks&) = delete;
  StoppableTasks& operator=(const StoppableTasks&) = delete;

  template <class Work, class Completion>
  void start(Work work, Completion completion) {
    if (!lifetime_) return;  // stopped: the application is on its way out
    threads_.start([gate = gate_, work = std::move(work), completion = lifetime_->guard(std::move(completion))](
                       std::stop_token stop) mutable {
      auto result = work(stop);
      gate->post([completion = std::move(completion), result = std::move(result)]() mutable {
        completion(std::move(result));
      });
      giveBackWhatAWorkerFreed();
    });
  }
  /// What an item tells on its way (progress, parts) goes through this, so
  /// that it too stops with the tasks.
  std::shared_ptr<Executor> gate() const { return gate_; }
  /// Asks every item to stop, without waiting; their results still come.
  void requestStop() { threads_.requestStop(); }

  /// Asks every item to stop, delivers no result and starts nothing from
  /// now on, and joins what ends within `limit`; an item still running
  /// then is left to end on its own, and posts nothing. Returns whether
  /// every item was joined.
  bool stop(std::chrono::milliseconds limit);

 private:
  std::shared_ptr<Gate> gate_;
  std::optional<Lifetime> lifetime_{std::in_place};  // none once stopped
  StoppableThreads threads_;  // destroyed (joined) before the lifetime ends
};

}  // namespace quarnel
