/*
 * Checks a precomputed minimum and maximum lookup against a plain linear scan of the same samples.
 * One synthetic trace feeds both sides: first as raw index ranges, read unsigned and then signed,
 * and then as analog layouts made with and without the lookup. The two sides have to agree
 * exactly, including on ranges that hold no known value.
 */
#include "simulation/TraceExtents.hpp"
#include "simulation/WaveformLayout.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

// 5,000 samples of an 8-bit bus, every 37th unknown: three levels of blocks.
Waveform::Trace busTrace() {
  Waveform::Trace trace;
  trace.width = 8;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    if (i % 37 == 5)
      trace.appendBits(i * 3, "x", true, true);
    else
      trace.appendWord(i * 3, (i * 7919) % 251, true);
  }
  return trace;
}

std::optional<TraceExtents::Extent> scanned(const Waveform::Trace& trace, bool isSigned, std::size_t from,
                                            std::size_t to) {
  std::optional<TraceExtents::Extent> extent;
  // The end is clamped because the test asks past the last sample: from 4941, a length of 5000
  // stops at 5000. A zero length or a range of only unknown samples leaves the result empty.
  for (std::size_t i = from; i < std::min(to, trace.size()); ++i)
    if (const auto v = trace.numericValue(i, isSigned)) {
      if (!extent) extent = TraceExtents::Extent{*v, *v};
      extent->min = std::min(extent->min, *v);
      extent->max = std::max(extent->max, *v);
    }
  return extent;
}

TEST(TraceExtents, AgreesWithAScanOverAnyRange) {
  const auto trace = busTrace();
  for (const bool isSigned : {false, true}) {
    const TraceExtents extents(trace, isSigned);
    for (std::size_t from = 0; from < trace.size(); from += 61)
      for (const std::size_t length : {0, 1, 15, 16, 17, 255, 256, 257, 4097, 5000})
        ASSERT_EQ(extents.over(from, from + length), scanned(trace, isSigned, from, from + length))
            << from << " +" << length << (isSigned ? " signed" : "");
  }
  Waveform::Trace unknown;
  unknown.width = 4;
  for (std::uint64_t t = 0; t < 40; ++t) unknown.appendBits(t, t % 2 ? "x" : "z", true, true);
  EXPECT_EQ(TraceExtents(unknown, false).over(0, 40), std::nullopt);
}

TEST(TraceExtents, ZoomedOutAnalogPiecesMatchTheScan) {
  const auto trace = busTrace();
  const TraceExtents extents(trace, false);
  for (const double ticksPerPoint : {0.5, 7.0, 40.0, 300.0}) {
    // Samples lie 3 ticks apart, so a point covers a sixth of a sample at 0.5 ticks per point and
    // 100 samples at 300.
    const WaveformViewport viewport{.start = 100, .ticksPerPoint = ticksPerPoint, .width = 600, .endTime = 15000};
    EXPECT_EQ(AnalogLayout::pieces(trace, false, viewport, &extents), AnalogLayout::pieces(trace, false, viewport))
        << ticksPerPoint;
  }
}

}  // namespace
}  // namespace quarnel
