/*
 * Feeds whole PPM files as strings to PPMImage::read and compares either the frame or the exact
 * failure. The table covers header syntax, short data and sizes too large to hold; a separate test
 * pins down where the header ends and the pixels begin.
 */
#include "avcapture/PPMImage.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using F = PPMImage::Failure;

struct PPMCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold just
  // letters, digits and underscores.
  std::string name;
  std::string bytes;
  std::optional<F> failure;  ///< none: a 2 × 1 frame of the bytes "abcdef"
};

class PPMImageTest : public testing::TestWithParam<PPMCase> {};

TEST_P(PPMImageTest, ReadsOrRefuses) {
  const auto frame = PPMImage::read(GetParam().bytes, "simulation");
  if (GetParam().failure) {
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error(), *GetParam().failure);
    return;
  }
  ASSERT_TRUE(frame) << frame.error().message();
  EXPECT_EQ(frame->width, 2);
  EXPECT_EQ(frame->height, 1);
  EXPECT_EQ(std::string(frame->rgb.begin(), frame->rgb.end()), "abcdef");
  EXPECT_EQ(frame->device, "simulation");
}

// A 2 × 1 frame needs 2 * 1 * 3 = 6 pixel bytes: five are Truncated, and bytes after the sixth are
// ignored. Numbers may carry a plus sign or leading zeros, but zero sides are NotPPM. In
// WrappingSize, 6148914691236517206 * 3 is 2^64 + 2, which wraps to 2 and would seem to fit in six
// bytes; in HugeSides, 2^32 * 2^32 wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, PPMImageTest,
    testing::Values(PPMCase{"Plain", "P6 2 1 255 abcdef", std::nullopt},
                    PPMCase{"TrailingBytes", "P6 2 1 255 abcdefgh", std::nullopt},
                    PPMCase{"Comments", "# made by hand\nP6\n# size\n2 1\n255\nabcdef", std::nullopt},
                    PPMCase{"TabAndReturn", "P6\t2\r1 255\nabcdef", std::nullopt},
                    PPMCase{"SignedAndPaddedMaxval", "P6 00002 00001 +255 abcdef", std::nullopt},
                    PPMCase{"ZeroPaddedMaxval", "P6 2 1 0255 abcdef", std::nullopt},
                    PPMCase{"FivePixelBytes", "P6 2 1 255 abcde", F{F::Truncated{}}},
                    PPMCase{"HeaderOnly", "P6 2 1 255", F{F::Truncated{}}},
                    PPMCase{"P3", "P3 2 1 255 abcdef", F{F::NotPPM{}}},
                    PPMCase{"LowerCase", "p6 2 1 255 abcdef", F{F::NotPPM{}}},
                    PPMCase{"Empty", "", F{F::NotPPM{}}},
                    PPMCase{"Blanks", "   ", F{F::NotPPM{}}},
                    PPMCase{"Placeholder", "P6\n00000 00000\n255\n", F{F::NotPPM{}}},
                    PPMCase{"CommentToTheEnd", "P6 # no line end", F{F::NotPPM{}}},
                    PPMCase{"HashInNumber", "P6 2#a 1 255 abcdef", F{F::NotPPM{}}},
                    PPMCase{"FormFeed", "P6\f2\f1\f255 abcdef", F{F::NotPPM{}}},
                    PPMCase{"Sixteen", "P6 2 1 65535 abcdef", F{F::Unsupported{"maximum 65535"}}},
                    PPMCase{"MinusOne", "P6 2 1 -1 abcdef", F{F::Unsupported{"maximum -1"}}},
                    // Sizes whose byte count wraps in 64 bits used to pass the length test and be read past the data.
                    PPMCase{"WrappingSize", "P6 6148914691236517206 1 255 abcdef", F{F::Truncated{}}},
                    PPMCase{"HugeSides", "P6 4294967296 4294967296 255 abcdef", F{F::Truncated{}}},
                    PPMCase{"SideAboveLimit", "P6 16385 1 255 abcdef", F{F::Truncated{}}}),
    [](const auto& info) { return info.param.name; });

// Exactly one blank character ends the header. Here that is the carriage return, so the line feed
// counts as pixel data and completes the three bytes of a 1 × 1 frame.
TEST(PPMImageTest, CarriageReturnLineFeedLeavesTheLineFeedAsFirstPixelByte) {
  const auto frame = PPMImage::read(std::string("P6 1 1 255\r\n\x01\x02", 14), "x");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->rgb, (std::vector<std::uint8_t>{'\n', 1, 2}));
}

}  // namespace
}  // namespace quarnel
