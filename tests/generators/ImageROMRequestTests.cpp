/*
 * Checks an image ROM request as stored data, as a source of derived numbers and as input to be
 * judged. The JSON tests pin the round trip, the absent optionals and the spellings. The derived
 * numbers are the read latency, which depends on format, tiles and the palette register, and the
 * word width, which adds transparency bits to colour bits. The issue tests start from one request
 * without problems and change it, first a single aspect at a time, then several at once to fix the
 * order of the list.
 */
#include "generators/ImageROMRequest.hpp"
#include "RecordTesting.hpp"

#include <functional>

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

using Format = ImageROMRequest::PixelFormat;
using Transparency = ImageROMRequest::Transparency;

TEST(ImageROMRequest, FullRequestSurvivesTheProjectFile) {
  // The optionals are given real values by position, so one lost on writing or reading would come
  // back absent and break the equality.
  const ImageROMRequest image{"sprites",
                              "art/sheet.png",
                              Format::rgb565,
                              Transparency::alpha4,
                              200,
                              true,
                              16,
                              16,
                              true,
                              ImageROMRequest::Crop{4, 8, 64, 32},
                              32,
                              16,
                              ImageROMRequest::Scaling::nearest,
                              true};
  EXPECT_EQ(throughText(image), image);
}

// A ROM stored before the index register keeps the latency its reader was
// written for; direct colour has no index to register.
TEST(ImageROMRequest, LatencyGrowsWithTilesAndTheIndexRegister) {
  struct Row {
    Format format;
    std::optional<bool> tiles, paletteRegister;
    std::int64_t latency;
  };
  // The latency starts at 2. Tiles add 1, and the palette register adds 1 for palette formats
  // only: palette8 with both gives 4, while rgb888 with both gives 3. A register set to false
  // counts the same as an absent one.
  for (const auto& row : {Row{Format::palette4, {}, {}, 2}, Row{Format::palette4, true, {}, 3},
                          Row{Format::palette4, {}, true, 3}, Row{Format::palette8, true, true, 4},
                          Row{Format::palette1, {}, false, 2}, Row{Format::rgb565, {}, true, 2},
                          Row{Format::rgb888, true, true, 3}}) {
    ImageROMRequest request;
    request.format = row.format;
    request.tiles = row.tiles;
    request.paletteRegister = row.paletteRegister;
    // The request has no name or source; the latency needs neither.
    EXPECT_EQ(request.readLatency(), row.latency) << jsonName(row.format);
  }
}

TEST(ImageROMRequest, MinimalObjectKeepsOptionalsAbsentAndWritesThreeKeys) {
  auto image =
      decodeJsonText<ImageROMRequest>(R"({"name":"logo","source":"logo.png","format":"palette4"})");
  ASSERT_TRUE(image) << image.error().description();
  // The fields that aren't set here must be absent by default, or the comparison with the decoded
  // object fails.
  ImageROMRequest expected;
  expected.name = "logo";
  expected.source = "logo.png";
  expected.format = Format::palette4;
  EXPECT_EQ(*image, expected);
  EXPECT_EQ(keysOf(encodeJson(*image)), (std::vector<std::string>{"format", "name", "source"}));
}

TEST(ImageROMRequest, AbsentOptionalDiffersFromEveryValue) {
  ImageROMRequest base;
  base.name = "logo";
  base.source = "logo.png";
  auto none = base;
  // The value none is an explicit choice and is written as "none", whereas an absent transparency
  // writes no key.
  none.transparency = Transparency::none;
  auto noDither = base;
  noDither.dither = false;
  EXPECT_NE(base, none);
  EXPECT_NE(base, noDither);
  EXPECT_EQ(encodeJson(none)["transparency"], Json("none"));
}

