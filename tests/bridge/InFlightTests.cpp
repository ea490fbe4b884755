#include "bridge/InFlight.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace quarnel::bridge {
namespace {

using namespace std::chrono_literals;

// Beyond the limit work waits in order, yet stays reachable by id: the
// reader goes on storing and cancelling while nothing more runs.
TEST(InFlight, WorkBeyondTheLimitWaitsAndCanBeCancelledWhileWaiting) {
  InFlight inFlight(2);
  std::atomic<int> running{0}, most{0};
  std::vector<std::string> outcomes(4);
  std::mutex mutex;
  auto work = [&](int index) {
    return [&, index](std::stop_token stop) {
      most = std::max(most.load(), ++running);
      while (!stop.stop_requested() && index < 2) std::this_thread::sleep_for(1ms);
      --running;
      std::lock_guard lock(mutex);
      outcomes[index] = stop.stop_requested() ? "cancelled" : "done";
    };
  };
  for (int i = 0; i < 4; ++i) inFlight.start(work(i), std::to_string(i));
  inFlight.cancel("3");  // still waiting for a free slot
  inFlight.cancel("unknown");
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(running, 2);
  inFlight.cancel("0");
  inFlight.cancel("1");
  inFlight.waitAll();
  EXPECT_EQ(most, 2);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"cancelled", "cancelled", "done", "cancelled"}));
}

}  // namespace
}  // namespace quarnel::bridge
