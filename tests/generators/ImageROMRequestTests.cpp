#include "generators/ImageROMRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

using Format = ImageROMRequest::PixelFormat;
using Transparency = ImageROMRequest::Transparency;

TEST(ImageROMRequest, FullRequestSurvivesTheProjectFile) {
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
                              ImageROMRequest::Scaling::nearest};
  EXPECT_EQ(throughText(image), image);
}

TEST(ImageROMRequest, MinimalObjectKeepsOptionalsAbsentAndWritesThreeKeys) {
  auto image =
      decodeJsonText<ImageROMRequest>(R"({"name":"logo","source":"logo.png","format":"palette4"})");
  ASSERT_TRUE(image) << image.error().description();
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
  none.transparency = Transparency::none;
  auto noDither = base;
  noDither.dither = false;
  EXPECT_NE(base, none);
  EXPECT_NE(base, noDither);
  EXPECT_EQ(encodeJson(none)["transparency"], Json("none"));
}

TEST(ImageROMRequest, UnreadableObjects) {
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
  EXPECT_EQ(spellings<Format>(),
            (std::vector<std::string_view>{"palette1", "palette2", "palette4", "palette8", "rgb332",
                                           "rgb444", "rgb565", "rgb888"}));
  EXPECT_EQ(
      spellings<Transparency>(),
      (std::vector<std::string_view>{"none", "index0", "mask", "alpha2", "alpha4", "alpha8"}));
  EXPECT_EQ(spellings<ImageROMRequest::Scaling>(),
            (std::vector<std::string_view>{"average", "nearest"}));
}

}  // namespace
}  // namespace quarnel
