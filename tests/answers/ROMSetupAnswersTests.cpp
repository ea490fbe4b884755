// The memory_setup, image_rom and font_rom answers: latency, cost and its
// notes, what is left out, and the agent's sentences of problems.
#include "answers/MemorySetupAnswer.hpp"
#include "answers/ROMSetupAnswers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Estimate = MemoryGenerator::Estimate;
using EstimateFailure = MemoryGenerator::EstimateFailure;

// A small valid request, 8 bits by 256 words; a test then sets just the fields it is about, so a
// changed default here moves the expectations of both memory tests.
MemoryRequest memory(MemoryRequest::Kind kind) {
  MemoryRequest request;
  request.name = "m";
  request.kind = kind;
  request.width = 8;
  request.depth = 256;
  return request;
}

TEST(MemorySetupAnswer, LatencyCostAndNotes) {
  auto rom = memory(MemoryRequest::Kind::rom);
  rom.initFile = "fw/boot.hex";
  const MemoryInitFile::Image image{{}, 200, MemoryInitFile::Format::intelHex};
  // The image fills 200 of the 256 words, and wordsFilled reports the image's count, not the
  // depth. An estimate of 0 blocks with 12 fabric cells is what sets inLUTs and brings the LUT
  // note. The fourth argument is the written file's path: without it the answer says nothing was
  // written.
  const auto checked = memorySetup(rom, image, Estimate{.blocks = 0, .fabricCells = 12}, std::nullopt, "clk", std::nullopt);
  EXPECT_EQ(checked.readLatency, 1);
  EXPECT_EQ(checked.wordsFilled, 200);
  EXPECT_EQ(checked.format, "intelHex");
  ASSERT_TRUE(checked.cost);
  EXPECT_TRUE(checked.cost->inLUTs);
  // ElementsAre pins the whole list, so a ROM must not pick up the note about the output while
  // writing that the RAM below gets.
  EXPECT_THAT(*checked.notes, ElementsAre("Yosys puts a memory this small into LUTs, not block RAM."));
  EXPECT_EQ(checked.file, std::nullopt);
  EXPECT_EQ(checked.next, "Nothing written (check). Call again without check to add it.");
  EXPECT_THAT(checked.instance, HasSubstr("m u_m ("));

  auto ram = memory(MemoryRequest::Kind::singlePort);
  ram.outputRegister = true;
  // 4.5 blocks against 4 available brings the shortage note, and counted brings the one on M9K
  // sizes. The output register adds a clock to the latency, 1 to 2.
  const auto written = memorySetup(ram, std::nullopt, Estimate{.blocks = 4.5, .available = 4, .counted = true},
                                   "src/memories/m.v", "clk", "Quartus");
  EXPECT_EQ(written.readLatency, 2);
  EXPECT_EQ(written.wordsFilled, std::nullopt);
  EXPECT_EQ(written.initFile, std::nullopt);
  // An ASSERT, because the lines below index the notes up to [2] and would read past a shorter
  // list.
  ASSERT_EQ(written.notes->size(), 3u);
  EXPECT_EQ((*written.notes)[0], "It needs more block RAM than the part has (4).");
  EXPECT_THAT((*written.notes)[1], HasSubstr("Counted from the M9K sizes"));
  EXPECT_EQ((*written.notes)[2], "The output holds its value while writing.");
  EXPECT_THAT(written.next, HasSubstr("Instantiate m in the design"));

  // A failed estimate doesn't fail the answer: cost stays empty and costProblem carries the
  // sentence instead.
  const auto missing = memorySetup(ram, std::nullopt, std::unexpected(EstimateFailure{EstimateFailure::ToolMissing{"yosys"}}),
                                   std::nullopt, "clk", std::nullopt);
  EXPECT_EQ(missing.costProblem, "yosys wasn't found; the user installs the toolchain in Settings > Toolchains.");
  EXPECT_EQ(missing.cost, std::nullopt);
}

