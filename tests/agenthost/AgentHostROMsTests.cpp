// memory_setup, image_rom and font_rom: their arguments, check mode
// writing nothing, write mode adding the block through the window, and
// every file an agent names kept inside the project.
#include "AgentHostToolsFixture.hpp"

#include "generation/images/PNGTesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Builds a small RGBA picture in memory. Red is x * 30 and green y * 30, so neighbouring pixels
// differ; the widest picture used here, 8 pixels, reaches 210, and from x = 9 the byte would wrap.
std::string picture(std::uint32_t width, std::uint32_t height) {
  test::PNGBytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    // PNG puts a filter byte in front of every row; 0 means that the row is stored unfiltered.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {std::uint8_t(x * 30), std::uint8_t(y * 30), 9, 255});
  }
  const auto bytes = test::pngFile({test::ihdr(width, height, 8, 6), test::pngChunk("IDAT", test::zlibStream(raw))});
  // The string carries binary data. Building it from iterators keeps the zero bytes.
  return {bytes.begin(), bytes.end()};
}

class AgentHostROMs : public test::AgentHostToolsFixture {
 protected:
  // The parsed value is dereferenced unchecked, so the arguments must be well-formed JSON; wrong
  // values inside it are what the tests are about.
  JSONValue run(AgentHost& host, Op operation, std::string_view arguments) {
    return answer(call(host, request(operation, *JSONValue::parse(arguments))));
  }
};

TEST_F(AgentHostROMs, ArgumentsAreRefusedWithTheirSentences) {
  writeProject();
  auto host = makeHost();
  // These arguments lack an init file, yet the answer is about the window: that check comes first.
  // The same arguments in the table below, with a window open, get the sentence about the init
  // file.
  EXPECT_EQ(run(*host, Op::memorySetup, R"({"kind":"rom","width":8,"depth":16})"),
            JSONValue("Open the project in Quarnel first: memories are added through its window, where the user sees "
                      "them."));
  openWindow();
  struct Case {
    Op operation;
    std::string arguments;
    std::string message;
  };
  // Each row has one thing wrong, so its sentence can come from one check. Names are matched with
  // their case: ROM, LITTLE and ASCII are refused. Size 33 is one above the largest allowed, and
  // 8.5 is refused rather than rounded.
  for (const auto& [operation, arguments, message] : std::vector<Case>{
           {Op::memorySetup, R"({"kind":"ROM","width":8,"depth":16})",
            "\"kind\" must be rom, singlePort, simpleDualPort or trueDualPort."},
           {Op::memorySetup, R"({"kind":"rom","depth":16})", "\"width\" (bits) and \"depth\" (words) are required."},
           {Op::memorySetup, R"({"kind":"rom","width":8.5,"depth":16})", "Invalid params: \"width\" must be an integer."},
           {Op::memorySetup, R"({"kind":"singlePort","width":8,"depth":16,"format":"hex"})",
            "\"format\" must be one of hexWords, hexBytes, binary, intelHex, coe, mif."},
           {Op::memorySetup, R"({"kind":"singlePort","width":8,"depth":16,"byteOrder":"LITTLE"})",
            "\"byteOrder\" must be little or big."},
           {Op::memorySetup, R"({"kind":"singlePort","width":8,"depth":16,"baseAddress":"E000h"})",
            "\"baseAddress\" must be a number: 0xE000 or 57344."},
           {Op::memorySetup, R"({"kind":"singlePort","width":8,"depth":16,"baseAddress":true})",
            "Invalid params: \"baseAddress\" must be a string or an integer."},
           {Op::memorySetup, R"({"kind":"rom","width":8,"depth":16})", "A ROM needs an init file (initFile)."},
           {Op::imageROM, R"({})", "Give the image (source): a PNG in the project, or another image file Quarnel converts."},
           {Op::fontROM, R"({"characters":"ASCII"})", "\"characters\" must be one of ascii, latin1, cp437, custom."},
           {Op::fontROM, R"({"systemFont":{"family":"DejaVu Sans Mono","size":33}})",
            "\"systemFont\" needs family (e.g. DejaVu Sans Mono) and size (6 to 32 pixels)."},
           {Op::fontROM, R"({"characters":"custom","custom":"ABA"})", "\"A\" is twice in custom: each character once."},
       })
    EXPECT_EQ(run(*host, operation, arguments), JSONValue(message)) << arguments;
  // No refused call may have left a block behind.
  EXPECT_FALSE(fs::exists(folder / "src/memories"));
}

