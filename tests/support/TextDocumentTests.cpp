#include "support/TextDocument.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(TextDocument, LinesKeepTheirEndingsAndConvert) {
  TextDocument doc = TextDocument::fromUtf8("a\r\n\xC3\xA9\xF0\x9F\x98\x80\rz\xFF");
  EXPECT_EQ(doc.lineCount(), 3);
  EXPECT_EQ(doc.line(0), u"a");
  EXPECT_EQ(doc.line(1), u"\u00e9\U0001F600");
  EXPECT_EQ(doc.line(2), u"z\uFFFD");
  EXPECT_EQ(doc.utf8(), "a\r\n\xC3\xA9\xF0\x9F\x98\x80\rz\xEF\xBF\xBD");
  doc.replace(1, 2, u"\n\n");
  EXPECT_EQ(doc.lineCount(), 4);
  EXPECT_EQ(doc.line(1), u"");
}

}  // namespace
}  // namespace quarnel