TEST(MemorySetupAnswer, InitFileProblemsNameTheirPlace) {
  using P = MemoryInitFile::Problem;
  EXPECT_EQ(initFileProblemText(P{P::AddressOutOfRange{0, 255, 16, std::nullopt}}, "boot.hex"),
            "Address 0xFF in boot.hex is past the memory's 16 words: make it deeper or set baseAddress.");
  // Numbers come in decimal and addresses go out in hex: 4096 is 0x1000 and 57344 is 0xE000. A
  // known start address turns the advice into the exact baseAddress to pass.
  EXPECT_EQ(initFileProblemText(P{P::AddressOutOfRange{12, 4096, 16, 57344}}, "boot.hex"),
            "Address 0x1000 in boot.hex line 12 is past the memory's 16 words; the file starts at 0xE000: pass that as "
            "baseAddress.");
  EXPECT_EQ(initFileProblemText(P{P::Unreadable{"boot.hex"}}, "boot.hex"),
            "boot.hex can't be read: check the path (relative to the project, or absolute).");
  EXPECT_EQ(initFileProblemText(P{P::WidthMismatch{16, 8}}, "t.mif"), "t.mif declares WIDTH=16; the memory is 8 bits wide.");
  EXPECT_EQ(memoryIssueText({MemoryRequest::Issue::DepthOutOfRange{1}}), "Depth 1 is out of range: 2 to 1,048,576 words.");
}

// An 8 by 8 image of 64 words. The frame's side is 8 / columns, so columns must not be 0 and
// should divide 8; rows is only stored and doesn't change the frame's height.
ImageConverter::Contents contents(std::int64_t columns, std::int64_t rows) {
  ImageConverter::Contents c;
  c.wordBits = 16;
  c.words.assign(64, 0);
  c.imageWidth = c.imageHeight = 8;
  c.frameWidth = c.frameHeight = 8 / columns;
  c.columns = columns;
  c.rows = rows;
  c.tileCount = 1;
  return c;
}

TEST(ImageROMAnswer, FramesTilesLatencyAndNotes) {
  ImageROMRequest request;
  request.name = "logo";
  request.source = "assets/logo.png";
  request.format = ImageROMRequest::PixelFormat::rgb565;
  request.scaledWidth = 8;
  request.scaledHeight = 8;
  // A request without tiles leaves frames out even though contents says one column and one row,
  // and a format without a palette leaves coloursUsed out.
  const auto whole = imageROMSetup(request, contents(1, 1), std::nullopt, std::nullopt, "clk", std::nullopt);
  EXPECT_EQ(whole.transparency, "none");
  EXPECT_EQ(whole.scaling, "average");
  EXPECT_EQ(whole.frames, std::nullopt);
  EXPECT_EQ(whole.coloursUsed, std::nullopt);
  EXPECT_EQ(whole.readLatency, 2);
  EXPECT_THAT(*whole.notes, ElementsAre("The colour comes 2 clocks after x and y: delay hsync, vsync and the "
                                        "active/blanking signal by 2 too."));

  // Same request, now with tiles: frames and tiles are reported even when both are 1. The palette
  // lookup takes a clock more than rgb565, 3 instead of 2.
  request.tiles = true;
  request.format = ImageROMRequest::PixelFormat::palette4;
  request.transparency = ImageROMRequest::Transparency::index0;
  auto tiled = contents(1, 1);
  // The palette has all 16 entries of a 4-bit index, while coloursUsed is a count of its own; the
  // answer must give 5, not the palette's size.
  tiled.palette = std::vector<std::uint32_t>(16, 0);
  tiled.coloursUsed = 5;
  const auto answer = imageROMSetup(request, tiled, Estimate{.blocks = 0, .fabricCells = 40}, "src/images/logo.v", "clk",
                                    "Copied into assets/images/logo.png, so the project keeps it (build/ isn't in git).");
  EXPECT_EQ(answer.frames, 1);
  EXPECT_EQ(answer.tiles, 1);
  EXPECT_EQ(answer.coloursUsed, 5);
  EXPECT_EQ(answer.readLatency, 3);
  ASSERT_EQ(answer.notes->size(), 4u);
  // The order of the notes is part of the answer: cost first, then the caller's copy note passed
  // as the last argument, transparency, and the latency at the end.
  EXPECT_EQ((*answer.notes)[0], "Yosys puts an image this small into LUTs, not block RAM.");
  EXPECT_THAT((*answer.notes)[1], HasSubstr("Copied into"));
  EXPECT_EQ((*answer.notes)[2], "opaque is 0 where the image is transparent: show the background there.");
  EXPECT_THAT((*answer.notes)[3], HasSubstr("3 clocks after x and y"));
  // The palette register adds one more clock, 3 to 4. The request is changed in place, so this
  // check has to come after those on the unregistered answer.
  request.paletteRegister = true;
  EXPECT_EQ(imageROMSetup(request, tiled, std::nullopt, std::nullopt, "clk", std::nullopt).readLatency, 4);

  using P = ImageConverter::Problem;
  // 2097152 is twice the limit of 1,048,576. The image's own count is written without separators,
  // the limit with them.
  EXPECT_EQ(imageProblemText(P{P::TooLarge{2097152}}, "a.png"),
            "a.png has 2097152 pixels, more than a ROM holds (1,048,576): crop it or scale it down (crop, "
            "scaledWidth/scaledHeight).");
  // The decoder's failure is wrapped in the converter's problem, and its reason ends up in the
  // brackets.
  EXPECT_EQ(imageProblemText(P{P::NotAPNG{{PNGDecoder::Failure::Truncated{}}}}, "a.png"),
            "a.png isn't a PNG Quarnel can read (truncated).");
}

