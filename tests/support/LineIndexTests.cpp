/*
 * Checks that lines end at CR LF, a lone CR or a lone LF, and that offsets outside the text clamp
 * to its first or last line.
 */
#include "support/LineIndex.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(LineIndex, TerminatorsAndLookup) {
  EXPECT_EQ(LineIndex::build(u"").lineStarts, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(LineIndex::build(u"a\r\nb\rc\nd\n").lineStarts, (std::vector<std::int64_t>{0, 3, 5, 7, 9}));
  const LineIndex index = LineIndex::build(u"ab\ncd");
  EXPECT_EQ(index.length, 5);
  EXPECT_EQ(index.line(-4), 0);
  EXPECT_EQ(index.line(2), 0);
  EXPECT_EQ(index.line(3), 1);
  EXPECT_EQ(index.line(99), 1);
  // Without line starts there is no line to clamp to.
  EXPECT_EQ((LineIndex{{}, 0}).line(0), -1);
}

}  // namespace
}  // namespace quarnel
