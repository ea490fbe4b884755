/*
 * Checks the JSON form of a flash data image: what is written can be read back, an absent label is
 * left out, and a missing or mistyped field fails to decode.
 */
#include "devices/FlashDataImage.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(FlashDataImage, RoundTripsAndLeavesOutAnAbsentLabel) {
  const FlashDataImage labelled{"data/font.bin", 0x100000, "Font"};
  EXPECT_EQ(encodeJson(labelled), Json::parse(R"({"file": "data/font.bin", "offset": 1048576, "label": "Font"})"));
  EXPECT_EQ(decodeJsonText<FlashDataImage>(encodeJson(labelled).dump()).value(), labelled);

  // The unknown key note is ignored, so such a file still decodes, and encoding it again drops the
  // key.
  const auto bare = decodeJsonText<FlashDataImage>(R"({"file": "a.bin", "offset": 65536, "note": "x"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (FlashDataImage{"a.bin", 65536, std::nullopt}));
  EXPECT_EQ(encodeJson(*bare), Json::parse(R"({"file": "a.bin", "offset": 65536})"));
  EXPECT_NE(*bare, (FlashDataImage{"a.bin", 65536, ""}));
}

TEST(FlashDataImage, OffsetsThatNoBlockHoldsAreStillReadable) {
  // Placement is judged by the flash data checks, which name the image.
  EXPECT_EQ(decodeJsonText<FlashDataImage>(R"({"file": "a", "offset": -32768})").value().offset, -32768);
  EXPECT_EQ(decodeJsonText<FlashDataImage>(R"({"file": "a", "offset": 32768})").value().offset, 32768);
}

TEST(FlashDataImage, MissingOrMistypedFileAndOffsetFail) {
  // The label may be absent, but a label of the wrong type still fails the whole image; 1.5 is
  // refused, not rounded.
  for (const char* text : {
           R"({"offset": 0})",
           R"({"file": "a"})",
           R"({"file": null, "offset": 0})",
           R"({"file": "a", "offset": "0x10000"})",
           R"({"file": "a", "offset": 1.5})",
           R"({"file": 7, "offset": 0})",
           R"({"file": "a", "offset": 0, "label": 3})",
       })
    EXPECT_FALSE(decodeJsonText<FlashDataImage>(text)) << text;
}

}  // namespace
}  // namespace quarnel
