/*
 * Pins down how ToolArguments reads typed values out of a JSON object. A value that is absent or
 * of another type is never converted: most readers give nothing, the clamped integer gives its
 * fallback, and texts gives an empty list. Two tests walk tables of small objects, and the last
 * reads many members of one object.
 */
#include "mcp/ToolArguments.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

ToolArguments parsedArguments(std::string_view text) { return ToolArguments(*JSONValue::parse(text)); }

TEST(ToolArguments, IntegersAreWholeNumbersNeverStrings) {
  struct Case {
    std::string_view json;
    std::optional<std::int64_t> expected;
  };
  // A fraction of zero still makes a whole number, so 30.0 reads as 30. For numbers written with a
  // point or exponent the range ends between 8999999999999998 and 9.0e15, although both lie below
  // 2^53, where a double is still exact.
  const Case cases[] = {
      {R"({"n": 30})", 30},
      {R"({"n": -4})", -4},
      {R"({"n": 30.0})", 30},
      {R"({"n": 30.5})", std::nullopt},
      {R"({"n": "30"})", std::nullopt},
      {R"({"n": true})", std::nullopt},
      {R"({"n": null})", std::nullopt},
      {R"({"n": 8999999999999998.0})", 8999999999999998},
      {R"({"n": 9.0e15})", std::nullopt},
      {R"({"n": -1e300})", std::nullopt},
      {R"({"m": 30})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedArguments(c.json).integer("n"), c.expected) << c.json;
}

TEST(ToolArguments, ClampedIntegersFallBackOnlyWhenUnusable) {
  struct Case {
    std::string_view json;
    std::int64_t expected;
  };
  // Out of range is not the same as unusable: 0 and -5 rise to 1 and 100000 drops to 600, but
  // 18446744073709551615 exceeds a signed 64-bit integer and gives the fallback 60, not the upper
  // bound.
  const Case cases[] = {
      {R"({})", 60},           {R"({"t": 0})", 1},      {R"({"t": -5})", 1},       {R"({"t": 100000})", 600},
      {R"({"t": 30.0})", 30},  {R"({"t": 30.5})", 60},  {R"({"t": "30"})", 60},    {R"({"t": 18446744073709551615})", 60},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedArguments(c.json).integer("t", 60, 1, 600), c.expected) << c.json;
}

TEST(ToolArguments, TextsFlagsAndFilesTakeOnlyTheirOwnType) {
  const auto a = parsedArguments(
      R"({"s": "sim/a_tb.v", "empty": "", "n": 3, "yes": true, "one": 1, "list": ["a", 2, "b"], "o": {"x": 1}})");
  EXPECT_EQ(a.text("s"), "sim/a_tb.v");
  EXPECT_EQ(a.text("empty"), "");
  EXPECT_EQ(a.nonEmptyText("empty"), std::nullopt);
  EXPECT_EQ(a.text("n"), std::nullopt);
  EXPECT_EQ(a.flag("yes"), true);
  EXPECT_EQ(a.flag("one"), std::nullopt);
  // Elements of another type are skipped and the rest keep their order; the 2 does not spoil the
  // list.
  EXPECT_EQ(a.texts("list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.texts("s"), std::vector<std::string>{});
  EXPECT_EQ(a.object("o")->integer("x"), 1);
  EXPECT_FALSE(a.object("s"));
  // A relative path is joined to the given folder, while an absolute one ignores it.
  EXPECT_EQ(a.file("s", "/p"), std::filesystem::path("/p/sim/a_tb.v"));
  EXPECT_EQ(parsedArguments(R"({"f": "/abs/x.v"})").file("f", "/p"), std::filesystem::path("/abs/x.v"));
  EXPECT_EQ(a.file("empty", "/p"), std::nullopt);
  // A call whose arguments are not an object reads as one without members.
  EXPECT_EQ(ToolArguments(JSONValue(5)).integer("n"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
