// Generated image ROMs placed and routed on the iCEBreaker's UP5K in their
// documented use: x and y (and frame) from a video timing counter, the
// colour to pins.

#include "generation/images/ImageROMGenerator.hpp"

#include "generation/PlaceAndRoute.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Format = ImageROMRequest::PixelFormat;

struct SpeedCase {
  std::string name;
  std::int64_t width = 0;
  std::int64_t height = 0;
  Format format = Format::palette4;
  std::optional<std::int64_t> cell;  ///< frame or tile side
  bool tiles = false;
};

std::uint8_t noise(std::uint32_t value) {
  value = (value ^ 61) ^ (value >> 16);
  value *= 9;
  value ^= value >> 4;
  value *= 0x27d4eb2d;
  return std::uint8_t(value ^ (value >> 15));
}

/// Noise that no synthesis folds away; with tiles, 8 × 8 cells of 48
/// patterns, so that tiles repeat as a tile map's picture does.
RGBAImage picture(const SpeedCase& c) {
  RGBAImage image{c.width, c.height, {}};
  for (std::int64_t y = 0; y < c.height; ++y)
    for (std::int64_t x = 0; x < c.width; ++x) {
      const auto tile = noise(std::uint32_t(y / 8 * 1000 + x / 8)) % 48;
      const auto seed = std::uint32_t(c.tiles ? tile * 64 + y % 8 * 8 + x % 8 : y * c.width + x) * 3;
      image.pixels.insert(image.pixels.end(), {noise(seed), noise(seed + 1), noise(seed + 2), 255});
    }
  return image;
}

/// Counts x, then y, then the frame over the ROM's inputs, as a video
/// timing counter does, and puts the colour on pins.
std::string wrapperTop(const ImageROMRequest& request, const ImageConverter::Contents& c) {
  const bool tiles = request.tiles == true;
  const auto width = tiles ? c.imageWidth : c.frameWidth, height = tiles ? c.imageHeight : c.frameHeight;
  const auto frames = tiles ? 1 : c.columns * c.rows;
  std::string inputs;
  for (const auto& port : ImageROMGenerator::ports(request, c))
    if (port.kind == ImageROMGenerator::Port::Kind::input)
      inputs += fmt::format("    assign {0}_{1} = {1};\n", request.name, port.name);
  return fmt::format(R"(module top(input clk, output [7:0] r, output [7:0] g, output [7:0] b);
    reg [9:0] x = 0, y = 0, frame = 0;
    always @(posedge clk) begin
        x <= x == {1} ? 10'd0 : x + 10'd1;
        if (x == {1}) y <= y == {2} ? 10'd0 : y + 10'd1;
        if (x == {1} && y == {2}) frame <= frame == {3} ? 10'd0 : frame + 10'd1;
    end
{4}
{5}    assign r = {0}_red;
    assign g = {0}_green;
    assign b = {0}_blue;
endmodule
)",
                     request.name, width - 1, height - 1, frames - 1,
                     ImageROMGenerator::instanceText(request, c, "clk"), inputs);
}

class ImageROMSpeedRealTools : public testing::TestWithParam<SpeedCase> {};

// As ROMs were made before, 120 × 64 in RGB 5-6-5 reached 47 MHz (the
// multiply before the block RAMs) and 160 × 120 in 16 colours 35 MHz, 256 ×
// 240 in 4 colours 41 MHz (their multiplexer and the palette in one clock).
TEST_P(ImageROMSpeedRealTools, NewROMMeetsFortyEightMegahertzOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto& c = GetParam();
  ImageROMRequest request;
  request.name = c.name;
  request.source = c.name + ".png";
  request.format = c.format;
  request.frameWidth = c.cell;
  request.frameHeight = c.cell;
  if (c.tiles) request.tiles = true;
  request.paletteRegister = true;
  const auto contents = ImageConverter::convert(picture(c), request);
  ASSERT_TRUE(contents);
  const ImageROMGenerator::HexPaths paths{c.name + ".hex", c.name + "_palette.hex", c.name + "_map.hex"};
  test::TempFolder folder;
  for (const auto& [path, text] : ImageROMGenerator::memoryFiles(*contents, paths)) folder.write(path, text);
  folder.write(c.name + ".v", ImageROMGenerator::moduleText(request, *contents, paths));
  folder.write("top.v", wrapperTop(request, *contents));
  const auto placed = test::placeOnUP5K(folder.path(), "read_verilog top.v " + c.name + ".v", "top");
  ASSERT_TRUE(placed.built) << placed.log;
  EXPECT_GT(placed.uses("ICESTORM_RAM"), 0) << "the ROM's block RAMs were removed";
  const auto fmax = placed.fmax("clk");
  ASSERT_TRUE(fmax) << placed.log;
  EXPECT_GE(*fmax, 48.0);
}

// The power-of-two one fills all 30 block RAMs, the multiplexer's widest.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageROMSpeedRealTools,
    testing::Values(SpeedCase{"rows120", 120, 64, Format::rgb565}, SpeedCase{"rows160", 160, 120, Format::palette4},
                    SpeedCase{"colours256", 120, 90, Format::palette8}, SpeedCase{"frames", 160, 80, Format::rgb332, 40},
                    SpeedCase{"tiled", 320, 240, Format::palette4, 8, true},
                    SpeedCase{"rows256", 256, 240, Format::palette2}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
