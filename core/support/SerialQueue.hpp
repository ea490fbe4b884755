#pragma once
// A serial queue with a thread of its own: work runs in posting order. The
// thread starts with the first work posted, so that a queue a window never
// uses costs it no thread.

#include "support/Executor.hpp"
#include "support/StoppableThreads.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace quarnel {

class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string label);
  /// Runs the work already due, then joins.
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Work work) override;
  void postAfter(std::chrono::milliseconds delay, Work work) override;
  const std::string& label() const { return label_; }
  /// The application's end: drops the work not begun, takes none from now
  /// on, and joins the thread if the work under way ends within `limit`.
  /// Whether it was joined.
  bool stop(std::chrono::milliseconds limit);

 private:
  struct Queue;
  static void run(Queue& queue, std::stop_token stop);

  std::string label_;
  // Shared with the thread, which a stop may leave to end on its own.
  std::shared_ptr<Queue> queue_;
  std::once_flag started_;
  StoppableThreads thread_;
};

}  // namespace quarnel
