#pragma once
// The background work of an owner that lives to the end of the process
// (the application's shared models): like TaskGroup, each item runs on a
// thread of its own and hands its result to `completion` on the executor,
// and in addition the owner can end it all within a bounded wait when the
// application quits, instead of leaving threads running into exit.

#include "support/Executor.hpp"
#include "support/StoppableThreads.hpp"

#include <chrono>
#include <optional>

namespace quarnel {

class StoppableTasks {
 public:
  explicit StoppableTasks(Executor& executor) : executor_(executor) {}
  StoppableTasks(const StoppableTasks&) = delete;
  StoppableTasks& operator=(const StoppableTasks&) = delete;

  template <class Work, class Completion>
  void start(Work work, Completion completion) {
    if (!lifetime_) return;  // stopped: the application is on its way out
    threads_.startTask(executor_, std::move(work), lifetime_->guard(std::move(completion)));
  }
  /// Asks every item to stop, without waiting; their results still come.
  void requestStop() { threads_.requestStop(); }

  /// Asks every item to stop, delivers no result and starts nothing from
  /// now on, and joins what ends within `limit`; an item still running
  /// then is left to end on its own. Returns whether every item was joined.
  bool stop(std::chrono::milliseconds limit);

 private:
  Executor& executor_;
  std::optional<Lifetime> lifetime_{std::in_place};  // none once stopped
  StoppableThreads threads_;  // destroyed (joined) before the lifetime ends
};

}  // namespace quarnel
