#include "support/Executor.hpp"
#include "support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

TEST(ManualExecutor, RunsInTimeThenPostingOrder) {
  ManualExecutor executor;
  std::vector<std::string> log;
  executor.postAfter(400ms, [&] { log.push_back("late"); });
  executor.post([&] { log.push_back("a"); });
  executor.postAfter(100ms, [&] {
    log.push_back("debounced");
    executor.post([&] { log.push_back("follow-up"); });
  });
  executor.post([&] { log.push_back("b"); });
  EXPECT_EQ(executor.runPending(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  executor.advance(99ms);
  EXPECT_EQ(log.size(), 2u);
  executor.advance(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "debounced", "follow-up"}));
  executor.advance(1s);
  EXPECT_EQ(log.back(), "late");
  EXPECT_EQ(executor.now(), 1100ms);
}

TEST(SerialQueue, RunsWorkInOrderOnItsThread) {
  std::vector<int> seen;
  std::promise<std::thread::id> ran;
  {
    SerialQueue queue("test");
    for (int i = 0; i < 100; ++i) queue.post([&seen, i] { seen.push_back(i); });
    queue.post([&] { ran.set_value(std::this_thread::get_id()); });
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
}

// Work posted while the queue waits for a later timer runs at once, not
// when the timer is due: it runs while the timer is still to come. (The
// timer is never due within the test; the queue drops it at its end.)
TEST(SerialQueue, APostDoesNotWaitForALaterTimer) {
  std::atomic<bool> timerRan = false;
  SerialQueue queue("test");
  queue.postAfter(1h, [&] { timerRan = true; });
  std::this_thread::sleep_for(20ms);  // the queue now waits for the timer
  std::promise<void> posted;
  std::promise<void> soon;
  queue.post([&] { posted.set_value(); });
  queue.postAfter(50ms, [&] { soon.set_value(); });
  EXPECT_EQ(posted.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_EQ(soon.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(timerRan);
}

// The application's end: the work under way is waited for, the work behind
// it and any posted later never run.
TEST(SerialQueue, StopDropsTheWorkNotBegunAndWaitsForTheWorkUnderWay) {
  SerialQueue queue("test");
  std::promise<void> began;
  std::atomic<bool> ended = false;
  std::atomic<int> later = 0;
  queue.post([&] {
    began.set_value();
    std::this_thread::sleep_for(200ms);  // slow to end
    ended = true;
  });
  queue.post([&] { ++later; });
  began.get_future().wait();
  EXPECT_TRUE(queue.stop(20s));
  EXPECT_TRUE(ended) << "the work under way has ended once the wait returns";
  queue.post([&] { ++later; });
  EXPECT_EQ(later, 0);
}

// Work deaf to the stop outlasts the queue, which it no longer needs.
TEST(SerialQueue, WorkOutlastingTheStopsLimitIsLeftToEndOnItsOwn) {
  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  {
    SerialQueue queue("test");
    auto began = std::make_shared<std::promise<void>>();
    queue.post([began, gate = release->get_future().share(), ended] {
      began->set_value();
      gate.wait();
      ended->set_value();
    });
    began->get_future().wait();
    EXPECT_FALSE(queue.stop(50ms));
  }
  release->set_value();
  EXPECT_EQ(ended->get_future().wait_for(60s), std::future_status::ready);
}

TEST(Tasks, ResultReachesTheExecutorAndStopIsSeen) {
  ManualExecutor main;
  std::optional<int> result;
  {
    auto task = startTask(main, [](std::stop_token) { return 42; }, [&](int v) { result = v; });
  }
  EXPECT_FALSE(result);
  main.runPending();
  EXPECT_EQ(result, 42);

  std::optional<bool> stopped;
  {
    auto task = startTask(
        main,
        [](std::stop_token stop) {
          while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
          return true;
        },
        [&](bool v) { stopped = v; });
  }
  main.runPending();
  EXPECT_EQ(stopped, true);
}

TEST(Lifetime, GuardedWorkDoesNothingOnceTheReceiverIsGone) {
  ManualExecutor main;
  int calls = 0;
  {
    Lifetime receiver;
    main.post(receiver.guard([&] { ++calls; }));
    main.runPending();
    main.post(receiver.guard([&] { ++calls; }));
  }
  main.runPending();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quarnel
