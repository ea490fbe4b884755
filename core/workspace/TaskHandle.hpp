#pragma once
// The handle of a piece of the model's work (a debounce, a load, a watch):
// cancelling it makes the work do nothing when its turn comes. Equal only
// to itself, so a field holding one is "changed" only by another task.

#include <memory>

namespace quarnel {

class TaskHandle {
 public:
  static TaskHandle start() { return TaskHandle(std::make_shared<bool>(false)); }

  void cancel() const {
    if (cancelled_) *cancelled_ = true;
  }
  bool isCancelled() const { return !cancelled_ || *cancelled_; }

  friend bool operator==(const TaskHandle&, const TaskHandle&) = default;

 private:
  explicit TaskHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
  std::shared_ptr<bool> cancelled_;
};

}  // namespace quarnel
