// Icarus reads every pixel of generated image ROMs, through the instance
// text the sheet offers, and compares what the module puts out at its
// documented latency with the converted words.

#include "generation/images/ImageROMGenerator.hpp"

#include "generation/GeneratorTesting.hpp"
#include "generation/ToolRun.hpp"
#include "generation/images/PNGTesting.hpp"
#include "generation/ROMReadBack.hpp"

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
    raw.push_back(0);
    for (int x = 0; x < 8; ++x) {
      const int cell = y / 4 * 2 + x / 4 == 3 ? 0 : y / 4 * 2 + x / 4;
      const int u = x % 4, v = y % 4;
      raw.insert(raw.end(), {std::uint8_t(u * 60 + cell * 9), std::uint8_t(v * 70 + 5), std::uint8_t(cell * 80 + u),
                             std::uint8_t((u * 4 + v) * 17)});
    }
  }
  const auto bytes = test::pngFile({test::ihdr(8, 8, 8, 6), test::pngChunk("IDAT", test::zlibStream(raw))});
  return {bytes.begin(), bytes.end()};
}

struct ReadBackCase {
  std::string name;
  Format format;
  std::optional<Mode> transparency;
  std::optional<std::int64_t> frameWidth, frameHeight;
  bool tiles = false;
  std::optional<bool> paletteRegister;
  std::optional<ImageROMRequest::Crop> crop;
  std::optional<std::int64_t> scaledWidth, scaledHeight;
};

// The last four are made as new ROMs are: widths of 7 and 6 and frames of
// 18 pixels read through shifts and subtractions, a palette a clock later.
TEST(ImageROMRealTools, IcarusReadsEveryPixelAtTheDocumentedLatency) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  const ReadBackCase cases[] = {
      {"masked", Format::rgb565, Mode::mask, 4, 4},
      {"faded", Format::rgb332, Mode::alpha4},
      {"glass", Format::rgb888, Mode::alpha8, 4, 4},
      {"indexed", Format::palette4, Mode::index0, 4, 4, true},
      {"plain", Format::palette2, std::nullopt},
      {"cropped", Format::rgb565, Mode::mask, {}, {}, false, true, ImageROMRequest::Crop{1, 1, 7, 6}},
      {"scaled", Format::palette4, Mode::index0, 6, 3, false, true, {}, 12, 6},
      {"rich", Format::palette8, std::nullopt, {}, {}, false, true},
      {"tiled", Format::palette4, Mode::index0, 4, 4, true, true},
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
    request.frameWidth = c.frameWidth;
    request.frameHeight = c.frameHeight;
    if (c.tiles) request.tiles = true;
    request.paletteRegister = c.paletteRegister;
    request.crop = c.crop;
    request.scaledWidth = c.scaledWidth;
    request.scaledHeight = c.scaledHeight;
    ASSERT_TRUE(ImageROMGenerator::addToProject(request, disk.file, {}));
    const auto contents = ImageConverter::load(request, disk.folder.path());
    ASSERT_TRUE(contents);
    if (c.tiles) { ASSERT_EQ(contents->tileCount, 3); }
    const auto want = test::expectedPixels(*contents, request);
    disk.folder.write("stimulus.hex", MemoryInitFile::hexWords(want.inputs, 32));
    disk.folder.write("outputs.hex", MemoryInitFile::hexWords(want.outputs, 32));
    disk.folder.write("tb.v", test::imageTestbench(request, *contents, want.inputs.size()));
    const auto compiled =
        test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", "src/images/" + c.name + ".v"}, disk.folder.path());
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    EXPECT_THAT(test::runTool("vvp", {"-n", "sim"}, disk.folder.path()).text, HasSubstr("PASS"));
  }
}

}  // namespace
}  // namespace quarnel
