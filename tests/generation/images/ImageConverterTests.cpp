/*
 * Checks the way from a PNG in the project folder to ROM words and back to pixels: cropping,
 * scaling, packing colours, cutting frames and tiles, and decoding words for a preview. Small
 * pictures have results worked out by hand, while area averaging is also compared with a slow
 * reference on a large random picture. Failures are compared as whole problem values, including
 * the sizes they carry. The tests share no state, and only the loading test touches the disk.
 */
#include "generation/images/ImageConverter.hpp"

#include "common/TestSupport.hpp"
#include "generation/images/PNGTesting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace quarnel {
namespace {

using ImageProblem = ImageConverter::Problem;
using ConverterPixels = std::vector<std::uint8_t>;

/// A picture whose pixel (x, y) is (x, y, 10 x + y, 255).
RGBAImage numbered(std::int64_t width, std::int64_t height) {
  // Each pixel spells out its own position, so an expected list shows which source pixels were
  // taken and in which order.
  RGBAImage image{width, height, {}};
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      image.pixels.insert(image.pixels.end(),
                          {std::uint8_t(x), std::uint8_t(y), std::uint8_t(10 * x + y), 255});
  return image;
}

// No art.png has to exist, because prepare is handed a picture that is already decoded.
ImageROMRequest request() {
  ImageROMRequest r;
  r.name = "art";
  r.source = "art.png";
  return r;
}

TEST(ImageConverter, CropsInsideThePictureOnly) {
  const auto image = numbered(4, 3);
  auto r = request();
  r.crop = ImageROMRequest::Crop{0, 0, 4, 3};
  EXPECT_EQ(ImageConverter::prepare(image, r), image);
  r.crop = ImageROMRequest::Crop{1, 1, 2, 2};
  // The crop is x, y, width and height, so pixels (1, 1), (2, 1), (1, 2) and (2, 2) remain, row by
  // row. The third byte of (2, 1) is 10 × 2 + 1 = 21.
  auto cut = ImageConverter::prepare(image, r);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pixels, (ConverterPixels{1, 1, 11, 255, 2, 1, 21, 255, 1, 2, 12, 255, 2, 2, 22, 255}));
  // The first crop starts at column 1 and would end at 5 of 4; the second has no width. Both
  // report the picture's size, not their own.
  for (const auto& outside :
       {ImageROMRequest::Crop{1, 0, 4, 3}, ImageROMRequest::Crop{0, 0, 0, 3}}) {
    r.crop = outside;
    EXPECT_EQ(ImageConverter::prepare(image, r),
              std::unexpected(ImageProblem{ImageProblem::CropOutside{4, 3}}));
  }
}

TEST(ImageConverter, ScalesOnlyWhenBothSidesDifferAndFit) {
  const auto image = numbered(4, 1);
  auto r = request();
  r.scaling = ImageROMRequest::Scaling::nearest;
  r.scaledWidth = 4;
  r.scaledHeight = 1;
  EXPECT_EQ(ImageConverter::prepare(image, r), image);
  r.scaledWidth = 2;
  // Each target pixel takes the source pixel under its centre: 0.5 × 4 / 2 = 1 and 1.5 × 4 / 2 =
  // 3, hence columns 1 and 3 and not 0 and 2.
  auto half = ImageConverter::prepare(image, r);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->pixels, (ConverterPixels{1, 0, 10, 255, 3, 0, 30, 255}));
  auto wide = ImageConverter::scaleNearest(image, 8, 1);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(wide.pixels[std::size_t(j * 4)], j / 2);
  // A width of 2 without a height asks for no scaling, so the picture comes back whole.
  r.scaledHeight = std::nullopt;
  EXPECT_EQ(ImageConverter::prepare(image, r), image);
  // 1025 × 1024 = 1049600 pixels are refused with that count, while 1024 × 1024 = 1048576 still
  // pass.
  r.scaledWidth = 1025;
  r.scaledHeight = 1024;
  EXPECT_EQ(ImageConverter::prepare(image, r),
            std::unexpected(ImageProblem{ImageProblem::TooLarge{1049600}}));
  r.scaledWidth = 1024;
  EXPECT_TRUE(ImageConverter::prepare(image, r));
}

