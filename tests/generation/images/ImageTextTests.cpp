// The image ROM sentences and the contents summary.
#include "generation/images/ImageText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using P = ImageConverter::Problem;

// Each message is compared whole, so a change to the wording, the curly quotes or the menu path
// has to be made here too.
TEST(ImageText, ProblemsNameTheImageAndItsSource) {
  EXPECT_EQ(ImageText::failureText("image_1", "assets/images/logo.png", P{P::Unreadable{"assets/images/logo.png"}}),
            "Image “image_1”: assets/images/logo.png can't be read. Check that the file is still there, or choose "
            "another in Project Settings ▸ Blocks ▸ Images.");
  // The limit is 1024 × 1024 and is written with commas, while the image's own count is printed as
  // plain digits.
  EXPECT_EQ(ImageText::failureText("i", "a.png", P{P::TooLarge{2000000}}),
            "Image “i”: a.png has 2000000 pixels, more than a ROM holds (1,048,576). Make the image smaller.");
  EXPECT_EQ(ImageText::failureText("i", "a.png", P{P::NotAPNG{{PNGDecoder::Failure::Truncated{}}}}),
            "Image “i”: a.png is a damaged or unusual PNG (truncated). Save it again from an image editor.");
  // caseText gives the failure as code: a quote inside the text gets a backslash, and the
  // checksum's value carries the label chunk.
  EXPECT_EQ(ImageText::caseText({PNGDecoder::Failure::BadHeader{"a \"b\""}}), "badHeader(\"a \\\"b\\\"\")");
  EXPECT_EQ(ImageText::caseText({PNGDecoder::Failure::BadChecksum{"IDAT"}}), "badChecksum(chunk: \"IDAT\")");
}

TEST(ImageText, SummaryOfWholeFramedAndTiledContents) {
  ImageConverter::Contents contents;
  contents.words.assign(4096, 0);
  contents.wordBits = 8;
  contents.columns = contents.rows = 1;
  EXPECT_EQ(ImageText::contentsSummary(contents, {}), "4096 × 8 bits");
  // The frame count is columns × rows, here 2 × 2 = 4. The 4096 words are left as they were,
  // though four frames of 16 × 16 have only 1024 pixels, so the summary takes the fields as it
  // finds them.
  contents.columns = contents.rows = 2;
  contents.frameWidth = contents.frameHeight = 16;
  EXPECT_EQ(ImageText::contentsSummary(contents, {}), "4096 × 8 bits · 4 frames of 16 × 16");
  contents.columns = contents.rows = 4;
  contents.frameWidth = contents.frameHeight = 8;
  // With tiles the count comes from tileCount, and the 4 × 4 grid is given apart as 16 cells.
  contents.tileCount = 3;
  EXPECT_EQ(ImageText::contentsSummary(contents, {.tiles = true}), "4096 × 8 bits · 3 tiles of 8 × 8 (16 cells)");
}

}  // namespace
}  // namespace quarnel
