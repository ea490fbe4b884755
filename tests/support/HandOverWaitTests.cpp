// When a launch tells the user that the running Quarnel is busy, and how
// long it waits for its answer.

#include "support/HandOverWait.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using WaitStep = HandOverWait::Step;

TEST(HandOverWait, SaysBusyOnceAfterAShortSilenceThenWaitsOnForTheAnswer) {
  HandOverWait wait;
  const std::vector<std::pair<std::chrono::milliseconds, WaitStep>> steps{
      {0ms, {500ms, false, false}},      // a free first answers well within this
      {499ms, {1ms, false, false}},
      {500ms, {4500ms, true, false}},    // said at once, long before the launch gives up
      {501ms, {4499ms, false, false}},   // and only once
      {4999ms, {1ms, false, false}},
      {5000ms, {0ms, false, true}},
      {9000ms, {0ms, false, true}}};
  for (const auto& [elapsed, step] : steps) EXPECT_EQ(wait.at(elapsed), step) << elapsed.count() << " ms";
}

TEST(HandOverWait, ASilenceFirstSeenPastTheEndIsStillSaid) {
  HandOverWait wait;
  EXPECT_EQ(wait.at(7s), (WaitStep{0ms, true, true})) << "a launch held up elsewhere still tells the user";
  EXPECT_EQ(HandOverWait().at(-5ms), (WaitStep{500ms, false, false})) << "a clock that steps back waits from the start";
}

}  // namespace
}  // namespace quarnel
