// Icarus reads every pixel of generated image ROMs, through the instance
// text the sheet offers, and compares what the module puts out at its
// documented latency with the converted words.

#include "generators/images/ImageROMGenerator.hpp"

#include "generators/GeneratorTesting.hpp"
#include "generators/ToolRun.hpp"
#include "generators/images/PNGTesting.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using ::testing::HasSubstr;
using Format = ImageROMRequest::PixelFormat;
using Mode = ImageROMRequest::Transparency;

/// An 8 × 8 RGBA picture of four 4 × 4 cells, the last a copy of the
/// first, with every kind of alpha.
std::string picture() {
  test::PNGBytes raw;
  for (int y = 0; y < 8; ++y) {
    // Each PNG scanline starts with a filter byte; 0 leaves the row's bytes unfiltered.
    raw.push_back(0);
    for (int x = 0; x < 8; ++x) {
      // Cells count in reading order: x = 5, y = 2 lies in cell 0 · 2 + 1 = 1. Cell 3 takes the
      // values of cell 0, which gives the tile case a repeat to find.
      const int cell = y / 4 * 2 + x / 4 == 3 ? 0 : y / 4 * 2 + x / 4;
      const int u = x % 4, v = y % 4;
      // The largest values are 198, 215, 163 and 255, so no cast wraps. Alpha runs through the 16
      // multiples of 17 from 0 to 255 within a cell, which are exactly the levels four bits can
      // hold.
      raw.insert(raw.end(), {std::uint8_t(u * 60 + cell * 9), std::uint8_t(v * 70 + 5), std::uint8_t(cell * 80 + u),
                             std::uint8_t((u * 4 + v) * 17)});
    }
  }
  // Bit depth 8 with colour type 6 is RGBA, matching the four bytes pushed for each pixel.
  const auto bytes = test::pngFile({test::ihdr(8, 8, 8, 6), test::pngChunk("IDAT", test::zlibStream(raw))});
  return {bytes.begin(), bytes.end()};
}

// One generated ROM. The name also becomes the module name and the Verilog file name, so it has to
// be a plain identifier.
struct Case {
  std::string name;
  Format format;
  std::optional<Mode> transparency;
  bool frames = false;
  bool tiles = false;
};

/// The inputs of each address in reading order and what the module must
/// put out for it, as red, green, blue and alpha in one word.
struct Expected {
  // Ten bits for each field, the same slices the testbench cuts out of its stimulus word.
  std::vector<std::uint64_t> inputs;  ///< frame << 20 | y << 10 | x
  std::vector<std::uint64_t> outputs;
};

// Takes the wanted colours from the converter's preview, so losses from the pixel format are
// already in them. Inputs and outputs grow together: entry i of one belongs to entry i of the
// other.
Expected expected(const ImageConverter::Contents& c, const ImageROMRequest& request) {
  const auto shown = ImageConverter::preview(c, request);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    const auto* p = shown.pixels.data() + (y * shown.width + x) * 4;
    return std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 8 | p[3];
  };
  Expected e;
  // A tiled ROM is addressed by x and y over the whole picture, so its inputs carry no frame
  // number, even when a frame size is set.
  if (request.tiles.value_or(false)) {
    for (std::int64_t y = 0; y < c.imageHeight; ++y)
      for (std::int64_t x = 0; x < c.imageWidth; ++x) {
        e.inputs.push_back(std::uint64_t(y << 10 | x));
        e.outputs.push_back(at(x, y));
      }
    return e;
  }
  for (std::int64_t frame = 0; frame < c.columns * c.rows; ++frame)
    for (std::int64_t y = 0; y < c.frameHeight; ++y)
      for (std::int64_t x = 0; x < c.frameWidth; ++x) {
        e.inputs.push_back(std::uint64_t(frame << 20 | y << 10 | x));
        // Finds the frame's place in the sheet: with 2 columns of 4 × 4 frames, frame 3 at x = 1,
        // y = 2 is picture pixel (1 · 4 + 1, 1 · 4 + 2) = (5, 6).
        e.outputs.push_back(at(frame % c.columns * c.frameWidth + x, frame / c.columns * c.frameHeight + y));
      }
  return e;
}

