/*
 * Checks the evaluator for constant Verilog expressions, such as the bounds of a port, in 64-bit
 * signed arithmetic. A text gives either its exact value or none; unknown names, x and z digits,
 * division by zero, overflow and trailing text all give none. Further tests cover very deep
 * nesting and the tokens that evaluation works on.
 */
#include "design/ConstantExpression.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

using ConstantExpression::evaluate;
using Value = std::optional<std::int64_t>;
constexpr auto none = std::nullopt;

TEST(ConstantExpression, EvaluatesTheGrammar) {
  // Names are case-sensitive, so "w - 1" finds no parameter.
  const ConstantExpression::Parameters w{{"W", 8}};
  // Powers group from the right, so "2 ** 3 ** 2" is 2 ** 9 = 512, and a sign binds tighter than a
  // power, so "-2 ** 2" is 4. Addition comes before a shift: "1 << 2 + 1" is 1 << 3 = 8. Based
  // literals aren't sign-extended, so 32'hFFFFFFFF stays 4294967295.
  const std::pair<const char*, Value> cases[] = {
      {"8", 8}, {" 8", 8}, {"1_000", 1000}, {"", none},
      {"8'hFF", 255}, {"8 'hFF", 255}, {"4'b10_10", 10}, {"'d12", 12}, {"16'sh7fff", 32767},
      {"32'hFFFFFFFF", 4294967295}, {"4'bx01", none}, {"'hz", none}, {"8'q1", none}, {"'0", none}, {"8'", none},
      {"10 - 3 - 2", 5}, {"2 ** 3 ** 2", 512}, {"-2 ** 2", 4}, {"1 << 2 + 1", 8}, {"(1 + 2) * 3", 9},
      {"7 / 2", 3}, {"-7 / 2", -3}, {"-7 % 2", -1}, {"5 / 0", none}, {"5 % 0", none},
      {"2 ** 62", 4611686018427387904}, {"2 ** 63", none}, {"1 << 63", none}, {"1 << -1", none},
      {"3 ** 40", none}, {"-16 >> 2", -4}, {"-1 >>> 1", -1}, {"7 ** 0", 1},
      {"$clog2(1)", 0}, {"$clog2(0)", 0}, {"$clog2(-5)", 0}, {"$clog2(2)", 1}, {"$clog2(17)", 5}, {"$clog2(16)", 4},
      {"$clog2 16", none}, {"$clog2(4, 2)", none},
      {"W - 1", 7}, {"w - 1", none},
      // A parameter alone or plus or minus a number, the commonest bounds.
      {"W", 8}, {" W-1", 7}, {"\tW\t+\t1 ", 9}, {"W-", none}, {"W-1_0", -2}, {"W - 1 - 1", 6}, {"W-1'b1", 7},
      {"W$", none}, {"W-99999999999999999999", none}, {"W+9223372036854775807", none}, {"W == 8", none}, {"W > 1 ? 2 : 3", none}, {"W & 1", none}, {"+W", 8},
      {"1 2", none}, {"(1", none}, {"9223372036854775807", 9223372036854775807}, {"9223372036854775808", none},
      // Overflow never wraps silently, the smallest integer's negation included.
      {"9223372036854775807 + 1", none}, {"-9223372036854775807 - 2", none},
      {"-(-9223372036854775807 - 1)", none}, {"(-9223372036854775807 - 1) / -1", none},
      {"(-9223372036854775807 - 1) % -1", none}, {"-9223372036854775807 - 1", std::numeric_limits<std::int64_t>::min()},
      {"4611686018427387904 * 2", none}, {"(-2) ** 62", 4611686018427387904}, {"(-2) ** 61", -2305843009213693952}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(evaluate(text, w), expected) << text;
}

TEST(ConstantExpression, DeepNestingGivesNoValueInsteadOfExhaustingTheStack) {
  // A hundred levels must still work, so the depth limit can't be set below that.
  EXPECT_EQ(evaluate(std::string(100, '(') + "1" + std::string(100, ')'), {}), 1);
  EXPECT_EQ(evaluate(std::string(500000, '(') + "1" + std::string(500000, ')'), {}), std::nullopt);
  EXPECT_EQ(evaluate(std::string(500000, '-') + "1", {}), std::nullopt);
  // Powers nest to the right without any parentheses, so a long chain needs the limit too; its
  // value would be 1, and only the depth makes it none.
  std::string powers = "1";
  for (int i = 0; i < 200000; ++i) powers += " ** 1";
  EXPECT_EQ(evaluate(powers, {}), std::nullopt);
}

TEST(ConstantExpression, Tokenizes) {
  using namespace ConstantExpression;
  EXPECT_EQ(tokenize("$clog2(W)<<<1,"),
            (std::vector<ConstantExpression::Token>{Name{"$clog2"}, Op{"("}, Name{"W"}, Op{")"}, Op{"<<<"}, Number{1}, Op{","}}));
  EXPECT_EQ(tokenize("a = 1"), std::nullopt);
  // A size and its base may stand apart and still make one number, so "4 'sd5" is the single token
  // 5.
  EXPECT_EQ(tokenize("_x1$ 4 'sd5"), (std::vector<ConstantExpression::Token>{Name{"_x1$"}, Number{5}}));
}

}  // namespace
}  // namespace quarnel
