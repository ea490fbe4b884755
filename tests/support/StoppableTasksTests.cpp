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

// Tells when the thread that holds it has let go of everything it held.
struct Sentinel {
  std::promise<void> gone;
  ~Sentinel() { gone.set_value(); }
};

// An item deaf to the stop is left once the limit has passed, and from
// then on reaches the executor neither with its result nor with what it
// tells on its way: the executor may go before the item ends, as the
// application's does at exit and a test's at its end.
TEST(StoppableTasks, AnItemDeafToTheStopIsLeftOnceTheLimitHasPassedAndPostsNothingMore) {
  ManualExecutor main;
  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto sentinel = std::make_shared<Sentinel>();
  auto threadGone = sentinel->gone.get_future();
  {
    StoppableTasks tasks(main);
    tasks.start(
        [gate = release->get_future().share(), ended, tell = tasks.gate(), sentinel = std::move(sentinel)](
            std::stop_token) {
          gate.wait();
          tell->post([] {});
          *ended = true;
          return 0;
        },
        [](int) {});
    // The item never ends before its release: returning at all is the limit's work.
    EXPECT_FALSE(tasks.stop(50ms));
  }  // the group is gone without waiting for the item either
  EXPECT_FALSE(*ended);
  release->set_value();
  ASSERT_EQ(threadGone.wait_for(10s), std::future_status::ready) << "the item left behind still ends on its own";
  EXPECT_TRUE(*ended);
  EXPECT_EQ(main.pendingCount(), 0u);
}

// Until the stop, what an item tells through the gate arrives in order
// before its result.
TEST(StoppableTasks, WhatAnItemTellsArrivesBeforeItsResult) {
  ManualExecutor main;
  StoppableTasks tasks(main);
  std::vector<int> seen;
  tasks.start(
      [&, tell = tasks.gate()](std::stop_token) {
        tell->post([&] { seen.push_back(1); });
        return 2;
      },
      [&](int v) { seen.push_back(v); });
  ASSERT_TRUE(waitFor([&] { return main.pendingCount() == 2; }));
  main.runPending();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quarnel