TEST(ImageROMRequest, UnreadableObjects) {
  // A fault inside an optional part spoils the whole object: an unknown transparency or scaling, a
  // crop without its height, or a crop given as a list. The last two texts lack the format and the
  // source.
  for (const char* text :
       {R"({"name":"i","source":"a.png","format":"rgb555"})",
        R"({"name":"i","source":"a.png","format":"rgb565","transparency":"alpha1"})",
        R"({"name":"i","source":"a.png","format":"rgb565","scaling":"bilinear"})",
        R"({"name":"i","source":"a.png","format":"rgb565","crop":{"x":0,"y":0,"width":8}})",
        R"({"name":"i","source":"a.png","format":"rgb565","crop":[0,0,8,8]})",
        R"({"name":"i","source":"a.png"})", R"({"name":"i","format":"rgb565"})"})
    EXPECT_FALSE(decodeJsonText<ImageROMRequest>(text)) << text;
}

TEST(ImageROMRequest, EnumerationsUseTheirStoredSpellings) {
  // The vectors pin the order of the values as well as their spelling.
  EXPECT_EQ(spellings<Format>(),
            (std::vector<std::string_view>{"palette1", "palette2", "palette4", "palette8", "rgb332",
                                           "rgb444", "rgb565", "rgb888"}));
  EXPECT_EQ(
      spellings<Transparency>(),
      (std::vector<std::string_view>{"none", "index0", "mask", "alpha2", "alpha4", "alpha8"}));
  EXPECT_EQ(spellings<ImageROMRequest::Scaling>(),
            (std::vector<std::string_view>{"average", "nearest"}));
}

// Gives a request that issues() accepts, as the first row of the table below confirms. The default
// format is direct colour, so a row that needs a palette has to set one.
ImageROMRequest sound(Format format = Format::rgb565) {
  ImageROMRequest request;
  request.name = "art";
  request.source = "art.png";
  request.format = format;
  return request;
}

TEST(ImageROMRequest, WordBitsAddTransparencyToColour) {
  struct Case {
    Format format;
    std::optional<Transparency> transparency;
    std::int64_t bits;
  };
  // The width is colour plus transparency: rgb565 with a mask is 16 + 1 = 17, and rgb888 with
  // alpha8 is 24 + 8 = 32. Index0 adds nothing, because it uses one of the existing palette
  // entries. Palette8 with a mask still gives 9, although issues() refuses that pair: the width is
  // worked out without checking the request.
  for (const auto& [format, transparency, bits] :
       {Case{Format::rgb565, Transparency::mask, 17},
        Case{Format::rgb888, Transparency::alpha8, 32},
        Case{Format::palette4, Transparency::index0, 4},
        Case{Format::palette8, Transparency::index0, 8},
        Case{Format::palette8, Transparency::mask, 9}, Case{Format::rgb444, std::nullopt, 12},
        Case{Format::rgb332, Transparency::alpha2, 10},
        Case{Format::palette1, Transparency::none, 1}}) {
    auto request = sound(format);
    request.transparency = transparency;
    EXPECT_EQ(request.wordBits(), bits) << jsonName(format);
  }
  // Of these, only the mask turns alpha into a yes or no and so needs a threshold; alpha8 keeps
  // its levels, and an absent transparency has none.
  EXPECT_TRUE(ImageROMRequest::usesThreshold(Transparency::mask));
  EXPECT_FALSE(ImageROMRequest::usesThreshold(Transparency::alpha8));
  EXPECT_FALSE(ImageROMRequest::usesThreshold(std::nullopt));
}

