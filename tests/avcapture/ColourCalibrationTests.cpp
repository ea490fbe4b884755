/*
 * Tests the fit of a colour calibration, three rows that each predict one captured channel from
 * the expected red, green and blue plus an offset. Known adapters are applied to a gradient frame,
 * and the fit has to find their coefficients again. The other tests cover the parts beneath: the
 * linear solver, the clamped prediction, the range check, the second fitting pass and the stored
 * JSON. Input that cannot determine a calibration has to give nothing instead of bad rows.
 */
#include "avcapture/ColourCalibration.hpp"

#include "avcapture/FrameFixtures.hpp"
#include "support/Json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

void expectRows(const ColourCalibration& calibration, const std::array<std::array<double, 4>, 3>& rows,
                double tolerance) {
  ASSERT_EQ(calibration.rows.size(), 3u);
  // The fourth column is an offset in colour levels, while the others are factors for values up to
  // 255, so it gets 40 times the tolerance: 0.01 on a factor allows 0.4 on the offset.
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(calibration.rows[r][k], rows[r][k], k == 3 ? tolerance * 40 : tolerance) << r << "," << k;
}

TEST(ColourCalibrationTest, IdenticalFramesGiveTheIdentity) {
  const auto frame = test::gradientFrame(96, 64);
  const auto fitted = ColourCalibration::make(frame, frame);
  ASSERT_TRUE(fitted);
  expectRows(*fitted, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, 1e-6);
}

// The comparison predicts through the tables; a last-bit difference would
// move pixels across the thresholds.
TEST(ColourCalibrationTest, PredictorGivesPredictsValuesToTheLastBit) {
  // The rows are chosen to leave the range at both ends. The first falls to about -15 for black
  // red with full green and blue, and the third, with its offset of 300, rises far above 255, so
  // clamping is compared as well.
  const ColourCalibration calibration{{{1.1, -0.05, -0.03, 5.3}, {-0.04, 1.08, -0.02, -6.1}, {0.3, -0.7, 1.12, 300}}};
  const ColourCalibration::Predictor predictor(calibration);
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 3) {
        const std::uint8_t rgb[3] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
        // Equality is exact here, and the assertion stops at the first mismatch instead of
        // reporting thousands.
        for (std::size_t channel = 0; channel < 3; ++channel)
          ASSERT_EQ(predictor(channel, rgb), ColourCalibration::predict(calibration.rows[channel], rgb[0], rgb[1], rgb[2]));
        ASSERT_EQ(predictor.inRange(rgb), ColourCalibration::predictsInRange(calibration, rgb[0], rgb[1], rgb[2]));
      }
}

TEST(ColourCalibrationTest, RecoversHalfScaleAndOffset) {
  const auto frame = test::gradientFrame(96, 64);
  const auto captured = test::throughAdapter(frame, {{{0.5, 0, 0, 16}, {0, 0.5, 0, 16}, {0, 0, 0.5, 16}}});
  const auto fitted = ColourCalibration::fit(frame, captured, 3);
  ASSERT_TRUE(fitted);
  // Captured values are whole bytes, so an odd input such as 1 * 0.5 + 16 = 16.5 is rounded and
  // the fit can only come close.
  expectRows(*fitted, {{{0.5, 0, 0, 16}, {0, 0.5, 0, 16}, {0, 0, 0.5, 16}}}, 0.01);
  EXPECT_NEAR(ColourCalibration::predict(fitted->rows[0], 0, 0, 0), 16, 0.5);
  // 0.5 * 255 + 16 = 143.5.
  EXPECT_NEAR(ColourCalibration::predict(fitted->rows[0], 255, 255, 255), 143.5, 0.5);
}

TEST(ColourCalibrationTest, RecoversAMixingAdapterThroughNoiseAndClipping) {
  // More saturation, some cross-talk and a lifted black; the brightest
  // colours clip at 255 and are left out of the first pass.
  const std::array<std::array<double, 4>, 3> adapter{
      {{1.15, -0.08, -0.02, 6}, {-0.05, 1.12, -0.04, 4}, {-0.03, -0.06, 1.18, 2}}};
  const auto frame = test::gradientFrame(320, 180);
  const auto captured = test::throughAdapter(frame, adapter, 2);
  const auto fitted = ColourCalibration::make(frame, captured);
  ASSERT_TRUE(fitted);
  expectRows(*fitted, adapter, 0.01);
}

TEST(ColourCalibrationTest, TooFewColoursGiveNothing) {
  // With one colour throughout, the three channels and the constant term are multiples of each
  // other, so the equations have no single solution.
  const auto uniform = test::makeFrame(32, 32, [](auto, auto) { return std::array<std::uint8_t, 3>{90, 90, 90}; });
  EXPECT_FALSE(ColourCalibration::fit(uniform, uniform, 3));
  const auto frame = test::gradientFrame(32, 32);
  // Every captured pixel has red at 255, where the true value may have been cut off, so no pixel
  // is left to fit.
  const auto clipped = test::makeFrame(32, 32, [](auto, auto) { return std::array<std::uint8_t, 3>{255, 10, 10}; });
  EXPECT_FALSE(ColourCalibration::fit(frame, clipped, 3));
  CapturedFrame tiny;
  // Two bytes are less than one pixel.
  tiny.rgb = {1, 2};
  EXPECT_FALSE(ColourCalibration::fit(tiny, tiny, 1));
}

