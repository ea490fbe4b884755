// Generated font ROMs through the installed tools: Icarus reads every row
// and pixel back at the stated latency, and place and route on the
// iCEBreaker's UP5K in their documented use (code, row and column from
// registers, row_bits and pixel into registers).

#include "generation/fonts/FontConverter.hpp"
#include "generation/fonts/FontROMGenerator.hpp"

#include "generation/PlaceAndRoute.hpp"
#include "generation/ROMReadBack.hpp"
#include "generation/ToolRun.hpp"
#include "generators/MemoryInitFile.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Characters = FontROMRequest::Characters;

struct FontCase {
  std::string name;
  Characters characters = Characters::ascii;
  std::int64_t cellWidth = 8;
  std::int64_t cellHeight = 16;
  std::optional<bool> rowRegister;
};

/// Glyphs of noise, which no synthesis folds away, for every code.
FontConverter::Contents noiseGlyphs(const FontCase& c, const FontROMRequest& request) {
  std::map<std::uint32_t, std::vector<std::uint64_t>> glyphs;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::uint32_t code = 0; code < 256; ++code)
    for (std::int64_t row = 0; row < c.cellHeight; ++row) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      glyphs[code].push_back((state >> 32) & ((std::uint64_t(1) << c.cellWidth) - 1));
    }
  auto contents = FontConverter::rasterize(c.cellWidth, c.cellHeight, glyphs, request);
  EXPECT_TRUE(contents);
  return *contents;
}

FontROMRequest requestFor(const FontCase& c) {
  return {.name = c.name, .source = "f.bdf", .characters = c.characters, .rowRegister = c.rowRegister};
}

/// The module and its rows in `folder`.
FontConverter::Contents writeROM(const test::TempFolder& folder, const FontCase& c) {
  const auto request = requestFor(c);
  const auto contents = noiseGlyphs(c, request);
  folder.write(c.name + ".hex", MemoryInitFile::hexWords(contents.rows, c.cellWidth));
  folder.write(c.name + ".v", FontROMGenerator::moduleText(request, contents.cellWidth, contents.cellHeight,
                                                           contents.firstCode, contents.count, c.name + ".hex"));
  return contents;
}

// ROMs made before the row register keep one clock; new ones take two.
TEST(FontROMReadBackRealTools, EveryRowAndPixelComesAtTheStatedLatency) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  for (const auto& c : {FontCase{"console", Characters::cp437}, FontCase{"odd", Characters::ascii, 5, 13},
                        FontCase{"wide", Characters::latin1, 16, 16, true},
                        FontCase{"tall", Characters::ascii, 12, 13, true}}) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const auto contents = writeROM(folder, c);
    folder.write("want.hex", MemoryInitFile::hexWords(contents.rows, 64));
    folder.write("tb.v", test::fontTestbench(requestFor(c), contents));
    const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", c.name + ".v"}, folder.path());
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    EXPECT_THAT(test::runTool("vvp", {"-n", "sim"}, folder.path()).text, testing::HasSubstr("PASS"));
  }
}

class FontROMSpeedRealTools : public testing::TestWithParam<FontCase> {};

// As ROMs were made before, both reached 43 MHz: the multiplexer across
// their block RAMs and the pixel's column in the reader's clock.
TEST_P(FontROMSpeedRealTools, NewROMMeetsFortyEightMegahertzOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto& c = GetParam();
  test::TempFolder folder;
  const auto contents = writeROM(folder, c);
  const auto last = contents.firstCode + contents.count - 1;
  folder.write("top.v", fmt::format(R"(module top(input clk, output reg p = 0, output reg q = 0);
    reg [7:0] code = {0};
    reg [7:0] row = 0, column = 0;
    always @(posedge clk) begin
        column <= column == {2} ? 8'd0 : column + 8'd1;
        if (column == {2}) code <= code == {1} ? 8'd{0} : code + 8'd1;
        if (column == {2} && code == {1}) row <= row == {3} ? 8'd0 : row + 8'd1;
    end
{4}
    assign {5}_code = code;
    assign {5}_row = row;
    assign {5}_column = column;
    always @(posedge clk) begin p <= {5}_pixel; q <= ^{5}_row_bits; end
endmodule
)",
                                    contents.firstCode, last, c.cellWidth - 1, c.cellHeight - 1,
                                    FontROMGenerator::instanceText(requestFor(c), c.cellWidth, c.cellHeight, "clk"),
                                    c.name));
  const auto placed = test::placeOnUP5K(folder.path(), "read_verilog top.v " + c.name + ".v", "top");
  ASSERT_TRUE(placed.built) << placed.log;
  EXPECT_GT(placed.uses("ICESTORM_RAM"), 0) << "the font's block RAMs were removed";
  const auto fmax = placed.fmax("clk");
  ASSERT_TRUE(fmax) << placed.log;
  EXPECT_GE(*fmax, 48.0);
}

// Latin-1 in 16 × 16 cells fills 14 block RAMs; 12 × 24 cells need the
// multiply by 24 before them.
INSTANTIATE_TEST_SUITE_P(Sizes, FontROMSpeedRealTools,
                         testing::Values(FontCase{"latin16", Characters::latin1, 16, 16, true},
                                         FontCase{"ascii24", Characters::ascii, 12, 24, true},
                                         FontCase{"latin32", Characters::latin1, 16, 32, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
