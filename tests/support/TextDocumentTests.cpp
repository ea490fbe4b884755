/*
 * Checks a document held as UTF-16 lines and its conversion from and to UTF-8, where line endings
 * stay as they were and faulty bytes become U+FFFD.
 */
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
  // The faulty last byte doesn't come back: it was replaced on reading and is written as the three
  // bytes of U+FFFD.
  EXPECT_EQ(doc.utf8(), "a\r\n\xC3\xA9\xF0\x9F\x98\x80\rz\xEF\xBF\xBD");
  doc.replace(1, 2, u"\n\n");
  EXPECT_EQ(doc.lineCount(), 4);
  EXPECT_EQ(doc.line(1), u"");
}

TEST(TextDocument, Utf8ConvertsWithEveryFaultReplaced) {
  // Each byte of a faulty sequence gets its own U+FFFD, so a four-byte character cut to three
  // gives three.
  const std::pair<std::string_view, std::u16string_view> cases[] = {
      {"", u""},
      {"plain ASCII", u"plain ASCII"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
      {"a\xFF" "b", u"a\uFFFDb"},               // a byte that starts nothing
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // an overlong "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written as UTF-8
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},  // cut short at the end
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  // Starts longer than any case, so text left over from an earlier use would show.
  std::u16string reused = u"longer text that was here before";
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(utf16FromUtf8(utf8), utf16) << utf8;
    assignUtf16FromUtf8(reused, utf8);
    EXPECT_EQ(reused, utf16) << utf8;
  }
}

}  // namespace
}  // namespace quarnel
