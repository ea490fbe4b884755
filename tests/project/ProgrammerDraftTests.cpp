/*
 * Checks the editable draft of the programmer settings, in which the numbers are kept as typed
 * text. A draft is made from stored settings, edited, and turned back into settings, while a
 * separate call lists what is wrong with the texts. The tests cover the number rules first, then
 * the way there and back, then the order of the problems.
 */
#include "project/ProgrammerDraft.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using P = ProgrammerDraft::Problem;

TEST(ProgrammerDraft, NumberTexts) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> frequency, offset, index;
  };
  // Each text goes through all three parsers, so a row shows where they differ. Frequencies are in
  // MHz and accept a comma or an exponent: "12,5" gives 12,500,000 Hz. 1000 MHz is still accepted
  // and 1000.5 isn't. Only offsets may be hexadecimal.
  for (const auto& c : std::vector<Case>{
           {"6", 6'000'000, 6, 6},
           {" 12,5 ", 12'500'000, {}, {}},
           {"0,0000004", {}, {}, {}},  // rounds to 0 Hz
           {"1000", 1'000'000'000, 1000, 1000},
           {"1000.5", {}, {}, {}},
           {"-1", {}, {}, {}},
           {"0x10000", {}, 65536, {}},
           {"0X10000", {}, 65536, {}},
           {"65536", {}, 65536, 65536},
           {"0x", {}, {}, {}},
           {"0x-1", {}, {}, {}},
           {"1e3", 1'000'000'000, {}, {}},
           {"+3", 3'000'000, 3, 3},
           {"99999999999999999999", {}, {}, {}},
           {"", {}, {}, {}},
       }) {
    EXPECT_EQ(ProgrammerDraft::parseFrequency(c.text), c.frequency) << c.text;
    EXPECT_EQ(ProgrammerDraft::parseOffset(c.text), c.offset) << c.text;
    EXPECT_EQ(ProgrammerDraft::parseCableIndex(c.text), c.index) << c.text;
  }
  EXPECT_EQ(ProgrammerDraft::frequencyText(6'000'000), "6");
  EXPECT_EQ(ProgrammerDraft::frequencyText(1'500'000), "1.5");
  EXPECT_EQ(ProgrammerDraft::frequencyText(12'345'678), "12.345678");
}

TEST(ProgrammerDraft, SettingsGoThereAndBack) {
  EXPECT_EQ(ProgrammerDraft::make(std::nullopt).settings(), std::nullopt);
  EXPECT_TRUE(ProgrammerDraft::make(std::nullopt).problems().empty());
  ProgrammerDraft onlyReason;
  onlyReason.flashUnavailable = "No flash on this board.";
  // The reason for a missing flash isn't enough by itself to make settings out of a draft.
  EXPECT_EQ(onlyReason.settings(), std::nullopt);

  ProgrammerSettings settings{.tool = "openFPGALoader", .args = {"-b", "ice40_generic"}, .frequencyHz = 6'000'000,
                              .flashOffset = 1'048'576};
  settings.flashData = {{.file = "data/font.bin", .offset = 0x20000, .label = "Font"}};
  const auto draft = ProgrammerDraft::make(settings);
  EXPECT_EQ(draft.arguments, "-b ice40_generic");
  EXPECT_EQ(draft.frequency, "6");
  // Offsets are shown in hexadecimal: 1,048,576 is 0x100000.
  EXPECT_EQ(draft.flashOffset, "0x100000");
  EXPECT_EQ(draft.flashData.at(0).offset, "0x20000");
  EXPECT_EQ(draft.settings(), settings);
  EXPECT_NE(ProgrammerDraft::make(settings), draft);  // fresh row ids

  auto typed = draft;
  // Arguments are split at any run of blanks, so tabs, doubled spaces and a final line break give
  // the same two arguments.
  typed.arguments = " -b\t ice40_generic\n";
  typed.flashData.at(0).label = "  ";
  typed.flashData.push_back({.file = "", .offset = "12"});  // dropped, no problem
  // A label of blanks only is stored as no label, not as an empty one.
  settings.flashData.at(0).label = std::nullopt;
  EXPECT_EQ(typed.settings(), settings);
  EXPECT_TRUE(typed.problems().empty());
}

TEST(ProgrammerDraft, ProblemsInOrder) {
  ProgrammerDraft draft;
  draft.tool = "   ";
  draft.arguments = "-c ft2232";
  draft.cableIndex = " -1 ";
  draft.frequency = "fast";
  draft.flashOffset = "0xZZ";
  // Both rows name a file, so their offsets must be valid. An empty offset is a problem here,
  // unlike a row without a file, which is left out silently.
  draft.flashData = {{.file = "a.bin", .offset = ""}, {.file = "b.bin", .offset = " 1e3"}};
  // The problems follow the fields in a fixed order, with the flash rows last. Texts are quoted
  // without the blanks around them: " -1 " is reported as "-1".
  EXPECT_EQ(draft.problems(), (std::vector<P>{{P::NoTool{}},
                                              {P::InvalidCableIndex{"-1"}},
                                              {P::InvalidFrequency{"fast"}},
                                              {P::InvalidFlashOffset{"0xZZ"}},
                                              {P::InvalidFlashDataOffset{""}},
                                              {P::InvalidFlashDataOffset{"1e3"}}}));
  // Settings are still produced while problems exist, and rows with a bad offset are missing from
  // them. Check problems before storing the result.
  EXPECT_TRUE(draft.settings()->flashData.empty());
  EXPECT_EQ(P{P::InvalidFrequency{"fast"}}.message(),
            "The JTAG clock \u201cfast\u201d must be a positive number in MHz.");
}

}  // namespace
}  // namespace quarnel
