/*
 * Checks how a trace and a viewport become the pieces to draw: segments for logic values, columns
 * of numbers for analog ones. The tests append changes in time order and compare the layout with
 * positions worked out by hand, or with the layout of a second trace. A viewport holds its first
 * tick, ticks per point, width in points and end tick, so time t lies at (t - start) /
 * ticksPerPoint.
 */
#include "simulation/WaveformLayout.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Logic = Waveform::Logic;
using Value = Waveform::Value;

Waveform::Trace bit(std::initializer_list<std::pair<std::uint64_t, Logic>> changes) {
  Waveform::Trace trace;
  for (const auto& [time, level] : changes) trace.appendLevel(time, level);
  return trace;
}

TEST(WaveformLayout, EachChangeIsASegmentClippedToTheViewAndTheEnd) {
  const auto trace = bit({{0, Logic::zero}, {10, Logic::one}, {20, Logic::zero}});
  // At one tick a point from tick 5, the change at 10 lies at x 5 and the one at 20 at x 15. The
  // change at 0 is cut to x 0, and the last segment stops at 30 - 5 = 25, short of the width of
  // 100.
  const WaveformViewport viewport{5, 1, 100, 30};
  const auto segments = WaveformLayout::segments(trace, viewport, 2);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0], (WaveformLayout::Segment{0, 5, Value::scalar(Logic::zero)}));
  EXPECT_EQ(segments[1], (WaveformLayout::Segment{5, 15, Value::scalar(Logic::one)}));
  EXPECT_EQ(segments[2], (WaveformLayout::Segment{15, 25, Value::scalar(Logic::zero)}));
}

TEST(WaveformLayout, ChangesCloserThanTheMinimumBecomeOneDenseStretch) {
  Waveform::Trace trace;
  for (std::uint64_t t = 0; t < 1'000'000; ++t) trace.appendLevel(100 + t, t % 2 ? Logic::one : Logic::zero);
  trace.appendLevel(2'000'000, Logic::x);
  // At 2100 ticks a point, changes one tick apart lie far below the minimum of 2 points, so the
  // run merges into one segment without a value.
  const WaveformViewport viewport{0, 2'100'000.0 / 1000, 1000, 2'100'000};
  const auto segments = WaveformLayout::segments(trace, viewport, 2);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_FALSE(segments[0].value);
  EXPECT_NEAR(segments[0].x0, 100 / viewport.ticksPerPoint, 1e-9);
  EXPECT_EQ(segments[1].value, Value::scalar(Logic::one));  // the last change of the run lasts
  EXPECT_EQ(segments[2].value, Value::scalar(Logic::x));
  EXPECT_DOUBLE_EQ(segments[2].x1, 1000);
}

// A loaded trace draws from its gap summary exactly what a walk over every
// change draws, at zooms from whole bursts under a pixel to single values.
TEST(WaveformLayout, TheGapSummaryChangesNoSegment) {
  Waveform::Trace walked;
  std::uint64_t t = 0;
  for (std::uint64_t i = 0; i < 60'000; ++i) {
    t += i % 400 < 300 ? 1 + i % 3 : 20 + (i * 7919) % 900;  // bursts and quiet stretches
    walked.appendLevel(t, i % 2 ? Logic::one : Logic::zero);
  }
  // Copied before shrink(), so the two traces differ in nothing else.
  Waveform::Trace summarized = walked;
  summarized.shrink();
  for (const double ticksPerPoint : {0.5, 3.0, 40.0, 700.0, 9000.0, t / 1000.0})
    for (const double start : {0.0, t / 3.0}) {
      const WaveformViewport viewport{start, ticksPerPoint, 1000, t};
      EXPECT_EQ(WaveformLayout::segments(summarized, viewport, 2), WaveformLayout::segments(walked, viewport, 2))
          << ticksPerPoint << " " << start;
    }
}

TEST(AnalogLayout, ColumnsWithSeveralSamplesBecomeEnvelopes) {
  Waveform::Trace trace;
  trace.width = 8;
  trace.appendWord(0, 5, false);
  trace.appendWord(10, 1, false);
  trace.appendWord(10, 1, false);
  trace.appendWord(11, 9, false);
  trace.appendBits(12, "x", true, false);
  trace.appendWord(30, 3, false);
  // Ticks 10 and 11 share column 5, so 1 and 9 form an envelope. The x at 12 covers columns 6 to
  // 15, and the last value ends at 40 / 2 = 20.
  const WaveformViewport viewport{0, 2, 100, 40};  // 2 ticks a column
  const auto pieces = AnalogLayout::pieces(trace, false, viewport);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], AnalogLayout::Piece(AnalogLayout::Value{0, 5, 5}));
  EXPECT_EQ(pieces[1], AnalogLayout::Piece(AnalogLayout::Envelope{5, 1, 9, 1, 9}));
  EXPECT_EQ(pieces[2], AnalogLayout::Piece(AnalogLayout::Unknown{6, 15}));
  EXPECT_EQ(pieces[3], AnalogLayout::Piece(AnalogLayout::Value{15, 20, 3}));
}

}  // namespace
}  // namespace quarnel
