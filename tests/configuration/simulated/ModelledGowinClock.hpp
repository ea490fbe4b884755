#pragma once
// The Gowin engine's clock on a simulated board's modelled time: a sleep
// moves the time on at once, so flash waits of seconds cost the tests
// nothing and the board's busy times pass exactly as the engine waits.

#include "configuration/GowinClock.hpp"
#include "jtag/simulated/SimulatedTime.hpp"

#include <memory>

namespace quarnel::test {

class ModelledGowinClock final : public GowinClock {
 public:
  explicit ModelledGowinClock(std::shared_ptr<SimulatedTime> time) : time_(std::move(time)) {}
  Duration now() const override { return time_->now(); }
  void sleep(Duration duration, std::stop_token stop) const override {
    if (!stop.stop_requested()) time_->advance(duration);
  }

 private:
  std::shared_ptr<SimulatedTime> time_;
};

}  // namespace quarnel::test
