#pragma once
// The main thread's executor over the Qt event loop: core models and their
// callbacks run on the GUI thread, and work that finishes on a worker or a
// runner thread reaches widgets only through it.

#include "support/Executor.hpp"

#include <QObject>

#include <deque>
#include <mutex>

namespace quarnel {

class QtMainExecutor final : public QObject, public Executor {
  Q_OBJECT
 public:
  /// The executor of the application's GUI thread; made on first use, from
  /// that thread.
  static QtMainExecutor& shared();

  void post(Work work) override;
  void postAfter(std::chrono::milliseconds delay, Work work) override;

 private:
  Q_INVOKABLE void runNext();

  std::mutex mutex_;
  std::deque<Work> queue_;
};

}  // namespace quarnel
