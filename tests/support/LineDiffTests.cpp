/*
 * Checks line diffs by applying them: the edits found between an old and a new text, put into the
 * old one, must give the new one. An edit holds a place and length in the old text and its
 * replacement, so the same list also serves to map offsets and to name the changed ranges of the
 * new text.
 */
#include "support/LineDiff.hpp"
#include "support/LineIndex.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

std::u16string applied(std::u16string text, const std::vector<LineDiff::Edit>& edits) {
  // Goes from the last edit to the first, because locations count in the old text: a replacement
  // made further up would shift those after it. This needs edits sorted by location.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it)
    text.replace(std::size_t(it->location), std::size_t(it->length), it->replacement);
  return text;
}

TEST(LineDiffTest, HunksOfWholeLinesTurnTheOldTextIntoTheNew) {
  struct Case {
    std::u16string before, after;
    std::size_t hunks;
  };
  // A terminator belongs to its line, so a\r\n against a\n is a hunk though the letters agree. The
  // third case has three: x put in front, c removed, y appended.
  for (const Case& c : {Case{u"a\nb\nc\n", u"a\nb\nc\n", 0}, Case{u"a\nb\nc\n", u"a\nB\nc\n", 1},
                        Case{u"a\r\nb\r\nc\r\nd\r\n", u"x\r\na\r\nb\r\nd\r\ny\r\n", 3}, Case{u"", u"a\rb", 1},
                        Case{u"a\nb", u"a\nb\n", 1}, Case{u"a\r\nb", u"a\nb", 1}}) {
    const auto edits = LineDiff::edits(c.before, c.after);
    EXPECT_EQ(edits.size(), c.hunks);
    EXPECT_EQ(applied(c.before, edits), c.after);
    for (const auto& e : edits) {  // whole lines: every hunk starts a line of the old text
      const auto lines = LineIndex::build(c.before);
      EXPECT_EQ(lines.lineStarts[std::size_t(lines.line(e.location))], e.location);
    }
  }
}

TEST(LineDiffTest, PastTheLimitTheChangedMiddleIsOneHunk) {
  std::u16string before, after;
  for (int i = 0; i < 40; ++i) {
    before += u"line" + std::u16string(1, char16_t(u'A' + i % 26)) + u"\n";
    after += u"other" + std::u16string(1, char16_t(u'A' + i % 26)) + (i % 2 ? u"\n" : u"\r\n");
  }
  // All 40 middle lines differ, far past the limit of 10. The equal first and last lines still
  // stay out of the hunk, which therefore starts at 4, just after "top\n".
  const auto edits = LineDiff::edits(u"top\n" + before + u"end\n", u"top\n" + after + u"end\n", 10);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].location, 4);
  EXPECT_EQ(edits[0].replacement, after);
}

TEST(LineDiffTest, OffsetsMoveWithTheEditsBeforeThemAndClampIntoReplacements) {
  const std::vector<LineDiff::Edit> edits{{2, 0, u"xy\n"}, {5, 3, u"z"}};
  struct Case {
    std::int64_t from, to;
  };
  // The insertion adds 3, so 5 becomes 8. Offset 7 lies 2 into a range whose replacement has
  // length 1, so it clamps to 8 + 1 = 9. Past both edits the shift is 3 - 2, and 10 becomes 11.
  for (const Case& c : {Case{0, 0}, Case{2, 5}, Case{4, 7}, Case{5, 8}, Case{7, 9}, Case{8, 9}, Case{10, 11}})
    EXPECT_EQ(LineDiff::mapOffset(c.from, edits), c.to) << c.from;
  EXPECT_EQ(LineDiff::changedRanges(edits), (std::vector<LineDiff::Range>{{2, 3}, {8, 1}}));
}

}  // namespace
}  // namespace quarnel
