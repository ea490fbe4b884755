/*
 * Checks that reading a file gives its decoded text, encoding and modification time, or a typed
 * failure when it is binary, too large or missing.
 */
#include "project/TextFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(TextFile, ReadsTextAndRefusesBinaryAndLargeFiles) {
  test::TempFolder folder;
  auto utf8 = TextFile::read(folder.write("a.v", "module \xC3\xA9;"));
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->text, u"module \u00e9;");
  EXPECT_EQ(utf8->encoding, TextFile::Encoding::utf8);
  EXPECT_LT(std::chrono::abs(utf8->modificationDate - std::chrono::system_clock::now()), std::chrono::minutes(1));
  // A lone E9 byte isn't valid UTF-8, so the file is read as Latin-1, where that byte is the same
  // accented letter.
  auto latin = TextFile::read(folder.write("b.v", "caf\xE9"));
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->text, u"caf\u00e9");
  EXPECT_EQ(latin->encoding, TextFile::Encoding::latin1);

  std::string binary(100, 'a');
  binary[50] = '\0';
  auto bin = TextFile::read(folder.write("c.bin", binary));
  ASSERT_FALSE(bin);
  EXPECT_TRUE(std::holds_alternative<TextFile::Failure::Binary>(bin.error().value));
  // A zero byte at 8500 doesn't make the file binary, unlike the one at 50 above, so the check
  // covers only the beginning.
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