TEST(ColourCalibrationTest, RefitWithoutInRangePredictionsKeepsTheFirstFit) {
  const auto frame = test::gradientFrame(64, 64);
  // This calibration predicts 1 for every colour, below the accepted range that starts at 4, so
  // the second pass has no pixels and returns nothing.
  const ColourCalibration dark{{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}};
  EXPECT_FALSE(ColourCalibration::refit(frame, frame, 3, dark));
}

TEST(ColourCalibrationTest, PredictionClampsAndRangeIsInclusive) {
  EXPECT_EQ(ColourCalibration::predict({0, 0, 0, -3.2}, 0, 0, 0), 0);
  EXPECT_EQ(ColourCalibration::predict({0, 0, 0, 260}, 0, 0, 0), 255);
  // Rows with zero factors predict their offset for every input, which puts the prediction exactly
  // on or just beyond the limits 4 and 251.
  const auto constant = [](double v) { return ColourCalibration{{{0, 0, 0, v}, {0, 0, 0, v}, {0, 0, 0, v}}}; };
  EXPECT_TRUE(ColourCalibration::predictsInRange(constant(4), 0, 0, 0));
  EXPECT_TRUE(ColourCalibration::predictsInRange(constant(251), 0, 0, 0));
  EXPECT_FALSE(ColourCalibration::predictsInRange(constant(3.99), 0, 0, 0));
  EXPECT_FALSE(ColourCalibration::predictsInRange(constant(251.01), 0, 0, 0));
}

TEST(ColourCalibrationTest, SolveRefusesSingularAndNonFiniteSystems) {
  std::array<std::array<double, 4>, 4> singular{};
  singular[0] = {1, 2, 3, 4};
  // Twice the first row, so elimination leaves no usable pivot.
  singular[1] = {2, 4, 6, 8};
  singular[2] = {0, 0, 1, 0};
  singular[3] = {0, 0, 0, 1};
  EXPECT_FALSE(ColourCalibration::solve(singular, {1, 2, 3, 4}));
  // Data that overflowed to infinity and NaN passed the pivot test as NaN
  // comparisons do and gave rows of NaN that were stored and applied.
  const double inf = std::numeric_limits<double>::infinity();
  std::array<std::array<double, 4>, 4> overflowed{};
  for (int i = 0; i < 4; ++i) overflowed[std::size_t(i)][std::size_t(i)] = 1;
  overflowed[0][0] = inf;
  // Eliminating this row divides infinity by infinity, which gives NaN.
  overflowed[1][0] = inf;
  EXPECT_FALSE(ColourCalibration::solve(overflowed, {1, 1, 1, 1}));
  overflowed[0][0] = std::nan("");
  EXPECT_FALSE(ColourCalibration::solve(overflowed, {1, 1, 1, 1}));
  std::array<std::array<double, 4>, 4> tiny{};
  // The input is finite throughout, yet 1e303 / 2e-6 = 5e308 exceeds the largest double. The
  // solution itself therefore has to be checked for infinity too.
  for (int i = 0; i < 4; ++i) tiny[std::size_t(i)][std::size_t(i)] = 2e-6;
  EXPECT_FALSE(ColourCalibration::solve(tiny, {1e303, 1e303, 1e303, 1e303}));
  // The last row makes back substitution or elimination matter: x0 = 2 / 2 = 1, and x0 + x3 = 5
  // gives x3 = 4.
  const auto solved = ColourCalibration::solve(
      {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}}}, {2, 8, 3, 5});
  ASSERT_TRUE(solved);
  EXPECT_EQ(*solved, (std::array<double, 4>{1, 2, 3, 4}));
}

TEST(ColourCalibrationTest, StoredFormAndUsability) {
  const auto calibration = ColourCalibration::identity();
  const auto json = encodeJson(calibration);
  // The exact text is compared because calibrations are stored in this form; a renamed key or
  // another row order would no longer match it.
  EXPECT_EQ(json.dump(), R"({"rows":[[1.0,0.0,0.0,0.0],[0.0,1.0,0.0,0.0],[0.0,0.0,1.0,0.0]]})");
  EXPECT_EQ(decodeJson<ColourCalibration>(json), calibration);
  EXPECT_TRUE(calibration.isUsable());
  // Usable means three rows of four finite numbers. JSON can hold other shapes, and these three
  // fail by a missing row, a short row and a NaN.
  EXPECT_FALSE((ColourCalibration{{{1, 0, 0, 0}, {0, 1, 0, 0}}}).isUsable());
  EXPECT_FALSE((ColourCalibration{{{1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}).isUsable());
  EXPECT_FALSE((ColourCalibration{{{std::nan(""), 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}).isUsable());
}

}  // namespace
}  // namespace quarnel
