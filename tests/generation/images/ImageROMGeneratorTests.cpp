/*
 * Checks the Verilog that ImageROMGenerator writes for converted pictures: the module, its header
 * comment and the instance text. Two fixtures feed the tests, a masked direct-colour logo and a
 * palette sheet that is read either as frames or as tiles. A request and the contents converted
 * from it go into the generator together, since port widths, address arithmetic and latency follow
 * from both. Most tests compare text; one hands the modules to Verilator.
 */
#include "generation/images/ImageROMGenerator.hpp"

#include "common/TestSupport.hpp"
#include "generation/ToolRun.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

/// An opaque white 120 × 64 picture as an rgb565 ROM with a mask.
ImageROMRequest logoRequest() {
  ImageROMRequest request;
  request.name = "logo";
  request.source = "assets/images/logo.png";
  request.format = ImageROMRequest::PixelFormat::rgb565;
  // The mask adds one bit above the 16 colour bits, which gives the 17-bit words expected below.
  request.transparency = ImageROMRequest::Transparency::mask;
  return request;
}

std::expected<ImageConverter::Contents, ImageConverter::Problem> logoContents() {
  // Four RGBA bytes per pixel, all 255. The 120 * 64 = 7680 pixels become the words 0 to 7679.
  return ImageConverter::convert({120, 64, std::vector<std::uint8_t>(120 * 64 * 4, 255)},
                                 logoRequest());
}

TEST(ImageROMGenerator, ModuleOfAMaskedPicture) {
  const auto request = logoRequest();
  auto contents = logoContents();
  ASSERT_TRUE(contents);
  // The last pixel shows the address fits: x = 119 and y = 63 give 8064 - 504 + 119 = 7679, within
  // 13 bits. The block RAM read and the output registers take a clock each, hence two clocks of
  // latency.
  EXPECT_EQ(ImageROMGenerator::moduleText(request, *contents,
                                          {"build/images/logo.hex", "build/images/logo_palette.hex",
                                           "build/images/logo_map.hex"}),
            R"(module logo (
    input  wire clk,
    input  wire [6:0] x,
    input  wire [5:0] y,
    output reg  [7:0] red = 8'd0,
    output reg  [7:0] green = 8'd0,
    output reg  [7:0] blue = 8'd0,
    output reg  opaque = 1'b0
);
    reg [16:0] pixels [0:7679];
    initial begin
        $readmemh("build/images/logo.hex", pixels);
    end

    reg [16:0] pixel_word = 17'd0;
    // Row by row.
    wire [12:0] address = (y << 7) - (y << 3) + x;
    always @(posedge clk) pixel_word <= pixels[address];

    always @(posedge clk) begin
        red <= {pixel_word[15:11], pixel_word[15:13]};
        green <= {pixel_word[10:5], pixel_word[10:9]};
        blue <= {pixel_word[4:0], pixel_word[4:2]};
        opaque <= pixel_word[16];
    end
endmodule
)");
}

TEST(ImageROMGenerator, SlicesWidenByRepeatingBits) {
  // The arguments are the lowest bit and the bit count. Repeating the top bits fills eight, so
  // 10110 becomes 10110101, and full scale stays full scale: 31 becomes 255 and 0 stays 0.
  EXPECT_EQ(ImageROMGenerator::bitSlice(11, 5), "{pixel_word[15:11], pixel_word[15:13]}");
  EXPECT_EQ(ImageROMGenerator::bitSlice(8, 4), "{pixel_word[11:8], pixel_word[11:8]}");
  EXPECT_EQ(ImageROMGenerator::bitSlice(0, 2),
            "{pixel_word[1:0], pixel_word[1:0], pixel_word[1:0], pixel_word[1:0]}");
  // Three bits go in twice and then just their top two, as 3 + 3 + 2 = 8.
  EXPECT_EQ(ImageROMGenerator::bitSlice(5, 3),
            "{pixel_word[7:5], pixel_word[7:5], pixel_word[7:6]}");
  // A full eight-bit channel needs no widening, so it is a plain slice without braces.
  EXPECT_EQ(ImageROMGenerator::bitSlice(16, 8), "pixel_word[23:16]");
}

using ::testing::HasSubstr;
using ::testing::Not;

