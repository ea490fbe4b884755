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
  constexpr std::uint64_t top = ~std::uint64_t(0);
  struct Case {
    const char* name;
    std::uint64_t first;
    std::uint64_t step;
    std::size_t jumpAt;  // index of one large jump, or 0 for none
    std::uint64_t jump;
  };
  const Case cases[] = {
      {"small steps", 100, 7, 0, 0},
      {"a jump past four bytes", 100, 3, 2500, std::uint64_t(1) << 40},
      {"steps past four bytes", 100, std::uint64_t(1) << 31, 0, 0},
      {"near the end of the range", 0, 1, 1, top - 5000},
      // Changes further apart than a block's four-byte distances reach.
      {"a slow signal", 100, 50'000'017, 0, 0},
      {"a slow signal near the end of the range", top - (std::uint64_t(1) << 53), (std::uint64_t(1) << 40) + 12345, 0, 0},
      {"a slower signal up to the end of the range", top - (std::uint64_t(1) << 59), (std::uint64_t(1) << 47) + 1, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> plain;
    SampleTimes times;
    std::uint64_t t = c.first;
    for (std::size_t i = 0; i < 3000; ++i) {
      if (c.jumpAt != 0 && i == c.jumpAt) t += c.jump;
      t += i % 3 == 0 ? 0 : c.step;  // repeated times as well
      plain.push_back(t);
      times.push_back(t);
    }
    ASSERT_EQ(times, plain) << c.name;
    EXPECT_EQ(times.back(), plain.back()) << c.name;
    times.shrink_to_fit();
    // Only blocks with long distances take more than four bytes a time, and
    // those of times that only go forward no more than eight.
    if (c.step < UINT32_MAX / 1024) {
      EXPECT_LT(times.memoryBytes(), plain.size() * 4 + 2 * 4096 + 64) << c.name;
    }
    EXPECT_LE(times.memoryBytes(), plain.size() * 8) << c.name;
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

// A block's distances that need more bytes as it fills keep the ones before.
TEST(SampleTimes, WidensABlockAsItsDistancesGrow) {
  std::vector<std::uint64_t> plain = {5, 6};
  for (const int shift : {32, 40, 48, 56, 63}) plain.push_back(5 + (std::uint64_t(1) << shift) + plain.size());
  while (plain.size() < 600) plain.push_back(plain.back() + (plain.size() % 2 == 0 ? std::uint64_t(1) << 33 : 1));
  SampleTimes times;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    times.push_back(plain[i]);
    ASSERT_EQ(times.back(), plain[i]) << i;
  }
  ASSERT_EQ(times, plain);
  for (const std::uint64_t probe : {std::uint64_t(5), plain[3] - 1, plain[4], plain[6] + 1, plain[300]})
    EXPECT_EQ(times.firstAfter(probe), std::size_t(std::ranges::upper_bound(plain, probe) - plain.begin())) << probe;
  // Back into the first block, past its widest distances, and on again.
  while (plain.size() > 5) {
    times.pop_back();
    plain.pop_back();
  }
  ASSERT_EQ(times, plain);
  for (std::uint64_t step = 1; plain.size() < 300; ++step) {
    plain.push_back(plain.back() + step);
    times.push_back(plain.back());
  }
  EXPECT_EQ(times, plain);
}

TEST(SampleTimes, FindsTheLastSampleAtOrBeforeATime) {
  const SampleTimes times = {10, 20, 30};
  const std::pair<std::uint64_t, std::optional<std::size_t>> cases[] = {{5, std::nullopt}, {10, 0}, {25, 1}, {99, 2}};
  for (const auto& [time, index] : cases) EXPECT_EQ(times.lastIndexAtOrBefore(time), index) << time;
  EXPECT_EQ(SampleTimes().lastIndexAtOrBefore(3), std::nullopt);
}

// The summarized search finds what a walk over the gaps finds: bursts of
// close times between quiet stretches, gaps past four bytes, a time that
// goes back, at every gap width from a tick to the whole span.
TEST(SampleTimes, GapSearchMatchesAWalkOverTheGaps) {
  std::vector<std::uint64_t> plain;
  SampleTimes times;
  std::uint64_t t = 0;
  std::uint32_t random = 12345;
  for (std::size_t i = 0; i < 20000; ++i) {
    random = random * 1103515245 + 12345;
    const std::uint32_t r = random >> 8;
    if (i == 7000) t += std::uint64_t(1) << 33;
    else if (i == 9000) t -= 50;
    else t += r % 97 == 0 ? 5000 + r % 3000 : (i / 700) % 2 == 0 ? r % 4 : 1 + r % 40;
    plain.push_back(t);
    times.push_back(t);
  }
  const auto walk = [&](std::size_t from, double gap) {
    for (std::size_t m = from; m + 1 < plain.size(); ++m)
      if (double(plain[m + 1]) >= double(plain[m]) + gap) return m;
    return plain.size() - 1;
  };
  const double never = 1e30;
  for (const bool summarized : {false, true}) {
    if (summarized) times.summarizeGaps();
    for (const double gap : {0.5, 1.0, 3.0, 41.0, 160.0, 4999.0, 7000.0, 1e6, 1e10, 1e20})
      for (std::size_t from = 0; from < plain.size(); from += 131)
        ASSERT_EQ(times.firstGapFrom(from, gap, never), walk(from, gap)) << summarized << " " << gap << " " << from;
  }
  // Stopping early lands past `until`, never before the first gap.
  for (std::size_t from = 0; from < 6000; from += 503) {
    const double until = double(plain[from + 300]);
    const std::size_t found = times.firstGapFrom(from, 1e6, until);
    EXPECT_GT(double(plain[found]), until) << from;
    EXPECT_LE(found, walk(from, 1e6));
  }
  // A change after the summary drops it rather than leave it stale.
  times.push_back(plain.back() + (std::uint64_t(1) << 20));
  plain.push_back(plain.back() + (std::uint64_t(1) << 20));
  EXPECT_EQ(times.firstGapFrom(19000, 1e5, never), walk(19000, 1e5));
  EXPECT_EQ(times.firstGapFrom(19000, 1e5, never), plain.size() - 2);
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
