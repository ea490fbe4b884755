#pragma once
// The handle of a piece of the model's work (a debounce, a load, a watch,
// a build): cancelling it makes the work do nothing when its turn comes, or
// stops it through its stop token. Equal only to itself, so a field holding
// one is "changed" only by another task.

#include <stop_token>

namespace quarnel {

class TaskHandle {
 public:
  static TaskHandle start() { return TaskHandle(std::stop_source()); }

  /// Safe from any thread.
  void cancel() const { source_.request_stop(); }
  bool isCancelled() const { return !source_.stop_possible() || source_.stop_requested(); }
  /// What work on another thread watches to honour cancel().
  std::stop_token token() const { return source_.get_token(); }

  friend bool operator==(const TaskHandle&, const TaskHandle&) = default;

 private:
  explicit TaskHandle(std::stop_source source) : source_(std::move(source)) {}
  mutable std::stop_source source_;
};

}  // namespace quarnel
