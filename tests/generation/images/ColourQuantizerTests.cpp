#include "generation/images/ColourQuantizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>

namespace quarnel {
namespace {

using Colour = ColourQuantizer::Colour;
using Palette = std::vector<Colour>;
using Pixels = std::vector<std::optional<Colour>>;
using Indices = std::vector<std::optional<int>>;

TEST(ColourQuantizer, PaletteByMedianCut) {
  const Colour black{0, 0, 0}, grey{128, 128, 128}, white{255, 255, 255};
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
  const auto whites = std::count(dithered.begin(), dithered.end(), std::optional<int>(1));
  EXPECT_GT(whites, 3);
  EXPECT_LT(whites, 10);

  // A transparent pixel between two opaque ones takes and passes on nothing.
  const Pixels gap{Colour{100, 100, 100}, std::nullopt, Colour{100, 100, 100}};
  EXPECT_EQ(ColourQuantizer::assign(gap, 3, palette, true), (Indices{0, std::nullopt, 0}));
  EXPECT_EQ(ColourQuantizer::assign(gap, 3, {}, true), Indices(3));
}

// The pruned nearest-colour search and the histogram-free palette against
// the plain definitions, on palettes with equal greens and tied distances.
TEST(ColourQuantizer, FastPathsEqualThePlainDefinitions) {
  std::mt19937 random(3);
  const auto channel = [&](int levels) { return int(random() % std::uint32_t(levels)) * (255 / (levels - 1)); };
  // Equally near above and below in green: the lower index wins.
  EXPECT_EQ(ColourQuantizer::assign({Colour{0, 100, 0}}, 1, {{0, 90, 0}, {0, 110, 0}}, false), (Indices{0}));
  for (const int levels : {2, 4, 256}) {
    Pixels pixels;
    ColourQuantizer::Histogram histogram;
    for (int i = 0; i < 4000; ++i) {
      if (i % 13 == 0) {
        pixels.emplace_back();
        continue;
      }
      const Colour c{channel(levels), channel(levels), channel(levels)};
      pixels.emplace_back(c);
      ++histogram[c];
    }
    for (const int count : {1, 7, 64}) {
      const auto palette = ColourQuantizer::palette(histogram, count);
      EXPECT_EQ(ColourQuantizer::paletteOfPixels(pixels, count), palette) << levels << " " << count;
      const auto assigned = ColourQuantizer::assign(pixels, 50, palette, false);
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (!pixels[i]) continue;
        const auto distance = [&](const Colour& p) {
          const int r = pixels[i]->r - p.r, g = pixels[i]->g - p.g, b = pixels[i]->b - p.b;
          return 2 * r * r + 4 * g * g + 3 * b * b;
        };
        const auto nearest = std::ranges::min_element(palette, {}, distance) - palette.begin();
        ASSERT_EQ(assigned[i], int(nearest)) << levels << " " << count << " pixel " << i;
      }
    }
  }
}

/// Floyd–Steinberg by its definition, one pixel after the other over the
/// whole picture, with the nearest entry found among all of them.
Indices ditheredOneByOne(const Pixels& pixels, std::int64_t width, const Palette& palette) {
  const auto nearest = [&](const Colour& c) {
    const auto distance = [&](const Colour& p) {
      const int r = c.r - p.r, g = c.g - p.g, b = c.b - p.b;
      return 2 * r * r + 4 * g * g + 3 * b * b;
    };
    return int(std::ranges::min_element(palette, {}, distance) - palette.begin());
  };
  const auto rows = std::int64_t(pixels.size()) / width;
  std::vector<std::array<double, 3>> held(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i]) held[i] = {double(pixels[i]->r), double(pixels[i]->g), double(pixels[i]->b)};
  const auto rounded = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
  Indices indices(pixels.size());
  for (std::size_t i = std::size_t(rows * width); i < pixels.size(); ++i)
    if (pixels[i]) indices[i] = nearest(*pixels[i]);
  for (std::int64_t y = 0; y < rows; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      const auto i = std::size_t(y * width + x);
      if (!pixels[i]) continue;
      const auto& h = held[i];
      const int index = nearest({rounded(h[0]), rounded(h[1]), rounded(h[2])});
      indices[i] = index;
      const auto& p = palette[std::size_t(index)];
      const std::array<double, 3> error{h[0] - p.r, h[1] - p.g, h[2] - p.b};
      const auto spread = [&](std::int64_t tx, std::int64_t ty, double share) {
        if (tx < 0 || tx >= width || ty >= rows || !pixels[std::size_t(ty * width + tx)]) return;
        for (std::size_t c = 0; c < 3; ++c) held[std::size_t(ty * width + tx)][c] += error[c] * share;
      };
      spread(x + 1, y, 7.0 / 16);
      spread(x - 1, y + 1, 3.0 / 16);
      spread(x, y + 1, 5.0 / 16);
      spread(x + 1, y + 1, 1.0 / 16);
    }
  return indices;
}

// A picture large enough to be dithered on several threads, with
// transparent pixels and a last row cut short, against the plain
// definition: the threads' rows, each a few pixels behind the one above,
// must add every share in the same order.
TEST(ColourQuantizer, DitheringOnSeveralThreadsEqualsOnePixelAfterTheOther) {
  std::mt19937 random(5);
  const std::int64_t width = 601;
  Pixels pixels;
  for (std::int64_t i = 0; i < width * 450 + 123; ++i) {
    if (i % 97 == 0) {
      pixels.emplace_back();
      continue;
    }
    const auto x = int(i % width), y = int(i / width), noise = int(random() % 24);
    pixels.emplace_back(Colour{(x * 255 / int(width) + noise) % 256, (y * 255 / 450 + noise) % 256, (x + y + noise) % 256});
  }
  for (const int count : {2, 64, 256}) {
    const auto palette = ColourQuantizer::paletteOfPixels(pixels, count);
    EXPECT_EQ(ColourQuantizer::assign(pixels, width, palette, true), ditheredOneByOne(pixels, width, palette)) << count;
  }
}

}  // namespace
}  // namespace quarnel
