#pragma once
// Every test process ends what it started and ends itself when a test
// case runs too long. CTest counts a test as running while any process
// still holds its output, so one stray child, or one wait that never
// ends, would otherwise hold up the whole run.

#include <gtest/gtest.h>

#include <chrono>

namespace quarnel::test {

class TestWatchdog : public testing::EmptyTestEventListener {
 public:
  /// Ends the descendants when the process dies of a fatal signal and
  /// starts the clock thread.
  /// `limit` zero means no limit for a test case.
  explicit TestWatchdog(std::chrono::seconds limit);

  /// Kills every descendant of this process and reaps it; returns how
  /// many it ended. Uses only async-signal-safe calls.
  static int endDescendants();

  void OnTestStart(const testing::TestInfo& test) override;
  void OnTestEnd(const testing::TestInfo& test) override;

 private:
  std::chrono::seconds limit_{0};
};

}  // namespace quarnel::test