// An agent's files are taken only from inside the project: neither a path
// elsewhere nor one that climbs out of the folder is read.
TEST_F(AgentHostROMs, FilesOutsideTheProjectAreRefused) {
  writeProject();
  // The project is the folder blinky beside these two files, so ../x.hex and ../x.png really
  // exist. The refusals are about where a file lies, not about a missing one.
  temp.write("x.hex", "12\n");
  temp.write("x.png", picture(2, 2));
  auto host = makeHost();
  openWindow();
  // An absolute path and a climbing one, tried with all three tools, since each takes a file
  // through an argument of its own.
  for (const std::string path : {"/etc/passwd", "../x.hex"}) {
    const auto refused = path + " is outside the project.";
    EXPECT_EQ(run(*host, Op::memorySetup, R"({"kind":"rom","width":8,"depth":16,"initFile":")" + path + "\"}"),
              JSONValue(refused));
    EXPECT_EQ(run(*host, Op::imageROM, R"({"source":")" + path + "\"}"), JSONValue(refused));
    EXPECT_EQ(run(*host, Op::fontROM, R"({"font":")" + path + "\"}"), JSONValue(refused));
  }
  // This is a picture that could be decoded, so nothing but its place can be the reason.
  EXPECT_EQ(run(*host, Op::imageROM, R"({"source":"../x.png"})"),
            JSONValue("../x.png is outside the project."));
  EXPECT_FALSE(fs::exists(folder / "src/memories"));
  // Images and fonts get copied into assets when written; a refused one must not get that far.
  EXPECT_FALSE(fs::exists(folder / "assets"));
}

TEST_F(AgentHostROMs, AMemoryIsCheckedThenWritten) {
  writeProject();
  // One Intel HEX data record with the four bytes 12 34 56 78 at address 0, then the end record.
  // At 8 bits a word that fills 4 of the 16 words.
  temp.write("blinky/fw/boot.ihex", ":0400000012345678E8\n:00000001FF\n");
  auto host = makeHost();
  const auto window = openWindow();
  const auto checked = run(*host, Op::memorySetup,
                           R"({"kind":"rom","width":8,"depth":16,"initFile":"fw/boot.ihex","baseAddress":"0x0","check":true})");
  EXPECT_EQ(field(checked, "name"), "rom_8x16") << checked.encodedData();
  EXPECT_EQ(field(checked, "wordsFilled"), "4");
  // No format was given in the call: the answer tells the one that was detected.
  EXPECT_EQ(field(checked, "format"), "intelHex");
  EXPECT_EQ(field(checked, "file"), "(absent)");
  // No yosys is found in this test. The cost then gets a problem text of its own while the check
  // itself still succeeds.
  EXPECT_NE(field(checked, "costProblem").find("yosys wasn't found"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "src/memories"));

  // The same memory without check: now the Verilog file, the hex file below build and the project
  // entry all appear.
  const auto written = run(*host, Op::memorySetup, R"({"kind":"rom","width":8,"depth":16,"initFile":"fw/boot.ihex"})");
  EXPECT_EQ(field(written, "file"), "src/memories/rom_8x16.v") << written.encodedData();
  EXPECT_TRUE(fs::exists(folder / "build/memories/rom_8x16.hex"));
  ASSERT_TRUE(window->project.get()->project.memories);
  // A base address that was left out stays unset in the project rather than becoming 0.
  EXPECT_EQ(window->project.get()->project.memories->front().baseAddress, std::nullopt);
  // The first byte, 0x12, is 18 and needs five bits; four bits hold at most 15. The sentence names
  // the text, the file and its line.
  const auto problem = run(*host, Op::memorySetup, R"({"kind":"rom","width":4,"depth":16,"initFile":"fw/boot.ihex"})");
  EXPECT_EQ(problem, JSONValue("\"12\" in fw/boot.ihex line 1 doesn't fit into 4 bits: widen the memory or check the format."));
}

// A ROM linked at 0xE000: its base address as a whole number or as a text.
TEST_F(AgentHostROMs, TheBaseAddressIsAWholeNumberOrAText) {
  writeProject();
  // The same four bytes, now at address 0xE000, which is 57344. Less the base address they start
  // at word 0 and fit into 16 words.
  temp.write("blinky/fw/boot.ihex", ":04E000001234567808\n:00000001FF\n");
  auto host = makeHost();
  const auto window = openWindow();
  // The closing brace is missing on purpose: each use appends either a baseAddress and the brace
  // or the brace alone.
  const std::string memory = R"({"kind":"rom","width":8,"depth":16,"initFile":"fw/boot.ihex","check":true)";
  for (const char* base : {R"(,"baseAddress":57344})", R"(,"baseAddress":"0xE000"})"}) {
    const auto checked = run(*host, Op::memorySetup, memory + base);
    EXPECT_EQ(field(checked, "wordsFilled"), "4") << checked.encodedData();
  }
  // Without a base address the data lies far beyond 16 words. An answer that isn't a text becomes
  // an empty one here, so the matcher fails instead of an empty optional being read.
  EXPECT_THAT(run(*host, Op::memorySetup, memory + "}").stringValue().value_or(""),
              ::testing::HasSubstr("pass that as baseAddress"));
}

