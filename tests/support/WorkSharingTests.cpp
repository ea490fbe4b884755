#include "support/WorkSharing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace quarnel {
namespace {

TEST(ShareWork, EveryItemRunsOnceAndEachThreadHasItsOwnNumber) {
  constexpr std::size_t count = 2000;
  std::vector<std::atomic<int>> runs(count);
  // Per-thread state indexed by the thread number: sharing a slot between
  // two threads would lose increments here.
  std::vector<std::size_t> perThread(4, 0);
  EXPECT_TRUE(shareWork(count, 4, [&](std::size_t item, std::size_t thread) {
    ++runs[item];
    if (thread >= perThread.size()) return false;
    ++perThread[thread];
    return true;
  }));
  for (std::size_t item = 0; item < count; ++item) EXPECT_EQ(runs[item], 1) << item;
  std::size_t total = 0;
  for (const auto n : perThread) total += n;
  EXPECT_EQ(total, count);
}

TEST(ShareWork, AFalseAnswerStopsTheRest) {
  std::vector<std::size_t> ran;
  EXPECT_FALSE(shareWork(10, 1, [&](std::size_t item, std::size_t) {
    ran.push_back(item);
    return item != 3;
  }));
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3}));

  std::atomic<std::size_t> started{0};
  EXPECT_FALSE(shareWork(100000, 4, [&](std::size_t, std::size_t) { return ++started < 5; }));
  EXPECT_LT(started, 100000u);
  EXPECT_TRUE(shareWork(0, 4, [](std::size_t, std::size_t) { return false; }));
}

}  // namespace
}  // namespace quarnel
