/*
 * Checks how a histogram of colours is reduced to a palette and how pixels are then mapped to
 * palette indices, with or without spreading the rounding error. A transparent pixel stays without
 * an index.
 */
#include "generators/images/ColourQuantizer.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quarnel {
namespace {

using Colour = ColourQuantizer::Colour;
using Palette = std::vector<Colour>;
using Pixels = std::vector<std::optional<Colour>>;
using Indices = std::vector<std::optional<int>>;

TEST(ColourQuantizer, PaletteByMedianCut) {
  const Colour black{0, 0, 0}, grey{128, 128, 128}, white{255, 255, 255};
  // Half of the four pixels are white, so the cut falls between grey and white, and black with
  // grey averages to (0 + 128) / 2 = 64.
  EXPECT_EQ(ColourQuantizer::palette({{black, 1}, {grey, 1}, {white, 2}}, 2),
            (Palette{{64, 64, 64}, white}));
  EXPECT_EQ(ColourQuantizer::palette({{grey, 9}}, 16), (Palette{grey}));
  // Fewer colours than asked: exactly those, by luma; equal luma (5283) by
  // packed value.
  EXPECT_EQ(ColourQuantizer::palette({{white, 1}, {{15, 0, 7}, 2}, {black, 1}, {{0, 9, 0}, 3}}, 8),
            (Palette{black, {0, 9, 0}, {15, 0, 7}, white}));
  EXPECT_TRUE(ColourQuantizer::palette({}, 4).empty());
  EXPECT_TRUE(ColourQuantizer::palette({{grey, 1}}, 0).empty());
}

TEST(ColourQuantizer, PaletteOfAGradientIsDistinctAndDeterministic) {
  ColourQuantizer::Histogram histogram;
  // The first component makes all 256 colours distinct, so a palette of 16 requires real merging.
  for (int i = 0; i < 256; ++i) histogram[{i, 255 - i, (i * 7) % 256}] = 1 + i % 5;
  const auto palette = ColourQuantizer::palette(histogram, 16);
  EXPECT_EQ(palette.size(), 16u);
  EXPECT_EQ(std::set<Colour>(palette.begin(), palette.end()).size(), 16u);
  EXPECT_EQ(ColourQuantizer::palette(histogram, 16), palette);
}

TEST(ColourQuantizer, AssignsNearestOrSpreadsTheError) {
  const Palette palette{{0, 0, 0}, {255, 255, 255}};
  const Pixels flat(16, Colour{100, 100, 100});
  const auto plain = ColourQuantizer::assign(flat, 4, palette, false);
  EXPECT_EQ(plain, Indices(16, 0));
  const auto dithered = ColourQuantizer::assign(flat, 4, palette, true);
  // Level 100 of 255 over 16 pixels calls for about 6.3 whites, so the bounds allow 4 to 9 instead
  // of fixing the pattern.
  const auto whites = std::count(dithered.begin(), dithered.end(), std::optional<int>(1));
  EXPECT_GT(whites, 3);
  EXPECT_LT(whites, 10);

  // A transparent pixel between two opaque ones takes and passes on nothing.
  const Pixels gap{Colour{100, 100, 100}, std::nullopt, Colour{100, 100, 100}};
  EXPECT_EQ(ColourQuantizer::assign(gap, 3, palette, true), (Indices{0, std::nullopt, 0}));
  // Without a palette no pixel gets an index: Indices(3) is three empty optionals.
  EXPECT_EQ(ColourQuantizer::assign(gap, 3, {}, true), Indices(3));
}

}  // namespace
}  // namespace quarnel
