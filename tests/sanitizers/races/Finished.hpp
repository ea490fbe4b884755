// How the race programs of Qt's threads (and other libraries') hear that
// such a thread has done its work for us. Alone, the program waits on a
// relaxed atomic, which orders nothing that ThreadSanitizer sees: what the
// thread wrote and what the main thread reads next race. Given
// "--handed-over" among its arguments (the control), the atomic is set with
// release and read with acquire, so that the only races left are those of
// the library's own hand-over to its thread, which must leave no report.
#pragma once

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>

class Finished {
 public:
  Finished(int argc, char** argv)
      : handedOver_(std::any_of(argv + 1, argv + argc,
                                [](const char* argument) { return std::string_view(argument) == "--handed-over"; })) {}

  void set() { done_.store(true, handedOver_ ? std::memory_order_release : std::memory_order_relaxed); }
  void wait() const {
    while (!done_.load(handedOver_ ? std::memory_order_acquire : std::memory_order_relaxed)) std::this_thread::yield();
  }
  bool isSet() const { return done_.load(handedOver_ ? std::memory_order_acquire : std::memory_order_relaxed); }

 private:
  bool handedOver_;
  std::atomic<bool> done_ = false;
};
