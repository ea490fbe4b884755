/*
 * Tests the comparison of simulated frames with captured ones, which works tile by tile on blocks
 * of 32 by 32 pixels. Tiles that change between frames are set aside as animated; the rest are
 * compared with the calibrated prediction and listed as differing if too many pixels or too large
 * an error speak against them. Most tests start from a flat grey frame and change a known number
 * of pixels, so counts and errors can be worked out by hand. The last one checks how the result is
 * drawn over the board's picture.
 */
#include "avcapture/FrameComparison.hpp"

#include "avcapture/FrameFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Block = FrameComparison::Block;

CapturedFrame grey(std::int64_t width, std::int64_t height, std::uint8_t value = 100) {
  return test::makeFrame(width, height, [value](auto, auto) { return std::array<std::uint8_t, 3>{value, value, value}; });
}

// Adds an amount to all channels of count pixels, laid out in rows of eight from (x0, y0): 30
// pixels fill three rows and six pixels of a fourth. The block stays within one tile if x0 and y0
// are the tile's corner. The sum is cut to a byte, so value plus offset has to stay within 0 to
// 255.
void offsetPixels(CapturedFrame& frame, std::int64_t x0, std::int64_t y0, std::int64_t count, int by) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::size_t at = std::size_t(((y0 + i / 8) * frame.width + x0 + i % 8) * 3);
    for (int c = 0; c < 3; ++c) frame.rgb[at + std::size_t(c)] = std::uint8_t(frame.rgb[at + std::size_t(c)] + by);
  }
}

TEST(FrameComparisonTest, IdenticalFramesMatch) {
  const auto frame = test::gradientFrame(100, 50);
  const auto result = FrameComparison::compare({frame}, {frame}, ColourCalibration::identity());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->differing.empty());
  EXPECT_TRUE(result->animated.empty());
  EXPECT_EQ(result->compared, 8);  // widths 32, 32, 32, 4 by heights 32, 18
  EXPECT_EQ(result->medianError, 0);
}

TEST(FrameComparisonTest, BadPixelsAndErrorDecideWhatDiffers) {
  const auto reference = grey(64, 32);
  auto one = reference;
  offsetPixels(one, 0, 0, 1, 60);
  auto result = FrameComparison::compare({reference}, {one}, ColourCalibration::identity());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->differing.empty());  // one bad pixel: error 180 / 3072 stays below 15

  auto many = reference;
  // The 24 pixels alone make the tile differ: its mean error is only about 1.15, far below the 15
  // that would be enough by itself.
  offsetPixels(many, 32, 0, 24, 49);
  result = FrameComparison::compare({reference}, {many}, ColourCalibration::identity());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->differing.size(), 1u);
  EXPECT_EQ(result->differing[0].x, 32);
  EXPECT_EQ(result->differing[0].pixels, 24);
  // The error is the mean absolute difference over all channel values of the tile: 32 * 32 * 3 =
  // 3072 of them, of which 24 * 3 are off by 49.
  EXPECT_NEAR(result->differing[0].error, 24 * 49.0 * 3 / 3072, 1e-9);
  EXPECT_DOUBLE_EQ(result->medianError, result->differing[0].error);  // upper of two middle values
}

TEST(FrameComparisonTest, AnimationComesFromTheSimulationOrTheBoard) {
  const auto reference = grey(64, 32);
  auto next = reference;
  // One channel of one pixel, off by a single level, is enough: simulated frames carry no noise,
  // so any difference between them is real movement.
  next.rgb[0] = 101;
  auto result = FrameComparison::compare({reference, next}, {reference, reference}, ColourCalibration::identity());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->animated.size(), 1u);
  EXPECT_EQ(result->animated[0].x, 0);
  // Animated tiles are not compared, so one of the two tiles remains.
  EXPECT_EQ(result->compared, 1);

  auto moved = reference;
  for (std::size_t i = 0; i < 32 * 32 * 3; ++i) {
    // Walks through the left tile only: i runs over its 32 rows of 96 bytes, while a row of the
    // whole frame has 192.
    const std::size_t row = i / (32 * 3), column = i % (32 * 3);
    moved.rgb[row * 64 * 3 + column] = std::uint8_t(100 + 4);  // a mean difference of exactly 4
  }
  result = FrameComparison::compare({reference}, {reference, moved}, ColourCalibration::identity());
  ASSERT_TRUE(result);
  // Captured frames do contain noise, so a tile counts as animated only when its mean difference
  // exceeds 4.
  EXPECT_TRUE(result->animated.empty());
}

