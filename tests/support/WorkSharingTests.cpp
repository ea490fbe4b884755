#include "support/WorkSharing.hpp"

#include "support/UsableCores.hpp"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

// Under taskset (or a container's CPU set) a process may use fewer
// processors than the machine has: sharing then starts no more threads
// than it may run at once. Pinned on a thread of its own, so that the
// test's own thread keeps its processors.
TEST(ShareWork, AThreadPinnedToOneProcessorKeepsTheWorkToItself) {
  std::size_t cores = 0;
  std::atomic<int> onThreadZero{0}, elsewhere{0};
  std::thread([&] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    cores = usableCores();
    shareWork(64, 4, [&](std::size_t, std::size_t thread) {
      ++(thread == 0 ? onThreadZero : elsewhere);
      return true;
    });
  }).join();
  EXPECT_EQ(cores, 1u);
  EXPECT_EQ(onThreadZero, 64);
  EXPECT_EQ(elsewhere, 0);
}

// Runs cover the items in order without gaps or overlaps, each run's
// number its place, for results that runs keep in lists of their own.
TEST(ShareRuns, CoverEveryItemOnceInOrderedRuns) {
  for (const std::size_t count : {0u, 7u, 100000u}) {
    const std::size_t runs = runsFor(count, 20000);
    std::vector<std::pair<std::size_t, std::size_t>> bounds(runs, {1, 0});
    shareRuns(count, 20000, [&](std::size_t run, std::size_t first, std::size_t last) { bounds[run] = {first, last}; });
    std::size_t next = 0;
    for (const auto& [first, last] : bounds) {
      EXPECT_EQ(first, next) << count;
      EXPECT_LE(first, last) << count;
      next = last;
    }
    EXPECT_EQ(next, count);
  }
  EXPECT_EQ(runsFor(7, 20000), 1u);
  EXPECT_GT(runsFor(100000, 20000), 1u);
}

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