/// A 64 × 32 sheet of eight 16 × 16 frames, each a grey level of its own.
ImageConverter::Contents sheetContents(ImageROMRequest& request, bool tiles) {
  // Fills the caller's request as well as returning the contents, so that the two match. It leaves
  // paletteRegister alone, and a value set earlier survives another call.
  request.name = "sheet";
  request.source = "sheet.png";
  request.format = ImageROMRequest::PixelFormat::palette4;
  request.transparency = ImageROMRequest::Transparency::index0;
  request.frameWidth = 16;
  request.frameHeight = 16;
  request.tiles = tiles;
  RGBAImage picture{64, 32, {}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // Cells count row by row from 0 to 7, and the remainder of 7 gives cell 7 the level of cell
      // 0. The sheet so has eight cells but seven distinct ones, which the tile map can share.
      const auto level = std::uint8_t((y / 16 * 4 + x / 16) % 7 * 30);
      picture.pixels.insert(picture.pixels.end(), {level, level, level, 255});
    }
  auto contents = ImageConverter::convert(picture, request);
  EXPECT_TRUE(contents);
  return *contents;
}

const ImageROMGenerator::HexPaths paths{"build/images/sheet.hex", "build/images/sheet_palette.hex",
                                        "build/images/sheet_map.hex"};

TEST(ImageROMGenerator, FramesAddAFramePortAndTilesAMap) {
  ImageROMRequest request;
  const auto frames = ImageROMGenerator::moduleText(request, sheetContents(request, false), paths);
  EXPECT_THAT(frames, HasSubstr("    input  wire [2:0] frame,\n"));
  // A frame holds 16 * 16 = 256 pixels, stored one frame after another: frame 3, y = 2, x = 5 is
  // word 768 + 32 + 5 = 805.
  EXPECT_THAT(frames, HasSubstr("address = (frame << 8) + (y << 4) + x;"));
  // With index0 there is no extra mask bit; the palette index itself tells whether the pixel is
  // opaque.
  EXPECT_THAT(frames, HasSubstr("opaque <= pixel_word != 4'd0;"));
  const auto tiles = ImageROMGenerator::moduleText(request, sheetContents(request, true), paths);
  EXPECT_THAT(tiles, Not(HasSubstr("frame")));
  EXPECT_THAT(tiles, HasSubstr("input  wire [5:0] x,"));
  // Tiles take x and y over the whole sheet, and the upper bits pick the cell. For x = 37 and y =
  // 20 that is (1 << 2) + 2 = 6, the third cell of the second row.
  EXPECT_THAT(tiles, HasSubstr("wire [2:0] map_cell = (y[4:4] << 2) + x[5:4];"));
  EXPECT_THAT(tiles, HasSubstr("$readmemh(\"build/images/sheet_map.hex\", tile_map);"));
}

// Every ROM multiplies by shifts and adds (120 = 128 - 8); a new one's
// palette index waits a clock in read_word, and direct colour has none.
TEST(ImageROMGenerator, NewROMsShiftAndAddAndRegisterThePaletteIndex) {
  auto logo = logoRequest();
  logo.paletteRegister = true;
  // The paths name the sheet, which doesn't matter here because the lines compared contain no
  // path.
  const auto direct = ImageROMGenerator::moduleText(logo, *logoContents(), paths);
  EXPECT_THAT(direct, HasSubstr("    wire [12:0] address = (y << 7) - (y << 3) + x;\n"
                                "    always @(posedge clk) pixel_word <= pixels[address];\n"));

  ImageROMRequest request;
  auto contents = sheetContents(request, false);
  // Set after the conversion: the same contents serve with or without the register, which changes
  // the module text.
  request.paletteRegister = true;
  EXPECT_THAT(ImageROMGenerator::moduleText(request, contents, paths),
              HasSubstr("    wire [10:0] address = (frame << 8) + (y << 4) + x;\n"
                        "    // The multiplexer across the block RAMs and the palette take a clock each.\n"
                        "    reg [3:0] read_word = 4'd0;\n"
                        "    always @(posedge clk) begin\n"
                        "        read_word <= pixels[address];\n"
                        "        pixel_word <= read_word;\n"
                        "    end\n"));
  // The request still has paletteRegister set from above, so this tiled ROM has both the map
  // lookup and the extra register.
  contents = sheetContents(request, true);
  const auto tiles = ImageROMGenerator::fileText(request, contents);
  EXPECT_THAT(tiles, HasSubstr("wire [2:0] map_cell = (y[4:4] << 2) + x[5:4];"));
  // Tile sides of 16 are powers of two, so joining the bits replaces the shifts and adds.
  EXPECT_THAT(tiles, HasSubstr("read_word <= pixels[{tile, tile_y, tile_x}];"));
  // Three clocks for a tiled ROM plus one for read_word.
  EXPECT_THAT(tiles, HasSubstr("Read latency: 4 clocks (the colour belongs to the x and y of 4 clocks earlier)."));
}

