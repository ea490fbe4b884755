// The font ROM sentences and the glyph sheet the sheet previews.
#include "generation/fonts/FontText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(FontText, MissingCharactersShowTenAndCountTheRest) {
  std::vector<std::uint32_t> ten(10, U'é');
  EXPECT_EQ(FontText::missingText({U'é', U'ß'}), "Not in the font, left empty: é ß.");
  EXPECT_EQ(FontText::missingText(ten), "Not in the font, left empty: é é é é é é é é é é.");
  // The surrogate has no text to show, yet it takes one of the ten places: the first ten entries
  // are 0xD800 and nine é, and the last é is the one counted as more.
  ten.insert(ten.begin(), 0xD800);
  EXPECT_EQ(FontText::missingText(ten), "Not in the font, left empty: é é é é é é é é é (and 1 more).");
}

TEST(FontText, ProblemsAndLicences) {
  using P = FontConverter::Problem;
  EXPECT_EQ(FontText::failureText("f", "a.bdf", P{P::Unreadable{"a.bdf"}}),
            "Font “f”: a.bdf can't be read. Check that the file is still there, or choose another font in Project "
            "Settings ▸ Blocks ▸ Fonts.");
  EXPECT_EQ(FontText::failureText("f", "a.bdf", P{P::Font{{BitmapFontReader::Problem::CellTooLarge{40, 16}}}}),
            "Font “f”: a.bdf has 40 × 16 cells, more than a font ROM takes (32 × 64).");
  EXPECT_NE(FontText::licenceNote(*BundledFont::withID("lat15-vga8")).find("Public Domain: free to use in any design."),
            std::string::npos);
  EXPECT_NE(FontText::licenceNote(*BundledFont::withID("unifont")).find("GPL-2+: a design that holds these glyphs"),
            std::string::npos);
}

TEST(FontText, TheGlyphSheetIsAGridOfAtMostSixteenColumns) {
  // The rows of the 20 glyphs lie one glyph after the other, 16 for each. The sheet has 16 columns
  // and two rows, each cell one pixel larger for its grid line, plus a closing line: 16 × 9 + 1 =
  // 145 wide and 2 × 17 + 1 = 35 high.
  FontConverter::Contents contents{8, 16, 32, 20, std::vector<std::uint64_t>(20 * 16, 0), {}};
  contents.rows[0] = 0x80;  // the first glyph's top-left pixel
  const auto sheet = FontText::glyphSheet(contents);
  EXPECT_EQ(sheet.width, 145);
  EXPECT_EQ(sheet.height, 35);
  const auto grey = [&](std::int64_t x, std::int64_t y) { return sheet.pixels[std::size_t((y * sheet.width + x) * 4)]; };
  EXPECT_EQ(grey(0, 0), 110);
  EXPECT_EQ(grey(1, 1), 245);
  EXPECT_EQ(grey(2, 1), 28);
  EXPECT_EQ(grey(144, 34), 110);
  // Past the twentieth glyph the second row shows only the grid.
  EXPECT_EQ(grey(5 * 9 + 1, 18), 110);
  // With no glyphs one empty column still sets the width, 8 + 1 + 1 = 10, and the top grid line
  // alone sets the height.
  const auto none = FontText::glyphSheet({8, 8, 0, 0, {}, {}});
  EXPECT_EQ(none.width, 10);
  EXPECT_EQ(none.height, 1);
}

}  // namespace
}  // namespace quarnel