TEST(FrameComparisonTest, FailuresComeBeforeAnyTile) {
  EXPECT_EQ(FrameComparison::compare({grey(4, 4)}, {}, ColourCalibration::identity()).error(),
            FrameComparison::Failure{FrameComparison::Failure::NoFrames{}});
  using Mismatch = FrameComparison::Failure::SizeMismatch;
  EXPECT_EQ(FrameComparison::compare({grey(640, 480)}, {grey(1280, 720)}, ColourCalibration::identity()).error(),
            (FrameComparison::Failure{Mismatch{"640 × 480", "1280 × 720"}}));
  // The simulated frames have to agree among themselves too; the message gives the first frame's
  // size and then the deviating one.
  EXPECT_EQ(FrameComparison::compare({grey(8, 8), grey(4, 4)}, {grey(8, 8)}, ColourCalibration::identity()).error(),
            (FrameComparison::Failure{Mismatch{"8 × 8", "4 × 4"}}));
}

TEST(FrameComparisonTest, DifferingBlocksComeWorstFirst) {
  // Three tiles: 30 bad pixels of a small error, 30 of a larger one, 31 of the smallest.
  const auto reference = grey(96, 32);
  auto board = reference;
  offsetPixels(board, 0, 0, 30, 49);
  offsetPixels(board, 32, 0, 30, 80);
  offsetPixels(board, 64, 0, 31, 49);
  const auto result = FrameComparison::compare({reference}, {board}, ColourCalibration::identity());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->differing.size(), 3u);
  // The number of bad pixels decides first: 31 beat 30 although the error here is 1.48 against
  // 2.34 in the middle tile. Between the two tiles with 30 pixels, the larger error wins.
  EXPECT_EQ(result->differing[0].x, 64);
  EXPECT_EQ(result->differing[1].x, 32);
  EXPECT_EQ(result->differing[2].x, 0);
}

TEST(FrameComparisonTest, CalibrationPredictsTheAdapter) {
  const auto frame = test::gradientFrame(128, 64);
  const auto captured = test::throughAdapter(frame, {{{0.9, 0, 0, 10}, {0, 0.9, 0, 10}, {0, 0, 0.9, 10}}});
  const ColourCalibration calibration{{{0.9, 0, 0, 10}, {0, 0.9, 0, 10}, {0, 0, 0.9, 10}}};
  const auto raw = FrameComparison::compare({frame}, {captured}, ColourCalibration::identity());
  const auto calibrated = FrameComparison::compare({frame}, {captured}, calibration);
  ASSERT_TRUE(raw && calibrated);
  // Uncalibrated, each channel is off by 10 - 0.1 * v, which is 10 levels at black and -15.5 at
  // white. With the right calibration only the rounding to bytes remains.
  EXPECT_GT(raw->medianError, 3);
  EXPECT_LT(calibrated->medianError, 0.5);
}

TEST(FrameComparisonTest, MarkedFrameDimsAndOutlines) {
  const auto board = grey(40, 40, 200);
  FrameComparison comparison;
  comparison.width = 40;
  comparison.height = 40;
  // The result is filled in by hand, so the drawing is tested without a comparison: an animated
  // tile on the left and a differing one, cut to 8 pixels by the frame's edge, beside it.
  comparison.animated = {Block{0, 0, 32, 32, 0, 0}};
  comparison.differing = {Block{32, 0, 8, 32, 20, 30}};
  const auto marked = FrameComparison::markedFrame(comparison, board);
  const auto pixel = [&](std::int64_t x, std::int64_t y) {
    const std::size_t at = std::size_t((y * 40 + x) * 3);
    return std::array<std::uint8_t, 3>{marked.rgb[at], marked.rgb[at + 1], marked.rgb[at + 2]};
  };
  // Below both tiles the picture is just dimmed to 60 percent: 200 becomes 120.
  EXPECT_EQ(pixel(10, 35), (std::array<std::uint8_t, 3>{120, 120, 120}));
  // An animated tile gets a grey outline one pixel wide, so x = 1 is already dimmed picture again.
  EXPECT_EQ(pixel(0, 10), (std::array<std::uint8_t, 3>{150, 150, 150}));
  EXPECT_EQ(pixel(1, 10), (std::array<std::uint8_t, 3>{120, 120, 120}));
  // The red outline is three pixels wide, covering x = 32 to 34; x = 35 is inside.
  EXPECT_EQ(pixel(34, 10), (std::array<std::uint8_t, 3>{255, 40, 40}));
  EXPECT_EQ(pixel(35, 10), (std::array<std::uint8_t, 3>{120, 120, 120}));
  EXPECT_EQ(marked.width, 40);
  EXPECT_EQ(marked.device, board.device);
}

}  // namespace
}  // namespace quarnel
