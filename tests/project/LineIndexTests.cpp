/*
 * Checks the path from bytes on disk to lines of text: reading a file and picking its encoding,
 * holding it as UTF-16, and finding line starts by offset. Each test builds its own input, so they
 * share no state and run in any order.
 */
#include "project/LineIndex.hpp"
#include "project/TextDocument.hpp"
#include "project/TextFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(LineIndex, TerminatorsAndLookup) {
  EXPECT_EQ(LineIndex::build(u"").lineStarts, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(LineIndex::build(u"a\r\nb\rc\nd\n").lineStarts, (std::vector<std::int64_t>{0, 3, 5, 7, 9}));
  const LineIndex index = LineIndex::build(u"ab\ncd");
  EXPECT_EQ(index.length, 5);
  EXPECT_EQ(index.line(-4), 0);
  // Offset 2 is the "\n" itself, which belongs to the line it ends.
  EXPECT_EQ(index.line(2), 0);
  EXPECT_EQ(index.line(3), 1);
  EXPECT_EQ(index.line(99), 1);
  EXPECT_EQ((LineIndex{{}, 0}).line(0), -1);
}

TEST(TextDocument, LinesKeepTheirEndingsAndConvert) {
  TextDocument doc = TextDocument::fromUtf8("a\r\n\xC3\xA9\xF0\x9F\x98\x80\rz\xFF");
  EXPECT_EQ(doc.lineCount(), 3);
  EXPECT_EQ(doc.line(0), u"a");
  EXPECT_EQ(doc.line(1), u"\u00e9\U0001F600");
  EXPECT_EQ(doc.line(2), u"z\uFFFD");
  EXPECT_EQ(doc.utf8(), "a\r\n\xC3\xA9\xF0\x9F\x98\x80\rz\xEF\xBF\xBD");
  // Offset 1, length 2 covers the "\r\n"; two "\n" in its place add an empty line, making four.
  doc.replace(1, 2, u"\n\n");
  EXPECT_EQ(doc.lineCount(), 4);
  EXPECT_EQ(doc.line(1), u"");
}

TEST(TextFile, ReadsTextAndRefusesBinaryAndLargeFiles) {
  test::TempFolder folder;
  auto utf8 = TextFile::read(folder.write("a.v", "module \xC3\xA9;"));
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->text, u"module \u00e9;");
  EXPECT_EQ(utf8->encoding, TextFile::Encoding::utf8);
  // A lone E9 is no complete UTF-8 sequence, so the bytes are read as Latin-1.
  auto latin = TextFile::read(folder.write("b.v", "caf\xE9"));
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->text, u"caf\u00e9");
  EXPECT_EQ(latin->encoding, TextFile::Encoding::latin1);

  std::string binary(100, 'a');
  binary[50] = '\0';
  auto bin = TextFile::read(folder.write("c.bin", binary));
  ASSERT_FALSE(bin);
  EXPECT_TRUE(std::holds_alternative<TextFile::Failure::Binary>(bin.error().value));
  // A zero this far in doesn't make the file binary, unlike the one at 50.
  std::string lateZero(9000, 'a');
  lateZero[8500] = '\0';
  EXPECT_TRUE(TextFile::read(folder.write("d.v", lateZero)));

  EXPECT_TRUE(TextFile::read(folder.write("e.v", std::string(TextFile::sizeLimit, 'a'))));
  auto large = TextFile::read(folder.write("f.v", std::string(TextFile::sizeLimit + 1, 'a')));
  ASSERT_FALSE(large);
  EXPECT_EQ(std::get<TextFile::Failure::TooLarge>(large.error().value).bytes, TextFile::sizeLimit + 1);
  auto missing = TextFile::read(folder.path() / "none.v");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().message().empty());
}

}  // namespace
}  // namespace quarnel
