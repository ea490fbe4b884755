#include "simulation/SampleTimes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quarnel {
namespace {

// Reads, searches and removal agree with a plain list of the same times,
// over several blocks, whether the distances fit four bytes or not.
TEST(SampleTimes, ReadsAndSearchesAsAPlainList) {
  struct Case {
    const char* name;
    std::uint64_t step;
    std::uint64_t jumpAt;  // index of one large jump, or 0 for none
  };
  const Case cases[] = {
      {"small steps", 7, 0},
      {"a jump past four bytes", 3, 2500},
      {"steps past four bytes", std::uint64_t(1) << 31, 0},
      {"near the end of the range", 1, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> plain;
    SampleTimes times;
    std::uint64_t t = c.jumpAt == 1 ? 0 : 100;
    for (std::size_t i = 0; i < 3000; ++i) {
      if (c.jumpAt != 0 && i == c.jumpAt) t += c.jumpAt == 1 ? ~std::uint64_t(0) - 5000 : std::uint64_t(1) << 40;
      t += i % 3 == 0 ? 0 : c.step;  // repeated times as well
      plain.push_back(t);
      times.push_back(t);
    }
    ASSERT_EQ(times, plain) << c.name;
    EXPECT_EQ(times.back(), plain.back()) << c.name;
    times.shrink_to_fit();
    // Only blocks with long distances take more than four bytes a time.
    if (c.step < UINT32_MAX / 1024) EXPECT_LT(times.memoryBytes(), plain.size() * 4 + 2 * 4096 + 64) << c.name;
    for (std::size_t i = 0; i < plain.size(); i += 97) {
      for (const std::uint64_t probe : {plain[i] - 1, plain[i], plain[i] + 1}) {
        const auto expected = std::size_t(std::ranges::upper_bound(plain, probe) - plain.begin());
        EXPECT_EQ(times.firstAfter(probe), expected) << c.name << " " << probe;
        EXPECT_EQ(std::size_t(std::upper_bound(times.begin(), times.end(), probe) - times.begin()), expected);
      }
    }
    EXPECT_EQ(times.lastIndexAtOrBefore(0), plain.front() == 0 ? std::optional<std::size_t>(0) : std::nullopt);
    // Back over two block starts and forward again.
    for (int i = 0; i < 1100; ++i) {
      times.pop_back();
      plain.pop_back();
    }
    ASSERT_EQ(times, plain) << c.name;
    times.push_back(plain.back() + 1);
    plain.push_back(plain.back() + 1);
    EXPECT_EQ(times, plain) << c.name;
  }
}

TEST(SampleTimes, FindsTheLastSampleAtOrBeforeATime) {
  const SampleTimes times = {10, 20, 30};
  const std::pair<std::uint64_t, std::optional<std::size_t>> cases[] = {{5, std::nullopt}, {10, 0}, {25, 1}, {99, 2}};
  for (const auto& [time, index] : cases) EXPECT_EQ(times.lastIndexAtOrBefore(time), index) << time;
  EXPECT_EQ(SampleTimes().lastIndexAtOrBefore(3), std::nullopt);
}

TEST(SampleTimes, EqualTimesAreEqualHoweverHeld) {
  // One list made room for high halves for a time that went back, then lost it.
  SampleTimes narrow = {5, 10, 20}, widened = {5, 10, 20, 1};
  widened.pop_back();
  EXPECT_EQ(narrow, widened);
  widened.push_back(21);
  EXPECT_EQ(widened.back(), 21u);
  EXPECT_NE(narrow, widened);
}

}  // namespace
}  // namespace quarnel
