#include "support/StoppableTasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

template <class Done>
bool waitFor(Done done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StoppableTasks, StopEndsAndJoinsTheItemsAndDeliversNothingMore) {
  ManualExecutor main;
  StoppableTasks tasks(main);
  std::vector<int> delivered;
  tasks.start([](std::stop_token) { return 1; }, [&](int v) { delivered.push_back(v); });
  std::atomic<bool> listening = false;
  tasks.start(
      [&](std::stop_token stop) {
        listening = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        return 2;
      },
      [&](int v) { delivered.push_back(v); });
  ASSERT_TRUE(waitFor([&] { return main.pendingCount() == 1 && listening.load(); }));

  EXPECT_TRUE(tasks.stop(10s)) << "both ended: one had, the other saw the stop";
  main.runPending();
  EXPECT_TRUE(delivered.empty()) << "results of a stopped group reach no one";

  std::atomic<bool> ranLater = false;
  tasks.start([&](std::stop_token) { return ranLater = true; }, [](bool) {});
  EXPECT_TRUE(tasks.stop(1s));
  EXPECT_FALSE(ranLater) << "nothing starts after the stop";
}

TEST(StoppableTasks, AnItemDeafToTheStopIsLeftOnceTheLimitHasPassed) {
  ManualExecutor main;
  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    StoppableTasks tasks(main);
    tasks.start(
        [gate = release->get_future().share(), ended](std::stop_token) {
          gate.wait();
          *ended = true;
          return 0;
        },
        [](int) {});
    // The item never ends before its release: returning at all is the limit's work.
    EXPECT_FALSE(tasks.stop(50ms));
  }  // the group is gone without waiting for the item either
  EXPECT_FALSE(*ended);
  release->set_value();
  // Its result is posted (and dropped) last: the executor must outlive that.
  EXPECT_TRUE(waitFor([&] { return main.pendingCount() == 1; })) << "the item left behind still ends on its own";
  EXPECT_TRUE(*ended);
  main.runPending();
}

}  // namespace
}  // namespace quarnel
