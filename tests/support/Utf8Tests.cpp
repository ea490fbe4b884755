#include "support/Utf8.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(Utf8, RepairsEachInvalidSequenceOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain \xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xE2\x82", fffd},                      // cut short: one replacement
      {"\xF0\x80", fffd + fffd},               // overlong lead: each byte
      {"\xED\xA0\x80", fffd + fffd + fffd},    // a surrogate
      {"\xC0\xAF", fffd + fffd},
  };
  for (const auto& [bytes, repaired] : cases) EXPECT_EQ(Utf8::repaired(bytes), repaired) << bytes;
}

TEST(Utf8, DecodeAndEncodeRoundTrip) {
  const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8::decode(text), U"x\u00e9\u20ac\U0001F600");
  EXPECT_EQ(Utf8::encode(Utf8::decode(text)), text);
  EXPECT_EQ(Utf8::encode(std::u32string(1, char32_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf8, ShortenedCutsBetweenCharacters) {
  EXPECT_EQ(Utf8::shortened("abc", 3), "abc");
  EXPECT_EQ(Utf8::shortened("abcd", 3), "abc\u2026");
  EXPECT_EQ(Utf8::shortened("a\u00e9b", 2), "a\u2026") << "the two bytes of \u00e9 stay together";
  EXPECT_EQ(Utf8::shortened("\xff\xfe\xfd", 1), "\xff\u2026");
}

}  // namespace
}  // namespace quarnel
