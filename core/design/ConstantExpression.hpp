#pragma once
// Verilog constant integer expressions over signed 64-bit integers: numbers
// and based literals, parameter names, $clog2, + - * / % ** and the shifts.
// Anything else, and every overflow, gives no value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel::ConstantExpression {

using Parameters = std::map<std::string, std::int64_t>;

struct Number {
  std::int64_t value = 0;
  friend bool operator==(const Number&, const Number&) = default;
};
struct Name {
  std::string text;
  friend bool operator==(const Name&, const Name&) = default;
};
struct Op {
  std::string text;
  friend bool operator==(const Op&, const Op&) = default;
};
using Token = std::variant<Number, Name, Op>;

std::optional<std::vector<Token>> tokenize(std::string_view text);
std::optional<std::int64_t> evaluate(std::string_view text, const Parameters& parameters);
std::optional<std::int64_t> apply(std::string_view op, std::int64_t a, std::int64_t b);

}  // namespace quarnel::ConstantExpression
