/*
 * Gives the Gowin engine real time from the steady clock, through one instance that all callers
 * share.
 */
#include "configuration/GowinClock.hpp"

#include <condition_variable>
#include <mutex>

namespace quarnel {
namespace {

class SteadyGowinClock final : public GowinClock {
 public:
  Duration now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
  void sleep(Duration duration, std::stop_token stop) const override {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The condition is false throughout, so a spurious wake-up goes back to waiting and only the
    // time or a stop ends it.
    woken.wait_for(lock, stop, duration, [] { return false; });
  }
};

}  // namespace

std::shared_ptr<const GowinClock> GowinClock::steady() {
  static const auto clock = std::make_shared<const SteadyGowinClock>();
  return clock;
}

}  // namespace quarnel
