/*
 * Checks a JSON value type that keeps integers and doubles apart: how text is read into it, how
 * values compare and hash, what the typed accessors answer, and how it is written back as sorted
 * text.
 */
#include "mcp/JSONValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarnel {
namespace {

// A failed parse is reported with its text and replaced by a default value, so the caller can go
// on.
JSONValue parsed(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(JSONValue());
}

TEST(JSONValue, NumbersKeepTheirCaseWhenRead) {
  EXPECT_EQ(parsed(R"({"n":3})").member("n")->kind(), JSONValue::Kind::integer);
  EXPECT_EQ(parsed(R"({"n":3.5})").member("n")->kind(), JSONValue::Kind::number);
  // The smallest signed 64-bit integer is still an integer. 12345678901234567890 lies above the
  // largest, 9223372036854775807, and so becomes a double instead of wrapping or failing.
  EXPECT_EQ(parsed("-9223372036854775808").kind(), JSONValue::Kind::integer);
  EXPECT_EQ(parsed("12345678901234567890").kind(), JSONValue::Kind::number);  // beyond the signed range
  EXPECT_EQ(parsed("123456789012345678901").kind(), JSONValue::Kind::number);
  const auto elements = parsed(R"([true, 1, "1", null])").arrayValue().value();
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0].kind(), JSONValue::Kind::boolean);
  EXPECT_EQ(elements[1].kind(), JSONValue::Kind::integer);
  EXPECT_EQ(elements[2].kind(), JSONValue::Kind::string);
  EXPECT_EQ(elements[3].kind(), JSONValue::Kind::null);
  EXPECT_EQ(parsed(R"("top")").stringValue(), "top");
}

TEST(JSONValue, EqualityAndHashFollowTheCases) {
  // An integer never equals a double, even when both mean one.
  EXPECT_NE(JSONValue(1), JSONValue(1.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(JSONValue(nan), JSONValue(nan));
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  // Equal values must hash alike or hashed containers would lose them, so both zeros need one hash
  // although their bits differ.
  EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
  const auto ab = JSONValue::object({{"a", 1}, {"b", JSONValue::array({true, nullptr})}});
  const auto ba = JSONValue::object({{"b", JSONValue::array({true, nullptr})}, {"a", 1}});
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.hash(), ba.hash());
  EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
  // The text is 2^64 - 1, too large for the integer case, so it is read as a double and rounds
  // just as the literal does.
  EXPECT_EQ(parsed("18446744073709551615"), JSONValue(18446744073709551615.0));
  // The last of two equal keys wins.
  EXPECT_EQ(JSONValue::object({{"x", 1}, {"x", 2}}), JSONValue::object({{"x", 2}}));
}

struct IntCase {
  const char* name;
  JSONValue value;
  std::optional<std::int64_t> expected;
};

class JSONValueIntValue : public testing::TestWithParam<IntCase> {};

TEST_P(JSONValueIntValue, AcceptsIntegersAndWholeDoublesBelowTheBound) {
  EXPECT_EQ(GetParam().value.intValue(), GetParam().expected);
}

// The bound of 9e15 is exclusive and lies below 2^53, so a whole double under it stands for
// exactly one integer: 8999999999999999.0 converts, 9e15 doesn't. Texts and flags aren't
// converted.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONValueIntValue,
    testing::Values(IntCase{"int", JSONValue(7), 7}, IntCase{"wholeDouble", JSONValue(42.0), 42},
                    IntCase{"fraction", JSONValue(42.5), std::nullopt},
                    IntCase{"justBelowBound", JSONValue(8999999999999999.0), 8999999999999999},
                    IntCase{"bound", JSONValue(9e15), std::nullopt},
                    IntCase{"negativeWhole", JSONValue(-2.0), -2},
                    IntCase{"infinity", JSONValue(std::numeric_limits<double>::infinity()), std::nullopt},
                    IntCase{"nan", JSONValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
                    IntCase{"text", JSONValue("42"), std::nullopt}, IntCase{"flag", JSONValue(true), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An integer widens to a double, but nothing else converts. member() gives the same empty answer
// for a missing key and for a value that isn't an object.
TEST(JSONValue, AccessorsAnswerNoneForOtherShapes) {
  EXPECT_EQ(JSONValue(3).doubleValue(), 3.0);
  EXPECT_FALSE(JSONValue("3").doubleValue());
  EXPECT_FALSE(JSONValue::array({1}).member("a"));
  EXPECT_FALSE(JSONValue("a").member("a"));
  EXPECT_FALSE(JSONValue().member("a"));
  EXPECT_FALSE(JSONValue::object().member("a"));
  EXPECT_FALSE(JSONValue(1).stringValue());
  EXPECT_FALSE(JSONValue(1).boolValue());
}

TEST(JSONValue, CanonicalTextSortsKeysAndKeepsTheSolidus) {
  auto value = JSONValue::object({{"b", 1}});
  value.set("a", JSONValue::array({true, nullptr}));
  EXPECT_EQ(jsonString(value), R"({"a":[true,null],"b":1})");
  EXPECT_EQ(jsonString(JSONValue("a/b")), R"("a/b")");
  // One number that JSON can't express turns the whole text into null, not just its own element.
  EXPECT_EQ(jsonString(JSONValue::object({{"x", JSONValue::array({std::numeric_limits<double>::quiet_NaN()})}})), "null");
  EXPECT_EQ(jsonString(JSONValue(2.5)), "2.5");
  EXPECT_EQ(jsonString(JSONValue(-7)), "-7");
}

// Nesting 256 deep is accepted and 100000 is refused with an error of its own, so the depth of the
// input can't exhaust the stack.
TEST(JSONValue, DeepNestingIsRefusedWithoutACrash) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto value = JSONValue::parse(deep);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().kind, JsonError::Kind::tooDeep);
  EXPECT_TRUE(JSONValue::parse(std::string(256, '[') + std::string(256, ']')));
}

}  // namespace
}  // namespace quarnel
