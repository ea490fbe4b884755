#include "support/StandingWorkers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

TEST(StandingWorkers, EveryItemRunsOnceAndOnTheSameThreadEveryRound) {
  StandingWorkers workers(3);
  std::mutex mutex;
  std::map<std::size_t, std::thread::id> firstThread;
  for (int round = 0; round < 50; ++round) {
    const std::size_t count = round % 2 ? 10 : 7;
    std::vector<std::atomic<int>> runs(count);
    workers.run(count, [&](std::size_t item) {
      ++runs[item];
      std::lock_guard lock(mutex);
      const auto [known, fresh] = firstThread.try_emplace(item, std::this_thread::get_id());
      EXPECT_EQ(known->second, std::this_thread::get_id()) << "item " << item << ", round " << round;
    });
    for (std::size_t item = 0; item < count; ++item) ASSERT_EQ(runs[item], 1) << item;
  }
  // The caller takes its share: item 0 and every threads()-th after it.
  for (std::size_t item = 0; item < firstThread.size(); item += workers.threads())
    EXPECT_EQ(firstThread[item], std::this_thread::get_id());
  std::set<std::thread::id> threads;
  for (const auto& [item, thread] : firstThread) threads.insert(thread);
  EXPECT_EQ(threads.size(), workers.threads());
}

TEST(StandingWorkers, SmallRoundsAndOneThreadRunOnTheCaller) {
  for (const auto& [threads, count] : {std::pair<std::size_t, std::size_t>{1, 5}, {4, 1}, {4, 0}}) {
    StandingWorkers workers(threads);
    std::vector<std::thread::id> ranOn;
    workers.run(count, [&](std::size_t) { ranOn.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(count, std::this_thread::get_id()));
    EXPECT_EQ(workers.sharedRounds(), 0u);
  }
}

}  // namespace
}  // namespace quarnel
