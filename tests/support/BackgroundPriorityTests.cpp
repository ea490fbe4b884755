#include "support/BackgroundPriority.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace quarnel {
namespace {

int niceness() { return ::getpriority(PRIO_PROCESS, id_t(::gettid())); }

// A lowered thread and the threads it starts run lower; the thread that
// started it doesn't; a thread already lower stays where it is.
TEST(BackgroundPriority, LowersTheThreadAndWhatItStartsOnly) {
  const int before = niceness();
  int lowered = 0, started = 0, kept = 0;
  std::thread([&] {
    BackgroundPriority::lowerThisThread(before + 3);
    lowered = niceness();
    std::thread([&] { started = niceness(); }).join();
    BackgroundPriority::lowerThisThread(before + 1);
    kept = niceness();
  }).join();
  const int expected = std::min(before + 3, 19);
  EXPECT_EQ(lowered, expected);
  EXPECT_EQ(started, expected);
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(niceness(), before);
}

}  // namespace
}  // namespace quarnel