TEST(FontROMAnswer, MissingCharactersNotesAndSentences) {
  FontROMRequest request{.name = "f", .source = "assets/fonts/x.bdf", .characters = FontROMRequest::Characters::custom,
                         .custom = "AB"};
  // Two glyphs of 16 rows make the 32 words. Of the three missing characters 0xD800 is a
  // surrogate, which has no valid UTF-8 form, so the answer must drop it and still list the other
  // two as "éß".
  const FontConverter::Contents glyphs{16, 16, 0, 2, std::vector<std::uint64_t>(32, 0), {U'é', 0xD800, U'ß'}};
  const auto answer = fontROMSetup(request, glyphs, std::nullopt, std::nullopt, "clk", true);
  EXPECT_EQ(answer.missing, "éß");
  ASSERT_EQ(answer.notes->size(), 3u);
  EXPECT_EQ(answer.readLatency, 1);
  EXPECT_THAT((*answer.notes)[0], HasSubstr("row_bits bit 15 is the leftmost pixel; pixel is the bit at column. Both "
                                            "come 1 clock after"));
  // With custom characters the code is an index into the list, not a character code: for "AB", A
  // is 0 and B is 1.
  EXPECT_EQ((*answer.notes)[1], "code is the character's place in the custom list, from 0.");
  EXPECT_THAT((*answer.notes)[2], HasSubstr("An installed font's licence"));
  EXPECT_THAT(answer.ports, ElementsAre("clk", "code", "row", "column", "row_bits", "pixel"));
  // The row register delays row_bits and pixel alike, so both the latency and the clock count
  // inside the first note must move from 1 to 2.
  request.rowRegister = true;
  const auto registered = fontROMSetup(request, glyphs, std::nullopt, std::nullopt, "clk", true);
  EXPECT_EQ(registered.readLatency, 2);
  EXPECT_THAT((*registered.notes)[0], HasSubstr("Both come 2 clocks after code, row and column."));
  EXPECT_EQ(fontIssueText({FontROMRequest::Issue::RepeatedCharacter{"A"}}), "\"A\" is twice in custom: each character once.");
  EXPECT_EQ(fontIssueText({FontROMRequest::Issue::TooManyCharacters{300}}), "custom has 300 characters; a font ROM keeps at most 256.");
  // 1 << 20 is 1048576 bytes. The limit of 1024 is 256 characters times the 4 bytes UTF-8 needs at
  // most for one.
  EXPECT_EQ(fontIssueText({FontROMRequest::Issue::CustomTooLong{1 << 20}}),
            "custom is 1048576 bytes long; it may have at most 1024 (256 characters of up to 4 bytes), and nothing was "
            "stored.");
  using P = FontConverter::Problem;
  // The problem comes from the font reader inside the converter's; the sentence uses the name
  // passed in, here one with neither known extension.
  EXPECT_EQ(fontProblemText(P{P::Font{{BitmapFontReader::Problem::UnknownFormat{}}}}, "f.txt"),
            "f.txt isn't a BDF or GNU Unifont .hex file.");
}

}  // namespace
}  // namespace quarnel::AgentSummary
