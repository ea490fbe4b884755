#include "generation/images/PNGDecoder.hpp"

#include "common/TestSupport.hpp"
#include "generation/ToolRun.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

/// ImageMagick's own reduction to 8 bits truncates, so the oracle is read at
/// 16 bits and rounded here as the decoder rounds.
std::string scaledTo8Bits(const std::string& rgba16) {
  std::string out;
  for (std::size_t i = 0; i + 1 < rgba16.size(); i += 2) {
    const auto v = std::uint32_t(std::uint8_t(rgba16[i])) << 8 | std::uint8_t(rgba16[i + 1]);
    out.push_back(char((v * 255 + 32767) / 65535));
  }
  return out;
}

// ImageMagick writes the picture in each PNG variant and reads it back as
// RGBA, which is what the decoder must agree with.
TEST(PNGDecoderRealTools, AgreesWithImageMagickOnEveryVariant) {
  QUARNEL_NEEDS_PROGRAMS("convert");
  test::TempFolder folder;
  const std::vector<std::vector<std::string>> variants = {
      {"rose:", "PNG24:f.png"},
      {"rose:", "-interlace", "PNG", "PNG24:f.png"},
      {"rose:", "-colors", "13", "PNG8:f.png"},
      {"rose:", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "PNG32:f.png"},
      {"rose:", "-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-interlace", "PNG",
       "PNG64:f.png"},
      {"rose:", "PNG48:f.png"},
      {"rose:", "-colorspace", "Gray", "-depth", "16", "f.png"},
      {"rose:", "-colorspace", "Gray", "-depth", "4", "-define", "png:bit-depth=4", "f.png"},
      {"rose:", "-monochrome", "-define", "png:bit-depth=1", "f.png"},
      {"rose:", "-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
       "-define", "png:color-type=4", "f.png"},
  };
  for (const auto& arguments : variants) {
    ASSERT_EQ(test::runTool("convert", arguments, folder.path()).status, 0);
    ASSERT_EQ(test::runTool("convert", {"f.png", "-depth", "16", "-endian", "MSB", "rgba:f.rgba"},
                            folder.path())
                  .status,
              0);
    const auto png = folder.read("f.png");
    const auto oracle = folder.read("f.rgba");
    auto image = PNGDecoder::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    ASSERT_TRUE(image) << arguments.back() << ": " << image.error().message();
    EXPECT_EQ(image->width * image->height, 70 * 46);
    const std::string decoded(image->pixels.begin(), image->pixels.end());
    EXPECT_EQ(decoded, scaledTo8Bits(oracle)) << arguments.back() << " from " << arguments.size();
  }
}

}  // namespace
}  // namespace quarnel
