/*
 * Checks how a picture is cropped and scaled before it becomes ROM contents. The cases start from
 * a small picture whose bytes encode their own coordinates, so a wrong source pixel shows in the
 * expected bytes. They go through prepare(), which yields either a picture or a Problem, or call
 * the scaling functions directly to see their rounding.
 */
#include "generators/images/ImageConverter.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Problem = ImageConverter::Problem;
using Pixels = std::vector<std::uint8_t>;

/// A picture whose pixel (x, y) is (x, y, 10 x + y, 255).
RGBAImage numbered(std::int64_t width, std::int64_t height) {
  RGBAImage image{width, height, {}};
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      image.pixels.insert(image.pixels.end(), {std::uint8_t(x), std::uint8_t(y),
                                               std::uint8_t(10 * x + y), 255});
  return image;
}

ImageROMRequest request() {
  ImageROMRequest r;
  r.name = "art";
  r.source = "art.png";
  return r;
}

TEST(ImageConverter, CropsInsideThePictureOnly) {
  const auto image = numbered(4, 3);
  auto r = request();
  // The crop is x, y, width, height; the whole 4 × 3 picture is still inside.
  r.crop = ImageROMRequest::Crop{0, 0, 4, 3};
  EXPECT_EQ(ImageConverter::prepare(image, r), image);
  r.crop = ImageROMRequest::Crop{1, 1, 2, 2};
  auto cut = ImageConverter::prepare(image, r);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pixels, (Pixels{1, 1, 11, 255, 2, 1, 21, 255, 1, 2, 12, 255, 2,
                                 2, 22, 255}));
  // The first reaches column 1 + 4 = 5 of 4, the second has no width. The problem carries the
  // picture's size, not the crop's.
  for (const auto &outside :
       {ImageROMRequest::Crop{1, 0, 4, 3}, ImageROMRequest::Crop{0, 0, 0, 3}}) {
    r.crop = outside;
    EXPECT_EQ(ImageConverter::prepare(image, r),
              std::unexpected(Problem{Problem::CropOutside{4, 3}}));
  }
}

TEST(ImageConverter, ScalesOnlyWhenBothSidesDifferAndFit) {
  const auto image = numbered(4, 1);
  auto r = request();
  r.scaling = ImageROMRequest::Scaling::nearest;
  r.scaledWidth = 4;
  r.scaledHeight = 1;
  EXPECT_EQ(ImageConverter::prepare(image, r), image);
  // Samples are taken at pixel centres: (0 + 0.5) · 4 / 2 = 1 and (1 + 0.5) · 4 / 2 = 3, hence
  // pixels 1 and 3.
  r.scaledWidth = 2;
  auto half = ImageConverter::prepare(image, r);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->pixels, (Pixels{1, 0, 10, 255, 3, 0, 30, 255}));
  auto wide = ImageConverter::scaleNearest(image, 8, 1);
  for (int j = 0; j < 8; ++j)
    EXPECT_EQ(wide.pixels[std::size_t(j * 4)], j / 2);
  // With one side absent the picture passes through unscaled, even though a width is set.
  r.scaledHeight = std::nullopt;
  EXPECT_EQ(ImageConverter::prepare(image, r), image);
  r.scaledWidth = 1025;
  r.scaledHeight = 1024;
  EXPECT_EQ(ImageConverter::prepare(image, r),
            std::unexpected(Problem{Problem::TooLarge{1049600}}));
  // 1024 × 1024 = 1048576 pixels still pass; one more column makes the 1049600 refused above.
  r.scaledWidth = 1024;
  EXPECT_TRUE(ImageConverter::prepare(image, r));
}

TEST(ImageConverter, AveragesColourOverTheOpaqueShare) {
  // Colour is weighted by alpha, so the clear pixel doesn't darken the red; alpha itself averages
  // to 127.5 and rounds to 128.
  const RGBAImage redAndClear{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
  EXPECT_EQ(ImageConverter::scaleAverage(redAndClear, 1, 1).pixels,
            (Pixels{255, 0, 0, 128}));
  // The alpha weights add up to 0 here, and the result has to be clear black rather than a
  // division by zero.
  const RGBAImage clear{2, 2, Pixels(16, 0)};
  EXPECT_EQ(ImageConverter::scaleAverage(clear, 1, 1).pixels,
            (Pixels{0, 0, 0, 0}));
  const RGBAImage blackWhite{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
  EXPECT_EQ(ImageConverter::scaleAverage(blackWhite, 3, 1).pixels,
            (Pixels{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
  // Each of the 3 outputs spans 2/3 of a source pixel. The middle one runs from 2/3 to 4/3, taking
  // 1/3 of both; the shares aren't normalised to 1.
  const auto weights = ImageConverter::areaWeights(2, 3);
  ASSERT_EQ(weights.size(), 3u);
  EXPECT_EQ(weights[1], (ImageConverter::Weights{{0, 1.0 / 3}, {1, 1.0 / 3}}));
  EXPECT_EQ(weights[0], (ImageConverter::Weights{{0, 2.0 / 3}}));
}

} // namespace
} // namespace quarnel
