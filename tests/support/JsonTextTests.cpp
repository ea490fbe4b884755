/*
 * Pins the exact text the JSON writers give in the pretty and compact layouts, and the error they
 * return for a number that JSON can't hold. writeJsonText and prettyJSONText give either a text or
 * an error with the path of the offending value, while prettyJSONString gives a plain string even
 * then. Layout, key order and number format are compared character by character, so a change in
 * one of them fails here.
 */
#include "support/JsonText.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

TEST(PrettyJSON, GoldenText) {
  const Json value = Json::parse(R"({
    "url": "http://h/a/b", "b": [], "a": {"z": 1, "y": [[]], "x": 100.0, "w": 0.1},
    "text": "q\"\\\n\t\u0001é", "list": [true, null, -3], "empty": {}
  })");
  // Keys come out sorted although the input isn't, and 100.0 loses its fraction. An empty array
  // stays [] while an empty object spreads over a blank line, and the text ends in a newline.
  const std::string expected =
      "{\n"
      "  \"a\" : {\n"
      "    \"w\" : 0.1,\n"
      "    \"x\" : 100,\n"
      "    \"y\" : [\n"
      "      []\n"
      "    ],\n"
      "    \"z\" : 1\n"
      "  },\n"
      "  \"b\" : [],\n"
      "  \"empty\" : {\n"
      "\n"
      "  },\n"
      "  \"list\" : [\n"
      "    true,\n"
      "    null,\n"
      "    -3\n"
      "  ],\n"
      "  \"text\" : \"q\\\"\\\\\\n\\t\\u0001é\",\n"
      "  \"url\" : \"http://h/a/b\"\n"
      "}\n";
  EXPECT_EQ(prettyJSONString(value), expected);
}

TEST(PrettyJSON, NonFiniteNumbersAreRefused) {
  Json value = {{"ok", 1}, {"freq", std::numeric_limits<double>::infinity()}};
  // A plain string has no room for an error: the infinity leaves only the final newline, without
  // even the valid "ok" member.
  EXPECT_EQ(prettyJSONString(value), "\n");
  auto text = prettyJSONText(value);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().path, "freq");
  EXPECT_FALSE(writeJsonText(Json(std::nan("")), JsonLayout::compact));

  const double infinity = std::numeric_limits<double>::infinity();
  Json nested;
  nested["a"]["list"] = Json::array({1, infinity});
  nested["a"]["b"] = 2;
  // Keys are joined by dots and array positions stand in brackets, counted from 0. A path that
  // begins in an array has no leading dot, as in [1].k below.
  EXPECT_EQ(prettyJSONText(nested).error().path, "a.list[1]");
  Json inArray = Json::array({Json::object({{"ok", 1}}), Json::object({{"k", infinity}})});
  EXPECT_EQ(writeJsonText(inArray, JsonLayout::compact).error().path, "[1].k");
}

TEST(PrettyJSON, EncoderLayoutKeepsEmptyArraysSpread) {
  // Unlike prettyJSONString, this layout spreads an empty array too and adds no final newline.
  EXPECT_EQ(writeJsonText(Json{{"a", Json::array()}}, JsonLayout::pretty).value(), "{\n  \"a\" : [\n\n  ]\n}");
}

TEST(CompactJSON, NoWhiteSpaceAndPlainSlashes) {
  const Json value = {{"url", "http://127.0.0.1:1/mcp"}, {"pid", 12}, {"token", "ab"}};
  EXPECT_EQ(writeJsonText(value, JsonLayout::compact).value(),
            R"({"pid":12,"token":"ab","url":"http://127.0.0.1:1/mcp"})");
}

TEST(PrettyJSON, InvalidUtf8BecomesReplacementCharacter) {
  // E9 would begin a longer UTF-8 sequence, but z can't continue it. Only that byte becomes U+FFFD
  // (EF BF BD), and the z survives.
  EXPECT_EQ(writeJsonText(Json(std::string("a\xE9z")), JsonLayout::compact).value(), "\"a\xEF\xBF\xBDz\"");
}

TEST(PrettyJSON, ShortestRoundTripDoubles) {
  EXPECT_EQ(writeJsonText(Json(12.5), JsonLayout::compact).value(), "12.5");
  EXPECT_EQ(writeJsonText(Json(-0.3), JsonLayout::compact).value(), "-0.3");
  EXPECT_EQ(writeJsonText(Json(1e300), JsonLayout::compact).value(), "1e+300");
}

}  // namespace
}  // namespace quarnel
