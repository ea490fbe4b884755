/*
 * Forwards work to the executor under a lock that close() also takes, so no post is halfway
 * through once close() returns.
 */
#include "support/StoppableTasks.hpp"

namespace quarnel {

void StoppableTasks::Gate::post(Work work) {
  const std::lock_guard lock(mutex_);
  if (executor_) executor_->post(std::move(work));
}

void StoppableTasks::Gate::postAfter(std::chrono::milliseconds delay, Work work) {
  const std::lock_guard lock(mutex_);
  if (executor_) executor_->postAfter(delay, std::move(work));
}

void StoppableTasks::Gate::close() {
  const std::lock_guard lock(mutex_);
  executor_ = nullptr;
}

bool StoppableTasks::stop(std::chrono::milliseconds limit) {
  lifetime_.reset();
  // Closed before the wait, so results that finish during it are dropped.
  gate_->close();
  return threads_.stop(limit);
}

}  // namespace quarnel
