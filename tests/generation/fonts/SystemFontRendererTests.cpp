// Installed fonts drawn into BDF text: the file's shape, the cell, what the
// font reader makes of it, and family names that can't leave a line or a
// folder.
#include "generation/fonts/SystemFontRenderer.hpp"

#include "generation/fonts/BitmapFontReader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// fonts-dejavu-core is among the packages the project installs.
constexpr std::string_view dejaVu = "DejaVu Sans Mono";

TEST(SystemFontRenderer, FindsTheInstalledFamiliesAndFallsBackToMonospace) {
  const auto families = SystemFontRenderer::families();
  EXPECT_NE(std::ranges::find(families, std::string(dejaVu)), families.end());
  const auto file = SystemFontRenderer::fontFile(dejaVu);
  ASSERT_TRUE(file);
  EXPECT_THAT(*file, HasSubstr("DejaVuSansMono"));
  // A family nobody installed is drawn in the monospaced font.
  EXPECT_TRUE(SystemFontRenderer::fontFile("No Such Family 12345"));
}

TEST(SystemFontRenderer, DrawsEachCharacterIntoOneCellThatTheReaderReads) {
  const auto cell = SystemFontRenderer::measureCell(dejaVu, 16);
  ASSERT_TRUE(cell);
  EXPECT_GT(cell->width, 4);
  EXPECT_LE(cell->width, 32);
  EXPECT_GT(cell->descent, 0);
  const auto text = SystemFontRenderer::renderBDF(dejaVu, 16, {U'A', U'g', 0xD800, 0x110000, 0x1F600});
  EXPECT_THAT(text, StartsWith("STARTFONT 2.1\nCOMMENT Rendered by Quarnel from the font DejaVu Sans Mono at 16 px"));
  EXPECT_THAT(text, HasSubstr("FONT -quarnel-DejaVuSansMono-medium-r-normal--16-160-75-75-c-"));
  EXPECT_THAT(text, HasSubstr("STARTCHAR U+0041\nENCODING 65\nSWIDTH 500 0\n"));
  // Surrogates, values past Unicode and characters the font lacks get no record.
  EXPECT_THAT(text, HasSubstr("CHARS 2\n"));
  EXPECT_TRUE(text.ends_with("ENDCHAR\nENDFONT\n"));
  EXPECT_TRUE(SystemFontRenderer::isRendered(text));
  EXPECT_FALSE(SystemFontRenderer::isRendered("STARTFONT 2.1\nCOMMENT Drawn by hand\nFONT x\n"));

  const auto font = BitmapFontReader::read(text, "x.bdf");
  ASSERT_TRUE(font) << font.error().message();
  EXPECT_EQ(font->cellWidth, cell->width);
  EXPECT_EQ(font->cellHeight, cell->height);
  ASSERT_TRUE(font->glyphs.contains(U'A'));
  const auto& a = font->glyphs.at(U'A');
  EXPECT_TRUE(std::ranges::any_of(a, [](std::uint64_t row) { return row != 0; }));
  // The descender of g reaches below the baseline, into the cell's last rows.
  const auto& g = font->glyphs.at(U'g');
  const auto below = g.end() - cell->descent;
  EXPECT_TRUE(std::any_of(below, g.end(), [](std::uint64_t row) { return row != 0; }));
}

TEST(SystemFontRenderer, KeepsAGivenCellAndPlacesItsDescent) {
  const auto fitted = SystemFontRenderer::fitCell(dejaVu, 12, 8, 16);
  EXPECT_EQ(fitted.width, 8);
  EXPECT_EQ(fitted.height, 16);
  EXPECT_GE(fitted.descent, 1);
  EXPECT_LE(fitted.descent, 15);
  EXPECT_EQ(SystemFontRenderer::fitCell(dejaVu, 12, 8, 1).descent, 0);
  const auto text = SystemFontRenderer::renderBDF(dejaVu, 12, {U'W'}, fitted);
  EXPECT_THAT(text, HasSubstr("BBX 8 16 0 -" + std::to_string(fitted.descent) + "\n"));
  const auto font = BitmapFontReader::read(text, "x.bdf");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->cellWidth, 8);
  EXPECT_EQ(font->cellHeight, 16);

  const auto empty = SystemFontRenderer::renderBDF(dejaVu, 12, {}, fitted);
  EXPECT_THAT(empty, HasSubstr("CHARS 0\nENDFONT\n"));
}

TEST(SystemFontRenderer, AFamilyNameStaysOnItsLineAndInItsFolder) {
  EXPECT_EQ(SystemFontRenderer::fileStem("Courier New"), "CourierNew");
  EXPECT_EQ(SystemFontRenderer::fileStem("../../etc/x"), "______etc_x");
  EXPECT_EQ(SystemFontRenderer::fileStem(""), "font");
  const auto text = SystemFontRenderer::renderBDF("Evil\nENDFONT", 12, {U'A'});
  EXPECT_THAT(text, HasSubstr("COMMENT Rendered by Quarnel from the font Evil ENDFONT at 12 px"));
  EXPECT_EQ(text.find("\nENDFONT\n"), text.size() - 9);
}

}  // namespace
}  // namespace quarnel