TEST(ImageROMRequest, IssuesOfSingleFields) {
  using Issue = ImageROMRequest::Issue;
  using Sides = ImageROMRequest::Sides;
  struct Case {
    const char* what;
    // Edits a request in place. The rows use generic lambdas, which fit this one signature.
    std::function<void(ImageROMRequest&)> change;
    std::vector<Issue> issues;
  };
  // The two sides of a frame or of a scaled size go together: one alone is an issue, which carries
  // the given side and leaves the other empty. Tiles need both frame sides to be powers of two, so
  // 8 × 12 fails; 1 × 8 fails too, although 1 is a power of two, so a side of 1 is too small.
  // Tiles without a frame give an issue with both sides empty. A threshold out of range is
  // reported even though no transparency is set that would use it.
  const Case cases[] = {
      {"sound", [](auto&) {}, {}},
      {"blank source", [](auto& r) { r.source = "   "; }, {{Issue::NoSource{}}}},
      {"index0 on direct",
       [](auto& r) { r.transparency = Transparency::index0; },
       {{Issue::Index0NeedsPalette{}}}},
      {"mask on palette",
       [](auto& r) { r.format = Format::palette8, r.transparency = Transparency::mask; },
       {{Issue::AlphaNeedsDirectColour{}}}},
      {"threshold 0", [](auto& r) { r.alphaThreshold = 0; }, {{Issue::ThresholdOutOfRange{0}}}},
      {"threshold 256",
       [](auto& r) { r.alphaThreshold = 256; },
       {{Issue::ThresholdOutOfRange{256}}}},
      {"threshold 1 and 255", [](auto& r) { r.alphaThreshold = 255, r.alphaThreshold = 1; }, {}},
      {"frame width alone",
       [](auto& r) { r.frameWidth = 16; },
       {{Issue::FrameSizeInvalid{Sides{16, std::nullopt}}}}},
      {"frame of zero",
       [](auto& r) { r.frameWidth = 0, r.frameHeight = 0; },
       {{Issue::FrameSizeInvalid{Sides{0, 0}}}}},
      {"tiles 8 × 16", [](auto& r) { r.tiles = true, r.frameWidth = 8, r.frameHeight = 16; }, {}},
      {"tiles 8 × 12",
       [](auto& r) { r.tiles = true, r.frameWidth = 8, r.frameHeight = 12; },
       {{Issue::TilesNeedPowerOfTwo{Sides{8, 12}}}}},
      {"tiles 1 × 8",
       [](auto& r) { r.tiles = true, r.frameWidth = 1, r.frameHeight = 8; },
       {{Issue::TilesNeedPowerOfTwo{Sides{1, 8}}}}},
      {"tiles without frames", [](auto& r) { r.tiles = true; }, {{Issue::TilesNeedPowerOfTwo{}}}},
      {"crop",
       [](auto& r) {
         // One negative coordinate is enough to refuse the crop, and the issue hands back the
         // whole rectangle.
         r.crop = ImageROMRequest::Crop{-1, 0, 4, 4};
       },
       {{Issue::CropInvalid{ImageROMRequest::Crop{-1, 0, 4, 4}}}}},
      {"scaled height alone",
       [](auto& r) { r.scaledHeight = 4; },
       {{Issue::ScaledSizeInvalid{Sides{std::nullopt, 4}}}}},
  };
  for (const auto& c : cases) {
    // Each row changes its own fresh request, so no edit carries over to the next.
    auto request = sound();
    c.change(request);
    EXPECT_EQ(request.issues(), c.issues) << c.what;
  }
}

TEST(ImageROMRequest, SeveralIssuesComeInTheirOrder) {
  using Issue = ImageROMRequest::Issue;
  // The frame width is set last, yet its issue comes before that of the scaled size: the order
  // belongs to issues(), not to the order in which the fields were set.
  auto request = sound();
  request.source = "";
  request.transparency = Transparency::index0;
  request.alphaThreshold = 0;
  request.scaledWidth = 0;
  request.scaledHeight = 3;
  // A width without a height is already invalid, whatever its value.
  request.frameWidth = 3;
  const auto issues = request.issues();
  // This must stop the test on a wrong count, as the lines below index up to 4.
  ASSERT_EQ(issues.size(), 5u);
  EXPECT_EQ(issues[0], Issue{Issue::NoSource{}});
  EXPECT_EQ(issues[1], Issue{Issue::Index0NeedsPalette{}});
  EXPECT_EQ(issues[2], Issue{Issue::ThresholdOutOfRange{0}});
  // For the two sizes only the kind of issue is checked here; the sides they carry are compared in
  // the table of single issues.
  EXPECT_TRUE(std::holds_alternative<Issue::FrameSizeInvalid>(issues[3].value));
  EXPECT_TRUE(std::holds_alternative<Issue::ScaledSizeInvalid>(issues[4].value));
  for (const auto& issue : issues) EXPECT_FALSE(issue.message().empty());
}

}  // namespace
}  // namespace quarnel