/// A testbench that sets a new address on every falling edge and checks
/// the outputs `latency` clocks after each.
std::string testbench(const ImageROMRequest& request, const ImageConverter::Contents& c, std::size_t count) {
  const auto ports = ImageROMGenerator::ports(request, c);
  const auto& n = request.name;
  std::string drive, check;
  // Only ports the generated module has are driven and compared, so one template serves all the
  // cases. Red opens the condition without "||", so it must come before the other colours in the
  // port list. The !== operator also counts undefined bits as a mismatch.
  for (const auto& port : ports) {
    const auto wire = n + "_" + port.name;
    if (port.name == "frame") drive += fmt::format("    assign {} = stimulus[i][29:20];\n", wire);
    if (port.name == "x") drive += fmt::format("    assign {} = stimulus[i][9:0];\n", wire);
    if (port.name == "y") drive += fmt::format("    assign {} = stimulus[i][19:10];\n", wire);
    if (port.name == "red") check += fmt::format("{} !== want[31:24]", wire);
    if (port.name == "green") check += fmt::format(" || {} !== want[23:16]", wire);
    if (port.name == "blue") check += fmt::format(" || {} !== want[15:8]", wire);
    if (port.name == "alpha") check += fmt::format(" || {} !== want[7:0]", wire);
    // This port is compared as one bit: set for any alpha other than 0.
    if (port.name == "opaque") check += fmt::format(" || {} !== (want[7:0] != 0)", wire);
  }
  const int latency = request.tiles.value_or(false) ? 3 : 2;
  // Address t is set on falling edge t and compared on falling edge t + latency, with that many
  // rising edges in between. The loop runs latency rounds past the last address so that its output
  // is compared too. With latency 2, address 0 is checked at t = 2.
  return fmt::format(R"(`timescale 1ns/1ns
module tb;
    reg clk = 0;
    always #5 clk = ~clk;
    reg [31:0] stimulus [0:{last}];
    reg [31:0] outputs [0:{last}];
    reg [31:0] want;
    integer i = 0, t, errors = 0;
{instance}
{drive}
    initial begin
        $readmemh("stimulus.hex", stimulus);
        $readmemh("outputs.hex", outputs);
        for (t = 0; t < {count} + {latency}; t = t + 1) begin
            @(negedge clk);
            if (t >= {latency}) begin
                want = outputs[t - {latency}];
                if ({check}) begin
                    errors = errors + 1;
                    if (errors < 5) $display("address %0d: got %h %h %h, want %h", t - {latency},
                                             {n}_red, {n}_green, {n}_blue, want);
                end
            end
            if (t < {count}) i = t;
        end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)",
                     fmt::arg("last", count - 1), fmt::arg("instance", ImageROMGenerator::instanceText(request, c, "clk")),
                     fmt::arg("drive", drive), fmt::arg("count", count), fmt::arg("latency", latency),
                     fmt::arg("check", check), fmt::arg("n", n));
}

// Each case writes the picture into a project, generates the module there, converts the same
// request again for the wanted words and simulates the two against each other.
TEST(ImageROMRealTools, IcarusReadsEveryPixelAtTheDocumentedLatency) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  // The cases mix colour depths, palettes and transparency modes; only the last has no
  // transparency, and only "indexed" uses tiles.
  const Case cases[] = {
      {"masked", Format::rgb565, Mode::mask, true, false},
      {"faded", Format::rgb332, Mode::alpha4, false, false},
      {"glass", Format::rgb888, Mode::alpha8, true, false},
      {"indexed", Format::palette4, Mode::index0, true, true},
      {"plain", Format::palette2, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProjectOnDisk disk;
    disk.folder.write("art/cells.png", picture());
    ImageROMRequest request;
    request.name = c.name;
    request.source = "art/cells.png";
    request.format = c.format;
    request.transparency = c.transparency;
    if (c.frames) {
      request.frameWidth = 4;
      request.frameHeight = 4;
    }
    if (c.tiles) request.tiles = true;
    ASSERT_TRUE(ImageROMGenerator::addToProject(request, disk.file, {}));
    const auto contents = ImageConverter::load(request, disk.folder.path());
    ASSERT_TRUE(contents);
    // Four cells, one of them a repeat, leave three distinct tiles.
    if (c.tiles) ASSERT_EQ(contents->tileCount, 3);
    const auto want = expected(*contents, request);
    // The names must be those the testbench gives to $readmemh, and 32 bits match its memory
    // words.
    disk.folder.write("stimulus.hex", MemoryInitFile::hexWords(want.inputs, 32));
    disk.folder.write("outputs.hex", MemoryInitFile::hexWords(want.outputs, 32));
    disk.folder.write("tb.v", testbench(request, *contents, want.inputs.size()));
    const auto compiled =
        test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", "src/images/" + c.name + ".v"}, disk.folder.path());
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    // Runs in the project folder because $readmemh resolves relative names from the working
    // directory. The -n flag makes $stop end the run instead of waiting at a prompt.
    EXPECT_THAT(test::runTool("vvp", {"-n", "sim"}, disk.folder.path()).text, HasSubstr("PASS"));
  }
}

}  // namespace
}  // namespace quarnel
