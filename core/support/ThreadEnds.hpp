#pragma once
// How an owner learns, within a bounded wait, that threads it started have
// ended: each thread's function holds a mark until the thread is done, and
// the owner keeps the marks weakly (their expiry is the thread's end).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quarnel {

class ThreadEnds {
 public:
  using Mark = std::shared_ptr<void>;

  /// A new mark, to be held by one thread's function alone.
  Mark mark() const;
  /// Waits up to `limit` until `ended()` holds, looking again whenever a
  /// mark goes; whether it holds.
  bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& ended) const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace quarnel