TEST_F(AgentHostROMs, AnImageIsCheckedWithoutTouchingTheProjectThenWritten) {
  writeProject();
  temp.write("blinky/assets/logo.png", picture(8, 4));
  // A picture in build is inside the project and so accepted, but writing copies it into
  // assets/images, and the project then names the copy.
  temp.write("blinky/build/shot.png", picture(4, 4));
  auto host = makeHost();
  const auto window = openWindow();
  const auto checked = run(*host, Op::imageROM, R"({"source":"build/shot.png","format":"rgb565","check":true})");
  EXPECT_EQ(field(checked, "source"), "build/shot.png") << checked.encodedData();
  // rgb565 takes 5 + 6 + 5 = 16 bits a pixel, one word each.
  EXPECT_EQ(field(checked, "wordBits"), "16");
  EXPECT_EQ(field(checked, "readLatency"), "2");
  // The check answered with the original path and copied nothing.
  EXPECT_FALSE(fs::exists(folder / "assets/images"));

  // "none" is an accepted value for transparency, but it is stored as no value at all.
  const auto written = run(*host, Op::imageROM, R"({"source":"build/shot.png","transparency":"none","scaling":"average"})");
  EXPECT_EQ(field(written, "source"), "assets/images/shot.png") << written.encodedData();
  EXPECT_EQ(field(written, "file"), "src/images/shot.v");
  EXPECT_NE(written.encodedData().find("Copied into assets/images/shot.png"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "src/images/shot.v"));
  ASSERT_TRUE(window->project.get()->project.images);
  EXPECT_EQ(window->project.get()->project.images->front().transparency, std::nullopt);
  // A new ROM in 16 colours, the default, reads its index a clock before the palette.
  EXPECT_EQ(window->project.get()->project.images->front().paletteRegister, true);
  // One clock more than the 2 of the rgb565 check above: the registered palette index adds it.
  EXPECT_EQ(field(written, "readLatency"), "3");

  // The height is missing. A partial crop is refused, not completed from the picture's size.
  EXPECT_EQ(run(*host, Op::imageROM, R"({"source":"assets/logo.png","crop":{"x":0,"y":0,"width":2}})"),
            JSONValue("\"crop\" needs x, y, width and height, all whole numbers of pixels."));
  EXPECT_EQ(run(*host, Op::imageROM, R"({"source":"assets/logo.png","format":"RGB565"})"),
            JSONValue("\"format\" must be one of palette1, palette2, palette4, palette8, rgb332, rgb444, rgb565, rgb888."));
  // The name ends in .png but the content is plain text, so the file passes the checks on its path
  // and fails in decoding.
  temp.write("blinky/assets/notes.png", "not a picture");
  EXPECT_EQ(run(*host, Op::imageROM, R"({"source":"assets/notes.png","check":true})"),
            JSONValue("assets/notes.png can't be read as an image: unreadable(\"notes.png\")"));
}

TEST_F(AgentHostROMs, FontsFromTheShippedOnesAndFromAnInstalledFont) {
  writeProject();
  auto host = makeHost();
  const auto window = openWindow();
  const auto checked = run(*host, Op::fontROM, R"({"font":"unifont","check":true})");
  EXPECT_EQ(field(checked, "source"), "assets/fonts/unifont-8x16.hex") << checked.encodedData();
  EXPECT_EQ(field(checked, "cellHeight"), "16");
  // The printable ASCII characters from 32 to 126 make 126 - 32 + 1 = 95; the call named no
  // character set.
  EXPECT_EQ(field(checked, "count"), "95");
  EXPECT_FALSE(fs::exists(folder / "assets"));
  // Refused when written (the design has a module blinky): the bundled font
  // isn't left behind in the project.
  EXPECT_EQ(run(*host, Op::fontROM, R"({"name":"blinky"})"),
            JSONValue("blinky can't be the module name: use a Verilog identifier (no keyword) no other module has."));
  EXPECT_FALSE(fs::exists(folder / "assets"));

  // Without arguments there are still a name, font, and a bundled font, which is copied into the
  // project now that the block is written.
  const auto written = run(*host, Op::fontROM, R"({})");
  EXPECT_EQ(field(written, "file"), "src/fonts/font.v") << written.encodedData();
  EXPECT_EQ(field(written, "readLatency"), "2");
  EXPECT_EQ(window->project.get()->project.fonts->front().rowRegister, true);
  EXPECT_TRUE(fs::exists(folder / "assets/fonts/lat15-vga8.hex"));

  const auto system = run(*host, Op::fontROM, R"({"systemFont":{"family":"DejaVu Sans Mono","size":14},"check":true})");
  // The name font is taken by the block just written, so the next free one is proposed.
  EXPECT_EQ(field(system, "name"), "font_2") << system.encodedData();
  EXPECT_NE(system.encodedData().find("An installed font's licence"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "assets/fonts/DejaVuSansMono-14.bdf"));
  // Nor is its drawing left in the temporary folder.
  const std::string drawing = "quarnel-font-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(drawing)) << entry.path();
  // The key macFont is accepted like systemFont. Written this time, the drawn font stays in the
  // project as a .bdf file and serves as the source.
  const auto drawn = run(*host, Op::fontROM, R"({"macFont":{"family":"DejaVu Sans Mono","size":14},"name":"mono"})");
  EXPECT_EQ(field(drawn, "source"), "assets/fonts/DejaVuSansMono-14.bdf") << drawn.encodedData();
  EXPECT_TRUE(fs::exists(folder / "src/fonts/mono.v"));
  // Just font and mono: the checks and the refused name have added nothing.
  EXPECT_EQ(window->project.get()->project.fonts->size(), 2u);
}

}  // namespace
}  // namespace quarnel
