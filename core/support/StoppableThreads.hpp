#pragma once
// The threads of one owner that the owner can end within a bounded wait
// when the application quits, instead of leaving them running into exit
// or joining them for as long as they take. Each thread's function holds a
// mark (ThreadEnds) until it returns. Destruction asks every thread to
// stop and joins it.

#include "support/Executor.hpp"
#include "support/ThreadEnds.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

namespace quarnel {

class StoppableThreads {
 public:
  StoppableThreads() = default;
  ~StoppableThreads() { requestStop(); }
  StoppableThreads(const StoppableThreads&) = delete;
  StoppableThreads& operator=(const StoppableThreads&) = delete;

  /// Names one thread for join(); empty for one never started.
  using Key = std::weak_ptr<void>;

  /// Adds the thread that `make(mark)` starts; its function must hold the
  /// mark until it returns. The threads that have ended are joined first;
  /// once stopped, nothing starts.
  template <class Make>
  Key add(Make make) {
    if (stopped_) return {};
    joinEnded();
    auto mark = ends_.mark();
    std::weak_ptr<void> running = mark;
    threads_.push_back({make(std::move(mark)), running});
    return running;
  }
  /// Runs `function(stop)` on a thread of its own.
  template <class Function>
  Key start(Function function) {
    return add([&](ThreadEnds::Mark mark) {
      return std::jthread([function = std::move(function), mark = std::move(mark)](std::stop_token stop) mutable {
        function(stop);
      });
    });
  }
  /// Runs `work(stop)` on a thread of its own and hands its result to
  /// `completion` on `executor`.
  template <class Work, class Completion>
  void startTask(Executor& executor, Work work, Completion completion) {
    // The thread holds the only owner of its mark, so the mark ends (and
    // tells) once the thread has posted its result and is on its way out.
    add([&](ThreadEnds::Mark mark) {
      auto marked = [work = std::move(work), mark = std::move(mark)](std::stop_token stop) mutable {
        return work(stop);
      };
      return quarnel::startTask(executor, std::move(marked), std::move(completion));
    });
  }
  /// Asks every thread to stop, without waiting.
  void requestStop();
  /// Asks every thread to stop, starts none from now on, and joins those
  /// that end within `limit`; a thread still running then is left to end
  /// on its own. Whether every thread was joined.
  bool stop(std::chrono::milliseconds limit);
  /// Waits for the thread of `key` to end and joins it, for an owner that
  /// knows it is ending; nothing when it is not among these threads.
  void join(const Key& key);
  /// Lets the thread of `key` run on detached, for an owner that goes
  /// before it ends: stop() still stops it and waits for its end.
  void detach(const Key& key);
  /// The threads still to be joined, a detached one not among them.
  std::size_t size() const;

 private:
  struct Thread {
    std::jthread thread;
    std::weak_ptr<void> running;
  };
  void joinEnded();
  std::deque<Thread>::iterator find(const Key& key);

  bool stopped_ = false;
  ThreadEnds ends_;
  std::deque<Thread> threads_;
};

}  // namespace quarnel
