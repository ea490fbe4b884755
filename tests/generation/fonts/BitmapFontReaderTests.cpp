/*
 * Feeds small BDF and Unifont hex texts to BitmapFontReader and checks the glyph rows, cell size
 * and skip count it returns, or the exact problem. read() picks the parser from the file name,
 * while parseBDF and parseHex are also called directly. Expected problems include line numbers, so
 * the layout of the texts matters.
 */
#include "generation/fonts/BitmapFontReader.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using R = BitmapFontReader;
using RProblem = R::Problem;

std::string bdf(std::string box, std::string glyphs) {
  return "STARTFONT 2.1\nFONT test\n" + box + "\nCHARS 1\n" + glyphs + "ENDFONT\n";
}

TEST(BitmapFontReader, PlacesBDFGlyphsInTheCell) {
  const auto font = R::read(bdf("FONTBOUNDINGBOX 8 16 0 -2",
                                "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nBBX 5 7 1 0\nBITMAP\nF8\n88\nENDCHAR\n"
                                "STARTCHAR wide\nENCODING 66\nBBX 10 1 -1 0\nBITMAP\nFFC0\nENDCHAR\n"
                                "STARTCHAR box\nENCODING 67\nBITMAP\n80\nENDCHAR\n"
                                "STARTCHAR none\nENCODING -1\nBITMAP\nFF\nENDCHAR\n"),
                            "f.BDF");
  ASSERT_TRUE(font) << font.error().message();
  EXPECT_EQ(font->cellWidth, 8);
  EXPECT_EQ(font->cellHeight, 16);
  EXPECT_EQ(font->glyphs.size(), 3u);
  // The box spans 16 rows from y = -2, so its top is y = 14. A glyph 7 high on the baseline starts
  // at row 14 - 7 = 7, and its x offset of 1 shifts F8 right to 7C.
  EXPECT_EQ(font->glyphs.at(65)[7], 0x7Cu);
  EXPECT_EQ(font->glyphs.at(65)[8], 0x44u);
  EXPECT_EQ(font->glyphs.at(66)[13], 0xFFu);  // the pixels left of column 0 and right of 7 are dropped
  EXPECT_EQ(font->glyphs.at(67)[0], 0x80u);   // no BBX: the font box
  // The glyph with encoding -1 is left out without being counted.
  EXPECT_EQ(font->skipped, 0);
}

// Oversized cells get their own problem; zero, missing or extreme numbers are bad lines. The
// bitmap row with 17 digits would need 68 bits, more than a row's 64.
TEST(BitmapFontReader, RefusesBrokenBDF) {
  const std::vector<std::pair<std::string, RProblem>> cases{
      {bdf("FONTBOUNDINGBOX 33 8 0 0", ""), {RProblem::CellTooLarge{33, 8}}},
      {bdf("FONTBOUNDINGBOX 8 65 0 0", ""), {RProblem::CellTooLarge{8, 65}}},
      {bdf("FONTBOUNDINGBOX 8 0 0 0", ""), {RProblem::BadLine{3, "FONTBOUNDINGBOX 8 0 0 0"}}},
      {bdf("FONTBOUNDINGBOX 8 16 0", ""), {RProblem::BadLine{3, "FONTBOUNDINGBOX 8 16 0"}}},
      {"STARTCHAR A\nFONTBOUNDINGBOX 8 8 0 0\n", {RProblem::BadLine{1, "STARTCHAR before FONTBOUNDINGBOX"}}},
      {bdf("FONTBOUNDINGBOX 8 8 0 0", "STARTCHAR A\nENCODING 65\nBITMAP\n11112222333344445\nENDCHAR\n"),
       {RProblem::BadLine{8, "11112222333344445"}}},
      {bdf("FONTBOUNDINGBOX 8 8 0 0", "STARTCHAR A\nENCODING 65\nBITMAP\nFF\nSTARTCHAR B\n"),
       {RProblem::BadLine{9, "STARTCHAR B"}}},
      {bdf("FONTBOUNDINGBOX 8 8 0 -9223372036854775808", ""),
       {RProblem::BadLine{3, "FONTBOUNDINGBOX 8 8 0 -9223372036854775808"}}},
      // Wider than a row's 64 bits: refused, not walked pixel by pixel.
      {bdf("FONTBOUNDINGBOX 8 8 0 0", "STARTCHAR A\nENCODING 65\nBBX 9223372036854775807 1 0 0\nBITMAP\nFF\nENDCHAR\n"),
       {RProblem::BadLine{7, "BBX 9223372036854775807 1 0 0"}}},
      {bdf("FONTBOUNDINGBOX 8 8 0 0", "STARTCHAR A\nENCODING 65\nBBX 1 1 0 99999\nBITMAP\nFF\nENDCHAR\n"),
       {RProblem::BadLine{7, "BBX 1 1 0 99999"}}},
      {bdf("FONTBOUNDINGBOX 8 8 0 0", ""), {RProblem::NoGlyphs{}}},
      {bdf("FONTBOUNDINGBOX 8 8 0 0", "STARTCHAR A\nENCODING -1\nBITMAP\nFF\nENDCHAR\n"), {RProblem::NoGlyphs{}}},
  };
  for (const auto& [text, problem] : cases) EXPECT_EQ(R::parseBDF(text).error(), problem) << text;
  // The extension decides before any content is looked at.
  EXPECT_EQ(R::read("", "font.txt").error(), (RProblem{RProblem::UnknownFormat{}}));
  // Words that aren't numbers are dropped, and a leading plus is accepted.
  EXPECT_EQ(R::integers("8 16  0 -2 x\t3 +4"), (std::vector<std::int64_t>{8, 16, 0, -2, 4}));
}

// Sixteen rows are fixed, so the digit count gives the width: 32 digits make 2 per row, 8 pixels.
// The 64-digit glyph is 16 wide, doesn't fit the first glyph's cell and is counted as skipped.
TEST(BitmapFontReader, ReadsUnifontHex) {
  const std::string a = "0041:0000000018242442427E424242420000";
  const std::string wide = "0042:" + std::string(64, 'F');
  const auto font = R::read("# comment\n\n" + a + "\n" + wide + "\n", "u.hex");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->cellWidth, 8);
  EXPECT_EQ(font->cellHeight, 16);
  EXPECT_EQ(font->glyphs.at(0x41)[4], 0x18u);
  EXPECT_EQ(font->skipped, 1);
  // 48 / 16 = 3 digits per row, 12 pixels; below, 144 digits give 36 pixels, too wide.
  const auto twelve = R::parseHex("20:" + std::string(48, '1'));
  ASSERT_TRUE(twelve);
  EXPECT_EQ(twelve->cellWidth, 12);
  EXPECT_EQ(twelve->glyphs.at(0x20)[0], 0x111u);
  EXPECT_EQ(R::parseHex("20:" + std::string(144, '0')).error(), (RProblem{RProblem::CellTooLarge{36, 16}}));
  const std::string bad = "0041:00G0" + std::string(50, '0');
  // The blank line counts towards the line number, and the quoted text is cut to 40 characters.
  EXPECT_EQ(R::parseHex("\n" + bad).error(), (RProblem{RProblem::BadLine{2, bad.substr(0, 40)}}));
  EXPECT_EQ(R::parseHex("# only\n").error(), (RProblem{RProblem::NoGlyphs{}}));
}

}  // namespace
}  // namespace quarnel