TEST(ImageROMGeneratorRealTools, ModulesPassVerilatorLint) {
  QUARNEL_NEEDS_PROGRAMS("verilator");
  test::TempFolder folder;
  for (const bool tiles : {false, true})
    for (const bool registered : {false, true}) {
      ImageROMRequest request;
      auto contents = sheetContents(request, tiles);
      // In the other rounds the field stays unset rather than false.
      if (registered) request.paletteRegister = true;
      folder.write("sheet.v", ImageROMGenerator::moduleText(request, contents, paths));
      // Verilator fails on warnings too, so status 0 means none remain besides the width ones
      // switched off here. Linting doesn't run $readmemh, so the hex files need not exist.
      const auto lint =
          test::runTool("verilator", {"--lint-only", "-Wall", "-Wno-WIDTH", "sheet.v"}, folder.path());
      EXPECT_EQ(lint.status, 0) << lint.text;
    }
}

TEST(ImageROMGenerator, FileStartsWithWhatTheROMHolds) {
  const auto request = logoRequest();
  auto contents = logoContents();
  ASSERT_TRUE(contents);
  const auto text = ImageROMGenerator::fileText(request, *contents);
  EXPECT_TRUE(text.starts_with(
      "// Generated by Quarnel (Project Settings ▸ Blocks ▸ Images, logo): assets/images/logo.png, 120 × "
      "64.\n"
      "// RGB 5-6-5, a 1-bit mask (opaque); 17 bits per pixel.\n"
      "// Converted again from the PNG before each build and simulation; edits here are "
      "overwritten.\n"
      "// Read latency: 2 clocks (the colour belongs to the x and y of 2 clocks earlier). "
      "Coordinates outside the image read undefined pixels.\n\nmodule logo (\n"))
      << text;

  ImageROMRequest sheet;
  const auto tiles = ImageROMGenerator::fileText(sheet, sheetContents(sheet, true));
  // The 64 × 32 sheet divides into 64 / 16 = 4 columns and 32 / 16 = 2 rows.
  EXPECT_THAT(
      tiles,
      HasSubstr("64 × 32 in 4 × 2 tiles of 16 × 16, 7 distinct; x and y over the whole image."));
  EXPECT_THAT(tiles, HasSubstr("// 4-bit palette (16 entries, 7 used), index 0 transparent (opaque "
                               "= 0 there); 4 bits per pixel."));
  // The map lookup adds a clock to the two of a ROM without tiles.
  EXPECT_THAT(tiles, HasSubstr("Read latency: 3 clocks"));
}


TEST(ImageROMGenerator, InstanceTextWiresEveryPortButTheClock) {
  // Without transparency the module has no opaque port, so the instance must not name one. The
  // picture is converted again because logoContents uses the masked request.
  auto request = logoRequest();
  request.transparency = std::nullopt;
  auto contents = ImageConverter::convert({120, 64, std::vector<std::uint8_t>(120 * 64 * 4, 255)}, request);
  ASSERT_TRUE(contents);
  EXPECT_EQ(ImageROMGenerator::instanceText(request, *contents, "clk_pix"),
            "wire [6:0] logo_x;\n"
            "wire [5:0] logo_y;\n"
            "wire [7:0] logo_red;\n"
            "wire [7:0] logo_green;\n"
            "wire [7:0] logo_blue;\n"
            "logo u_logo (\n"
            "    .clk(clk_pix),\n"
            "    .x(logo_x),\n"
            "    .y(logo_y),\n"
            "    .red(logo_red),\n"
            "    .green(logo_green),\n"
            "    .blue(logo_blue)\n"
            ");");
  ImageROMRequest sheet;
  const auto sheetFrames = sheetContents(sheet, false);
  const auto frames = ImageROMGenerator::instanceText(sheet, sheetFrames, "clk");
  // Here x runs within a 16-pixel frame and needs four bits, not the six of the whole sheet.
  EXPECT_THAT(frames, HasSubstr("wire [2:0] sheet_frame;\nwire [3:0] sheet_x;\n"));
  // As the last port, opaque closes the list and must not be followed by a comma.
  EXPECT_THAT(frames, HasSubstr("    .opaque(sheet_opaque)\n);"));
}

}  // namespace
}  // namespace quarnel