TEST(ImageConverter, AveragesColourOverTheOpaqueShare) {
  // Colour is weighted by alpha, so the clear pixel's black doesn't darken the red. Alpha is
  // averaged over both pixels: 255 / 2 = 127.5, rounded to 128.
  const RGBAImage redAndClear{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
  EXPECT_EQ(ImageConverter::scaleAverage(redAndClear, 1, 1).pixels, (ConverterPixels{255, 0, 0, 128}));
  // Here the alpha sum is zero and can't serve as a divisor; the result has to be clear black.
  const RGBAImage clear{2, 2, ConverterPixels(16, 0)};
  EXPECT_EQ(ImageConverter::scaleAverage(clear, 1, 1).pixels, (ConverterPixels{0, 0, 0, 0}));
  const RGBAImage blackWhite{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
  EXPECT_EQ(ImageConverter::scaleAverage(blackWhite, 3, 1).pixels,
            (ConverterPixels{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
  // Weights count source pixels and don't add up to 1: each target covers 2/3 of a source pixel,
  // and the middle one takes 1/3 from either side.
  const auto weights = ImageConverter::areaWeights(2, 3);
  ASSERT_EQ(weights.size(), 3u);
  EXPECT_EQ(weights[1], (ImageConverter::Weights{{0, 1.0 / 3}, {1, 1.0 / 3}}));
  EXPECT_EQ(weights[0], (ImageConverter::Weights{{0, 2.0 / 3}}));
}

/// The area average by its definition, one target pixel at a time: the
/// weighted sums along each source row it covers, then down those rows.
RGBAImage averagedPixelByPixel(const RGBAImage& image, std::int64_t width, std::int64_t height) {
  const auto columns = ImageConverter::areaWeights(image.width, width);
  const auto rows = ImageConverter::areaWeights(image.height, height);
  // The number of source pixels one target covers, 4 when 700 × 500 becomes 350 × 250. Only alpha
  // is divided by it, since colour is divided by the summed alpha, where the area cancels out.
  const double area = double(image.width * image.height) / double(width * height);
  const auto rounded = [](double v) { return std::uint8_t(std::clamp(std::round(v), 0.0, 255.0)); };
  RGBAImage out{width, height, {}};
  for (std::int64_t i = 0; i < height; ++i)
    for (std::int64_t j = 0; j < width; ++j) {
      std::array<double, 4> total{};
      for (const auto& [y, down] : rows[std::size_t(i)]) {
        // Each source row is summed by itself before its vertical weight is applied.
        // Floating-point sums depend on their order, and the rounded bytes have to match exactly.
        std::array<double, 4> along{};
        for (const auto& [x, weight] : columns[std::size_t(j)]) {
          const auto* p = image.pixels.data() + std::size_t((y * image.width + x) * 4);
          const double alpha = p[3] * weight;
          along = {along[0] + p[0] * alpha, along[1] + p[1] * alpha, along[2] + p[2] * alpha, along[3] + alpha};
        }
        for (std::size_t c = 0; c < 4; ++c) total[c] += along[c] * down;
      }
      for (std::size_t c = 0; c < 3; ++c) out.pixels.push_back(total[3] > 0 ? rounded(total[c] / total[3]) : 0);
      out.pixels.push_back(rounded(total[3] / area));
    }
  return out;
}

// A picture large enough to be scaled on several threads, in bands whose
// edges fall inside source rows shared by two target rows.
TEST(ImageConverter, ScalingOnSeveralThreadsKeepsEveryPixel) {
  std::mt19937 random(11);
  RGBAImage image{700, 500, {}};
  for (std::int64_t i = 0; i < 700 * 500; ++i) {
    // One draw fills a pixel: the three low bytes give the colour and the top seven bits an alpha
    // from 128 to 255. Every 89th pixel is clear but keeps its random colour, which must not show
    // in the result.
    const auto value = random();
    const bool clear = i % 89 == 0;
    image.pixels.insert(image.pixels.end(), {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                             std::uint8_t(clear ? 0 : 128 + (value >> 25))});
  }
  // Shrinking by uneven factors splits source pixels between targets, shrinking by exactly 2
  // splits none, and enlarging spreads one source pixel over several targets.
  for (const auto& [width, height] : {std::pair{333, 211}, std::pair{350, 250}, std::pair{901, 703}})
    EXPECT_EQ(ImageConverter::scaleAverage(image, width, height), averagedPixelByPixel(image, width, height))
        << width << " × " << height;
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

using Format = ImageROMRequest::PixelFormat;
using Mode = ImageROMRequest::Transparency;

RGBAImage onePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {1, 1, {r, g, b, a}};
}

ImageROMRequest asked(Format format, std::optional<Mode> mode = std::nullopt) {
  ImageROMRequest r;
  r.name = "art";
  r.source = "art.png";
  r.format = format;
  r.transparency = mode;
  return r;
}

// Alpha sits above the colour bits, and colour is scaled by the alpha level that is stored. With
// alpha2, 43 rounds to level 1 of 3 (43 × 3 / 255 = 0.506), which stands for 85, so white is
// stored as 0x55 in each channel; 42 gives 0.494, level 0 and a word of 0.
TEST(ImageConverter, DirectWordsOfSinglePixels) {
  struct Case {
    RGBAImage pixel;
    ImageROMRequest request;
    std::uint64_t word;
  };
  auto masked = asked(Format::rgb565, Mode::mask);
  // The threshold itself counts as opaque: alpha 199 gives 0, and 200 sets bit 16 above the 16
  // colour bits.
  masked.alphaThreshold = 200;
  const Case cases[] = {
      {onePixel(255, 128, 0, 255), asked(Format::rgb565), 0xFC00},
      {onePixel(255, 255, 255, 255), asked(Format::rgb332), 0xFF},
      {onePixel(128, 128, 128, 255), asked(Format::rgb332), 0x92},
      {onePixel(255, 255, 255, 128), asked(Format::rgb888, Mode::alpha8), 0x80808080},
      {onePixel(255, 255, 255, 0), asked(Format::rgb888, Mode::alpha8), 0},
      {onePixel(255, 255, 255, 199), masked, 0},
      {onePixel(255, 255, 255, 200), masked, 0x1FFFF},
      {onePixel(255, 255, 255, 42), asked(Format::rgb888, Mode::alpha2), 0},
      {onePixel(255, 255, 255, 43), asked(Format::rgb888, Mode::alpha2), 0x1555555},
      {onePixel(200, 100, 50, 0), asked(Format::rgb888), 0},
  };
  for (const auto& c : cases) {
    auto contents = ImageConverter::convert(c.pixel, c.request);
    ASSERT_TRUE(contents) << contents.error().message();
    EXPECT_EQ(contents->words, std::vector<std::uint64_t>{c.word}) << std::hex << c.word;
    EXPECT_EQ(contents->wordBits, c.request.wordBits());
  }
}

TEST(ImageConverter, PaletteWithReservedIndexZero) {
  RGBAImage image{21, 1, {}};
  // Twenty opaque reds from 0 to 228 share 15 entries, because index 0 is kept for the clear
  // pixel. The first of them is black, the same as entry 0, and must still get an index of at
  // least 1.
  for (int i = 0; i < 20; ++i)
    image.pixels.insert(image.pixels.end(), {std::uint8_t(i * 12), 0, 0, 255});
  image.pixels.insert(image.pixels.end(), {9, 9, 9, 0});
  auto contents = ImageConverter::convert(image, asked(Format::palette4, Mode::index0));
  ASSERT_TRUE(contents);
  ASSERT_TRUE(contents->palette);
  EXPECT_EQ(contents->palette->size(), 16u);
  EXPECT_EQ(contents->palette->front(), 0u);
  EXPECT_EQ(contents->coloursUsed, 15);
  EXPECT_EQ(contents->transparentPixels, 1);
  EXPECT_EQ(contents->words.back(), 0u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_GE(contents->words[i], 1u);

  // Without a transparency mode no pixel counts as transparent, and the clear one is stored as
  // black instead of its 9, 9, 9.
  auto none = ImageConverter::convert(image, asked(Format::rgb565));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->transparentPixels, 0);
  EXPECT_EQ(none->words.back(), 0u);
}

TEST(ImageConverter, FramesAndTilesOfASheet) {
  // Each 16 × 16 frame of a 64 × 32 sheet is one grey level; frames 1 and 6
  // match.
  RGBAImage sheet{64, 32, {}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // Frames count along rows of four: pixel (40, 20) lies in 1 × 4 + 2 = 6, which is then
      // painted with level 1.
      int frame = y / 16 * 4 + x / 16;
      const auto level = std::uint8_t(frame == 6 ? 1 : frame);
      sheet.pixels.insert(sheet.pixels.end(), {level, level, level, 255});
    }
  auto request = asked(Format::rgb888);
  request.frameWidth = 16;
  request.frameHeight = 16;
  auto frames = ImageConverter::convert(sheet, request);
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->columns, 4);
  EXPECT_EQ(frames->rows, 2);
  EXPECT_EQ(frames->tileCount, 8);
  EXPECT_FALSE(frames->map);
  // Words run frame by frame, not along the sheet's lines, so all 256 words of frame 0 come before
  // the first word of frame 1.
  EXPECT_EQ(std::vector<std::uint64_t>(frames->words.begin(), frames->words.begin() + 256),
            std::vector<std::uint64_t>(256, 0));
  EXPECT_EQ(frames->words[256], 0x010101u);

  // Equal frames are stored once and numbered as first met: map entry 6 points back to tile 1, and
  // frame 7 becomes tile 6, whose words start at 6 × 256.
  request.tiles = true;
  auto tiles = ImageConverter::convert(sheet, request);
  ASSERT_TRUE(tiles);
  EXPECT_EQ(tiles->tileCount, 7);
  EXPECT_EQ(tiles->map, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 1, 6}));
  EXPECT_EQ(tiles->words.size(), 7u * 256);
  EXPECT_EQ(tiles->words[6 * 256], 0x070707u);

  request.frameWidth = 24;
  EXPECT_EQ(ImageConverter::convert(sheet, request),
            std::unexpected(ImageProblem{ImageProblem::FrameSizeMismatch{64, 32, 24, 16}}));
}

TEST(ImageConverter, LoadsOnlyPicturesInsideTheProject) {
  test::TempFolder project, elsewhere;
  // One 8-bit grey pixel: the row's filter byte 0, then the sample 255.
  const auto png =
      test::pngFile({test::ihdr(1, 1, 8, 0), test::pngChunk("IDAT", test::zlibStream({0, 255}))});
  const std::string bytes(png.begin(), png.end());
  project.write("art/a.png", bytes);
  const auto outside = elsewhere.write("b.png", bytes);
  auto request = asked(Format::rgb332);
  request.source = "art/a.png";
  auto contents = ImageConverter::load(request, project.path());
  ASSERT_TRUE(contents) << contents.error().message();
  EXPECT_EQ(contents->words, std::vector<std::uint64_t>{0xFF});

  // The absolute path names a real PNG, but outside the project it gets the same answer as a
  // missing file. The same path loads below once the access is userChosen.
  for (const auto& source :
       {std::string("missing.png"), outside.string(), std::string("../b.png")}) {
    request.source = source;
    EXPECT_EQ(ImageConverter::load(request, project.path()),
              std::unexpected(ImageProblem{ImageProblem::Unreadable{source}}));
  }
  request.source = outside.string();
  EXPECT_TRUE(ImageConverter::load(request, project.path(), MemoryInitFile::Access::userChosen));
  project.write("art/c.png", "not a picture");
  request.source = "art/c.png";
  EXPECT_EQ(ImageConverter::load(request, project.path()),
            std::unexpected(ImageProblem{ImageProblem::NotAPNG{{PNGDecoder::Failure::NotPNG{}}}}));
}


// Fields widen to the full range: 0x92 holds 4, 4 and 2, giving 4 × 255 / 7 = 146 twice and 2 ×
// 255 / 3 = 170. Colour isn't divided by alpha again, so 0x80808080 gives 128 and not 255.
TEST(ImageConverter, DecodesWordsAsTheModuleOutputsThem) {
  using Pixel = std::array<std::uint8_t, 4>;
  struct Case {
    ImageROMRequest request;
    std::uint64_t word;
    Pixel pixel;
  };
  const std::optional<std::vector<std::uint32_t>> palette{{0x000000, 0xFF8001}};
  const Case cases[] = {
      {asked(Format::rgb332), 0x92, {146, 146, 170, 255}},
      {asked(Format::rgb565), 0xFC00, {255, 130, 0, 255}},
      {asked(Format::rgb444), 0x1F0, {17, 255, 0, 255}},
      {asked(Format::rgb888, Mode::alpha8), 0x80808080, {128, 128, 128, 128}},
      {asked(Format::rgb565, Mode::mask), 0x1FFFF, {255, 255, 255, 255}},
      {asked(Format::rgb565, Mode::mask), 0xFFFF, {255, 255, 255, 0}},
      {asked(Format::rgb888, Mode::alpha2), 0x1555555, {85, 85, 85, 85}},
      {asked(Format::rgb332, Mode::alpha4), 0xAFF, {255, 255, 255, 170}},
      {asked(Format::palette1), 1, {255, 128, 1, 255}},
      {asked(Format::palette2, Mode::index0), 0, {0, 0, 0, 0}},
      {asked(Format::palette2, Mode::index0), 1, {255, 128, 1, 255}},
      {asked(Format::palette2), 3, {0, 0, 0, 255}},  // beyond the palette: black
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImageConverter::decodeWord(c.word, c.request, palette), c.pixel) << std::hex << c.word;
  EXPECT_EQ(ImageConverter::decodeWord(1, asked(Format::palette1), std::nullopt), (Pixel{0, 0, 0, 255}));
}

TEST(ImageConverter, PreviewPutsFramesAndTilesBack) {
  // Four 4 × 4 frames of an 8 × 8 picture, the last a copy of the first.
  RGBAImage sheet{8, 8, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Red and green depend on the place inside a frame and blue on the frame, so a misplaced
      // frame shows. Pixel (5, 6) lies in frame 3, which is drawn as frame 0.
      const int frame = y / 4 * 2 + x / 4 == 3 ? 0 : y / 4 * 2 + x / 4;
      sheet.pixels.insert(sheet.pixels.end(),
                          {std::uint8_t(x % 4 * 60), std::uint8_t(y % 4 * 70), std::uint8_t(frame * 80), 255});
    }
  for (const bool tiles : {false, true}) {
    auto request = asked(Format::rgb888);
    request.frameWidth = 4;
    request.frameHeight = 4;
    request.tiles = tiles;
    const auto contents = ImageConverter::convert(sheet, request);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->tileCount, tiles ? 3 : 4);
    EXPECT_EQ(ImageConverter::preview(*contents, request), sheet) << "tiles " << tiles;
  }
  // Transparent pixels of a palette with index 0 come back clear, the rest
  // in their palette colour.
  const RGBAImage twoColours{3, 1, {255, 0, 0, 255, 0, 0, 255, 255, 7, 7, 7, 0}};
  // Two bits give four entries, one of them reserved, so both colours fit unchanged. The clear
  // pixel's 7, 7, 7 isn't kept and comes back as zeros.
  const auto request = asked(Format::palette2, Mode::index0);
  const auto contents = ImageConverter::convert(twoColours, request);
  ASSERT_TRUE(contents);
  EXPECT_EQ(ImageConverter::preview(*contents, request).pixels,
            (ConverterPixels{255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quarnel
