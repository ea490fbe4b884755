#include "tools/ANSIParser.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarnel {
namespace {

ConsoleColor indexed(int i) { return {ConsoleColor::Indexed{std::uint8_t(i)}}; }
ConsoleColor rgb(int r, int g, int b) {
  return {ConsoleColor::Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}};
}

ConsoleStyle styleAfter(std::string_view sequences) {
  ANSIParser parser;
  parser.ingest(sequences);
  return parser.style();
}

TEST(ANSIParser, ColouredRunsThenPlain) {
  ANSIParser parser;
  auto runs = parser.ingest("\x1b[31mred\x1b[0mok");
  ConsoleStyle red;
  red.foreground = indexed(1);
  EXPECT_EQ(runs, (std::vector<ConsoleRun>{{"red", red}, {"ok", ConsoleStyle::plain()}}));
}

struct SgrCase {
  const char* name;
  const char* sequences;
  ConsoleStyle style;
};

ConsoleStyle with(auto change) {
  ConsoleStyle style;
  change(style);
  return style;
}

class SgrCases : public ::testing::TestWithParam<SgrCase> {};

TEST_P(SgrCases, Style) { EXPECT_EQ(styleAfter(GetParam().sequences), GetParam().style); }

INSTANTIATE_TEST_SUITE_P(
    All, SgrCases,
    ::testing::Values(
        SgrCase{"BoldAnd256", "\x1b[1;38;5;196m", with([](auto& s) { s.isBold = true, s.foreground = indexed(196); })},
        SgrCase{"TrueColour", "\x1b[38;2;10;20;30m", with([](auto& s) { s.foreground = rgb(10, 20, 30); })},
        SgrCase{"ColonWithEmptySpace", "\x1b[38:2::10:20:30m", with([](auto& s) { s.foreground = rgb(10, 20, 30); })},
        SgrCase{"ColonWithSpace", "\x1b[48:2:0:10:20:30m", with([](auto& s) { s.background = rgb(10, 20, 30); })},
        SgrCase{"FailedColourStopsTheWalk", "\x1b[38;5;300;1m", ConsoleStyle{}},
        SgrCase{"FailedColonColourGoesOn", "\x1b[38:5:300;1m", with([](auto& s) { s.isBold = true; })},
        SgrCase{"EmptyResets", "\x1b[1;31m\x1b[m", ConsoleStyle{}},
        SgrCase{"EmptyPieceResets", "\x1b[1;31m\x1b[;m", ConsoleStyle{}},
        SgrCase{"NormalIntensity", "\x1b[1;2;3m\x1b[22m", with([](auto& s) { s.isItalic = true; })},
        SgrCase{"DoubleUnderline", "\x1b[21m", with([](auto& s) { s.isUnderlined = true; })},
        SgrCase{"CurlyUnderlineOnAndOff", "\x1b[4:3m\x1b[7m\x1b[4:0m", with([](auto& s) { s.isInverse = true; })},
        SgrCase{"BrightColours", "\x1b[91;103m", with([](auto& s) { s.foreground = indexed(9), s.background = indexed(11); })},
        SgrCase{"DefaultColours", "\x1b[32;42m\x1b[39;49m", ConsoleStyle{}},
        SgrCase{"UnknownAndJunkIgnored", "\x1b[5;<;+1m", with([](auto& s) { s.isBold = true; })}),
    [](const auto& info) { return info.param.name; });

TEST(ANSIParser, NonStyleSequencesAndControlsVanish) {
  ANSIParser parser;
  auto runs = parser.ingest("a\x1b[2Kb\x1b[?25lc\x1b]0;title\x07" "d\x1b]8;;x\x1b\\e\x08\x07\tf\x1b(Bg\x7fh\x1b" "7i");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "abcde\tfghi");
}

TEST(ANSIParser, UnfinishedSequenceWaitsForTheNextChunk) {
  ANSIParser parser;
  EXPECT_EQ(parser.ingest("x\x1b[3")[0].text, "x");
  EXPECT_EQ(parser.pending(), U"\x1b[3");
  auto runs = parser.ingest("1mX");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "X");
  EXPECT_EQ(runs[0].style.foreground, indexed(1));
}

TEST(ANSIParser, OverlongSequenceIsAbandonedAt256) {
  ANSIParser parser;
  const std::string parameters(300, '1');
  auto runs = parser.ingest("\x1b[" + parameters + "mZ");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, std::string(300 - 254, '1') + "mZ");
  EXPECT_EQ(parser.style(), ConsoleStyle::plain());

  ANSIParser osc;  // across chunks the pending part stays bounded too
  osc.ingest("\x1b]" + std::string(200, 'a'));
  EXPECT_EQ(osc.ingest(std::string(100, 'b'))[0].text, std::string(46, 'b'));
}

TEST(ANSIParser, CarriageReturns) {
  ANSIParser parser;
  EXPECT_EQ(parser.ingest("a\rb\r\nc\r")[0].text, "a\nb\nc");
  EXPECT_EQ(parser.pending(), U"\r");
  EXPECT_EQ(parser.ingest("\nd")[0].text, "\nd");
  EXPECT_TRUE(parser.pending().empty());
}

TEST(ANSIParser, RunsMergeWithinOneCallOnly) {
  ANSIParser parser;
  auto runs = parser.ingest("a\x1b[1m\x1b[22mb");
  EXPECT_EQ(runs, (std::vector<ConsoleRun>{{"ab", ConsoleStyle::plain()}}));
  EXPECT_EQ(parser.ingest("c").size(), 1u);
}

TEST(ConsoleStyle, HashFollowsEquality) {
  std::unordered_set<ConsoleRun> runs{{"a", styleAfter("\x1b[31m")}, {"a", styleAfter("\x1b[31m")},
                                      {"a", styleAfter("\x1b[38;2;0;0;1m")}};
  EXPECT_EQ(runs.size(), 2u);
}

}  // namespace
}  // namespace quarnel
