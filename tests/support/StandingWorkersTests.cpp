/*
 * Checks a pool of standing threads that runs numbered items in rounds, where run returns once the
 * items of its round are done. The cases cover many rounds on the same threads, an item taken over
 * from a thread that is held up, and rounds too small to share. sharedRounds tells the ways apart:
 * it stays at zero when the caller does the work itself.
 */
#include "support/StandingWorkers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

TEST(StandingWorkers, EveryItemRunsOnceEveryRoundOnTheWorkersThreads) {
  StandingWorkers workers(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for (int round = 0; round < 200; ++round) {
    // Rounds 0, 3, 6 and so on have 7 items and the others 10, so the size changes between rounds
    // and anything left over from a larger one would show.
    const std::size_t count = round % 3 ? 10 : 7;
    std::vector<std::atomic<int>> runs(count);
    workers.run(count, [&](std::size_t item) {
      ++runs[item];
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t item = 0; item < count; ++item) ASSERT_EQ(runs[item], 1) << item << ", round " << round;
  }
  EXPECT_LE(threads.size(), workers.threads());
  EXPECT_EQ(workers.sharedRounds(), 200u);
}

// Item 1 is thread 1's, and so is item 3; item 1 waits for item 3 to have
// run. Only a thread taking over item 3 lets the round end.
TEST(StandingWorkers, AThreadLateToItsItemsHasThemTakenOver) {
  StandingWorkers workers(2);
  ASSERT_EQ(workers.threads(), 2u);
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> thirdRan = false, thirdSeen = false;
    std::atomic<int> ran = 0;
    workers.run(4, [&](std::size_t item) {
      if (item == 1) {
        // The limit turns a hang into a failure: after ten seconds the item gives up, and
        // thirdSeen stays false.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!thirdRan && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        thirdSeen = thirdRan.load();
      }
      if (item == 3) thirdRan = true;
      ++ran;
    });
    ASSERT_TRUE(thirdSeen) << "round " << round;
    EXPECT_EQ(ran, 4);
  }
}

TEST(StandingWorkers, SmallRoundsAndOneThreadRunOnTheCaller) {
  for (const auto& [threads, count] : {std::pair<std::size_t, std::size_t>{1, 5}, {4, 1}, {4, 0}}) {
    StandingWorkers workers(threads);
    // No lock is needed as long as the items run on the caller, which is what the case expects.
    std::vector<std::thread::id> ranOn;
    workers.run(count, [&](std::size_t) { ranOn.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(count, std::this_thread::get_id()));
    EXPECT_EQ(workers.sharedRounds(), 0u);
  }
}

}  // namespace
}  // namespace quarnel
