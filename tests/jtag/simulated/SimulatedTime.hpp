#pragma once
// The time of a simulated board: TCK clocks at the rate the FTDI chip was
// set to, the busy times of its flash and the engine's waits, all on one
// modelled clock that no test has to wait for.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quarnel {

class SimulatedTime {
 public:
  /// Femtoseconds since the board was made.
  std::int64_t femtoseconds() const { return femtoseconds_.load(std::memory_order_relaxed); }
  std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(femtoseconds() / 1'000'000); }
  void advance(std::int64_t femtoseconds) { femtoseconds_.fetch_add(femtoseconds, std::memory_order_relaxed); }
  void advance(std::chrono::nanoseconds span) { advance(std::int64_t(span.count()) * 1'000'000); }

 private:
  std::atomic<std::int64_t> femtoseconds_{0};
};

}  // namespace quarnel
