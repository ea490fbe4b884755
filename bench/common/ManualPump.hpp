#pragma once
// Runs a manual main executor until a condition holds: the benchmarks'
// stand-in for a window's event loop.

#include "support/Executor.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace quarnel::bench {

/// Runs `main` until `done` or 30 s; false on the deadline.
inline bool pump(ManualExecutor& main, const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    main.advance(1ms);
    std::this_thread::sleep_for(50us);
  }
  return true;
}

}  // namespace quarnel::bench
