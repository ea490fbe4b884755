#pragma once
// The time the Gowin engine's waits, polls and deadlines run on: the steady
// clock in use, a simulated chip's modelled time in the tests, so that a
// wait of seconds costs them nothing and a deadline is reached exactly.

#include <chrono>
#include <memory>
#include <stop_token>

namespace quarnel {

class GowinClock {
 public:
  using Duration = std::chrono::nanoseconds;
  virtual ~GowinClock() = default;
  /// A monotonic instant, as a span since the clock's own epoch.
  virtual Duration now() const = 0;
  /// Waits `duration`; a stop only shortens it.
  virtual void sleep(Duration duration, std::stop_token stop) const = 0;

  /// The steady clock, shared.
  static std::shared_ptr<const GowinClock> steady();
};

}  // namespace quarnel
