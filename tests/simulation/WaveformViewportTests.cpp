/*
 * Checks how a waveform view maps points on screen to ticks of time, how it picks ruler ticks and
 * how rows are found by height. A time is the view's start plus x times its scale, and zoom and
 * reveal change the view in place, so later checks in a test build on earlier ones. Ruler ticks
 * are also passed to formatTick, since spacing and label text have to agree.
 */
#include "simulation/WaveformViewport.hpp"

#include "support/DurationText.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel {
namespace {

WaveformViewport view(double start, double ticksPerPoint, double width, std::uint64_t end) {
  return {start, ticksPerPoint, width, end};
}

TEST(WaveformViewport, ZoomKeepsTheTimeUnderTheAnchorAndStaysWithinItsLimits) {
  auto v = view(100, 1, 1000, 10000);
  v.zoom(2, 200);  // time 300 under x = 200
  // The start moves to 300 - 200 * 0.5 = 200, which keeps 300 under the anchor.
  EXPECT_DOUBLE_EQ(v.ticksPerPoint, 0.5);
  EXPECT_DOUBLE_EQ(v.time(200), 300);

  v.zoom(1e9, 0);
  EXPECT_DOUBLE_EQ(v.ticksPerPoint, WaveformViewport::closestTicksPerPoint);
  // At 40.8 ticks a point the view spans 40800 ticks; half of that is past the end at 10000, so 0
  // is the one start left.
  v.zoom(1e-9, 0);
  EXPECT_DOUBLE_EQ(v.ticksPerPoint, 4 * 1.02 * 10000 / 1000);
  EXPECT_DOUBLE_EQ(v.start, 0);  // clamped

  const auto before = v;
  v.zoom(0, 10);
  v.zoom(-1, 10);
  EXPECT_EQ(v, before);
}

TEST(WaveformViewport, StartIsClampedToHalfAViewPastTheEnd) {
  const auto v = view(0, 2, 100, 1000);
  EXPECT_DOUBLE_EQ(v.clampedStart(-5), 0);
  // The view shows 100 * 2 = 200 ticks, so the last start is 1000 - 100.
  EXPECT_DOUBLE_EQ(v.clampedStart(5000), 900);
  EXPECT_DOUBLE_EQ(v.clampedStart(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(view(0, 2, 1000, 100).clampedStart(50), 0);
}

TEST(WaveformViewport, RevealCentresOnlyATimeOutsideTheView) {
  auto v = view(0, 1, 100, 10000);
  v.reveal(50);
  EXPECT_DOUBLE_EQ(v.start, 0);
  v.reveal(5000);
  EXPECT_DOUBLE_EQ(v.start, 4950);
}

TEST(WaveformViewport, RulerTicksFollowAOneTwoFiveStepAndStopAtTwoHundred) {
  EXPECT_EQ(WaveformViewport::tickStep(90, 0, 1, 300, 1000), (std::vector<std::uint64_t>{0, 100, 200, 300}));
  // 90 points cover 180 ticks, rounded up to 200; ticks fall on multiples of the step, not on the
  // start at 10.
  EXPECT_EQ(WaveformViewport::tickStep(90, 10, 2, 300, 1000), (std::vector<std::uint64_t>{200, 400, 600}));
  EXPECT_EQ(WaveformViewport::tickStep(90, 0, 0.01, 90, 1000), (std::vector<std::uint64_t>{0, 1}));
  // The step never drops below one tick, so the cap ends this list.
  EXPECT_EQ(WaveformViewport::tickStep(0.001, 0, 1, 1e6, 1).size(), 200u);
}

TEST(WaveformViewport, NeighbouringRulerLabelsNeverReadAlike) {
  // From a whole long dump down to the closest zoom, at starts far from
  // zero where four significant digits no longer tell ticks apart.
  for (const double ticksPerPoint : {0.025, 0.3, 1.0, 7.0, 55.0, 1e3, 4e4, 2e6})
    for (const double start : {0.0, 6828990.0, 123456789.0, 9.87e11}) {
      const double step = WaveformViewport::tickSpacing(90, ticksPerPoint);
      const auto ticks = WaveformViewport::tickStep(90, start, ticksPerPoint, 1200, 0);
      // An empty list would skip the loop below and pass unchecked.
      ASSERT_FALSE(ticks.empty());
      for (std::size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(double(ticks[k] - ticks[k - 1]), step);
        EXPECT_NE(formatTick(double(ticks[k]) * 1e3, step * 1e3), formatTick(double(ticks[k - 1]) * 1e3, step * 1e3))
            << ticks[k] << " at " << ticksPerPoint << " ticks a point";
      }
    }
}

TEST(RowGeometry, FindsRowsByBinarySearch) {
  // A negative height counts as zero, and tops ends with the bottom of the last row.
  const auto rows = RowGeometry::fromHeights({28, 84, -5, 28});
  EXPECT_EQ(rows.tops, (std::vector<double>{0, 28, 112, 112, 140}));
  EXPECT_EQ(rows.rowIndex(0), 0u);
  EXPECT_EQ(rows.rowIndex(27.9), 0u);
  EXPECT_EQ(rows.rowIndex(112), 3u);  // the empty row is never hit
  EXPECT_EQ(rows.rowIndex(140), std::nullopt);
  EXPECT_EQ(rows.rowIndex(-1), std::nullopt);
  EXPECT_EQ(RowGeometry{}.rowIndex(0), std::nullopt);
}

}  // namespace
}  // namespace quarnel
