// memory_setup, image_rom and font_rom with yosys measuring them, then the
// written blocks read back by an Icarus testbench word for word against
// the converter's contents.
#include "AgentHostToolsFixture.hpp"

#include "generation/ROMReadBack.hpp"
#include "generation/ToolRun.hpp"
#include "generation/images/ImageImport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Works on a copy of the blinky example; the blocks, their expected contents and the testbenches
// all land in that folder.
class AgentHostROMsRealTools : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "iverilog", "vvp");
    copyBlinkyExample();
  }
  // Gives the host the installed programs, so yosys really measures the blocks.
  ToolResolver resolver() const override { return installedTools(); }
  JSONValue run(AgentHost& host, Op operation, std::string_view arguments) {
    return answer(call(host, request(operation, *JSONValue::parse(arguments)), 180s));
  }
  // If compiling fails, the compiler's text is returned. It holds no PASS, so the matcher fails
  // and prints the reason. Both programs run in the project folder, where relative file names
  // resolve.
  std::string simulate(const std::string& module) const {
    const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "readback.vvp", "tb.v", module}, folder);
    if (compiled.status != 0) return compiled.text;
    return test::runTool("vvp", {"-n", "readback.vvp"}, folder).text;
  }
  void write(const std::string& relative, std::string_view text) const { temp.write("blinky/" + relative, text); }
};

TEST_F(AgentHostROMsRealTools, EachBlockIsMeasuredWrittenAndReadsBackItsContents) {
  auto host = makeHost();
  const auto window = openWindow();

  // Four words of 16 bits, matching width 16 and depth 4, which also make the name rom_16x4.
  write("fw/words.hex", "DEAD\nBEEF\n0123\n4567\n");
  const auto memory = run(*host, Op::memorySetup, R"({"kind":"rom","width":16,"depth":4,"initFile":"fw/words.hex"})");
  ASSERT_EQ(field(memory, "file"), "src/memories/rom_16x4.v") << memory.encodedData();
  EXPECT_NE(field(memory, "cost"), "(absent)") << memory.encodedData();
  // The testbench is built from the request the window stored, not from the arguments, so a
  // wrongly stored value shows up too.
  const auto memoryRequest = window->project.get()->project.memories->front();
  // The expected words are written out again rather than taken from the init file, so the block is
  // compared with an independent copy.
  write("want.hex", "DEAD\nBEEF\n0123\n4567\n");
  write("tb.v", test::memoryTestbench(memoryRequest, 4));
  EXPECT_THAT(simulate("src/memories/rom_16x4.v"), HasSubstr("PASS"));

  // Red and green step by 32 up to 7 * 32 = 224, giving 64 different colours. palette4 has room
  // for 16, so the converter must reduce them, and coloursUsed is 16.
  RGBAImage art{8, 8, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) art.pixels.insert(art.pixels.end(), {std::uint8_t(x * 32), std::uint8_t(y * 32), 200, 255});
  write("assets/art.png", ImageImport::encodePNG(art).value());
  const auto image = run(*host, Op::imageROM, R"({"source":"assets/art.png","format":"palette4","dither":true})");
  ASSERT_EQ(field(image, "file"), "src/images/art.v") << image.encodedData();
  EXPECT_EQ(field(image, "coloursUsed"), "16");
  const auto imageRequest = window->project.get()->project.images->front();
  // The test runs the converter again on the stored request; its contents are the reference for
  // the simulated reads.
  const auto contents = ImageConverter::load(imageRequest, folder);
  ASSERT_TRUE(contents);
  const auto want = test::expectedPixels(*contents, imageRequest);
  write("stimulus.hex", MemoryInitFile::hexWords(want.inputs, 32));
  write("outputs.hex", MemoryInitFile::hexWords(want.outputs, 32));
  write("tb.v", test::imageTestbench(imageRequest, *contents, want.inputs.size()));
  EXPECT_THAT(simulate("src/images/art.v"), HasSubstr("PASS"));

  // One bundled and one installed font. Both passes reuse want.hex and tb.v, so the files are
  // rewritten before each simulation.
  for (const std::string arguments : {R"({"font":"unifont","name":"uni"})",
                                      R"({"systemFont":{"family":"DejaVu Sans Mono","size":12},"name":"dejavu"})"}) {
    SCOPED_TRACE(arguments);
    const auto font = run(*host, Op::fontROM, arguments);
    ASSERT_NE(field(font, "file"), "(absent)") << font.encodedData();
    // New fonts are appended, so the last one is the font just written.
    const auto fontRequest = window->project.get()->project.fonts->back();
    const auto glyphs = FontConverter::convert(fontRequest, folder);
    ASSERT_TRUE(glyphs);
    write("want.hex", MemoryInitFile::hexWords(glyphs->rows, 64));
    write("tb.v", test::fontTestbench(fontRequest, *glyphs));
    EXPECT_THAT(simulate("src/fonts/" + fontRequest.name + ".v"), HasSubstr("PASS"));
  }
}

}  // namespace
}  // namespace quarnel
