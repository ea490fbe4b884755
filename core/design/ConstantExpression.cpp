/*
 * Computes the 64-bit integer value of a constant expression, or gives no value when the text is
 * malformed, names an unknown parameter or leaves the range. evaluate tries two short routes
 * first, a plain number and a name with an offset, and otherwise runs tokenize and feeds the
 * result to a recursive Parser. Both the parser and the name route do their arithmetic through
 * apply, so they share its overflow rules. An empty optional from a step ends the evaluation,
 * except that nameAndOffset uses its outer optional to pass the text on to the parser.
 */
#include "design/ConstantExpression.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <limits>

namespace quarnel::ConstantExpression {

namespace {

using Value = std::optional<std::int64_t>;
// Has no positive counterpart in 64 bits, so negating it or dividing it by -1 must be refused.
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

// tokenize takes the first entry that fits, so longer operators must precede their own prefixes.
// With "<<" ahead of "<<<", the last "<" would be left over and match nothing.
constexpr std::array<std::string_view, 13> operators = {"**", "<<<", ">>>", "<<", ">>", "+", "-",
                                                        "*",  "/",   "%",   "(",  ")",  ","};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A higher number binds tighter: "1+2<<3" is (1+2)<<3, which is 24. The 0 for parentheses and the
// comma ends the loop in Parser::binary.
int precedence(std::string_view op) {
  if (op == "<<" || op == ">>" || op == "<<<" || op == ">>>") return 1;
  if (op == "+" || op == "-") return 2;
  if (op == "*" || op == "/" || op == "%") return 3;
  if (op == "**") return 4;
  return 0;
}

Value parseInteger(std::string digits, int base) {
  std::erase(digits, '_');
  if (digits.empty()) return {};
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first character that is no digit of the base, so the end check refuses
  // x, z and "?" digits as well as "2" in a binary literal. Values beyond 64 signed bits fail
  // through the error code.
  if (error != std::errc() || end != digits.data() + digits.size()) return {};
  return value;
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const Parameters& parameters) : tokens_(tokens), parameters_(parameters) {}

  bool atEnd() const { return position_ >= tokens_.size(); }

  // Precedence climbing: reads an operand, then absorbs operators whose precedence is at least
  // minimum. For "2+3*4" the "+" asks for binary(3), which takes 3*4 as 12 before the sum gives
  // 14.
  Value binary(int minimum) {
    const Nesting nesting(*this);
    if (nesting.tooDeep()) return {};
    Value left = unary();
    if (!left) return {};
    while (!atEnd()) {
      const Op* op = std::get_if<Op>(&tokens_[position_]);
      const int p = op ? precedence(op->text) : 0;
      if (p == 0 || p < minimum) break;
      ++position_;
      // Asking for p + 1 keeps an operator of equal rank out of the right side, so "8-3-2" is
      // (8-3)-2, which is 3.
      const Value right = binary(op->text == "**" ? p : p + 1);
      if (!right) return {};
      left = apply(op->text, *left, *right);
      if (!left) return {};
    }
    return left;
  }

 private:
  // Source text decides how deep the parse recurses: bound it so that a
  // long run of "(" or "-" gives no value instead of exhausting the stack.
  static constexpr int maximumNesting = 256;
  // Counts a level for as long as the object lives, so early returns restore the count too. A
  // parenthesis costs two levels, one in binary and one in unary, which allows 127 nested pairs.
  struct Nesting {
    explicit Nesting(Parser& p) : parser(p) { ++parser.nesting_; }
    ~Nesting() { --parser.nesting_; }
    bool tooDeep() const { return parser.nesting_ > maximumNesting; }
    Parser& parser;
  };

  bool takeOp(std::string_view text) {
    if (atEnd()) return false;
    const Op* op = std::get_if<Op>(&tokens_[position_]);
    if (!op || op->text != text) return false;
    ++position_;
    return true;
  }

  Value unary() {
    const Nesting nesting(*this);
    if (nesting.tooDeep()) return {};
    // The sign is applied before binary sees an operator, so "-2+5" is (-2)+5.
    if (takeOp("-")) {
      const Value v = unary();
      if (!v || *v == smallest) return {};
      return -*v;
    }
    if (takeOp("+")) return unary();
    return primary();
  }

  Value primary() {
    if (atEnd()) return {};
    const Token& token = tokens_[position_++];
    if (const auto* number = std::get_if<Number>(&token)) return number->value;
    if (const auto* name = std::get_if<Name>(&token)) {
      if (name->text == "$clog2") {
        if (!takeOp("(")) return {};
        const Value v = binary(1);
        if (!v || !takeOp(")")) return {};
        // The bit width of v - 1 is the logarithm rounded up: 8 gives 7, three bits, and 9 gives
        // 8, four bits. Values below 2, negative ones included, give 0 and do not reach the
        // unsigned conversion.
        return *v < 2 ? 0 : std::int64_t(std::bit_width(std::uint64_t(*v - 1)));
      }
      const auto it = parameters_.find(name->text);
      if (it == parameters_.end()) return {};
      return it->second;
    }
    // Number and Name have been dealt with above, so the token holds an Op here.
    if (std::get<Op>(token).text == "(") {
      const Value v = binary(1);
      if (!v || !takeOp(")")) return {};
      return v;
    }
    return {};
  }

  const std::vector<Token>& tokens_;
  const Parameters& parameters_;
  std::size_t position_ = 0;
  int nesting_ = 0;
};

bool isNameCharacter(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '$'; }

/// Range bounds are most often a parameter alone or a parameter plus or
/// minus a number ("WIDTH-1"): such a text is evaluated without tokens,
/// exactly as the parser would. Outer none: not of that form.
std::optional<Value> nameAndOffset(std::string_view text, const Parameters& parameters) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  blanks();
  const std::size_t nameStart = i;
  // A leading "$" is left to the parser, which knows $clog2.
  if (i == text.size() || !(isLetter(text[i]) || text[i] == '_')) return std::nullopt;
  while (i < text.size() && isNameCharacter(text[i])) ++i;
  const std::string_view name = text.substr(nameStart, i - nameStart);
  blanks();
  char op = 0;
  std::int64_t offset = 0;
  if (i < text.size()) {
    op = text[i++];
    if (op != '+' && op != '-') return std::nullopt;
    blanks();
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    const auto [end, error] = std::from_chars(text.data() + digitsStart, text.data() + i, offset);
    if (i == digitsStart || error != std::errc() || end != text.data() + i) return std::nullopt;
    blanks();
    // Whatever follows the digits sends the text to the parser, as in "W-1+2" or "W-8'd1".
    if (i != text.size()) return std::nullopt;
  }
  const auto found = parameters.find(std::string(name));
  // The inner optional is empty here: the form was recognised, so the missing value is final and
  // the parser is not tried.
  if (found == parameters.end()) return Value{};
  if (op == 0) return Value{found->second};
  // With WIDTH at 8, "WIDTH-1" becomes apply("-", 8, 1), which is 7.
  return apply(std::string_view(&op, 1), found->second, offset);
}

}  // namespace

// Turns the text into numbers, names and operators, or gives nothing when a character or literal
// is not understood. It does not check the order of the tokens; that is left to the parser.
std::optional<std::vector<Token>> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  tokens.reserve(8);
  std::size_t i = 0;
  const auto digitRun = [&](std::size_t from) {
    while (from < s.size() && (isDigit(s[from]) || s[from] == '_')) ++from;
    return from;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
    } else if (isDigit(c) || c == '\'') {
      // For a literal without a size, such as "'d10", the run is empty and k already stands on the
      // apostrophe.
      const std::size_t runEnd = digitRun(i);
      std::size_t k = runEnd;
      while (k < s.size() && s[k] == ' ') ++k;
      if (k < s.size() && s[k] == '\'') {
        ++k;
        if (k < s.size() && (s[k] == 's' || s[k] == 'S')) ++k;
        if (k >= s.size()) return {};
        // Setting this bit turns a capital letter into its lower-case form, so "H" and "h" select
        // the same base.
        const char b = char(s[k] | 0x20);
        const int base = b == 'd' ? 10 : b == 'h' ? 16 : b == 'b' ? 2 : b == 'o' ? 8 : 0;
        if (base == 0) return {};
        ++k;
        while (k < s.size() && s[k] == ' ') ++k;
        const std::size_t from = k;
        // Collects hex digits whatever the base is, so that "'d1F" reaches parseInteger whole and
        // is refused instead of being cut after the 1.
        while (k < s.size() && (isHexDigit(s[k]) || s[k] == '_' || s[k] == 'x' || s[k] == 'X' || s[k] == 'z' ||
                                s[k] == 'Z' || s[k] == '?'))
          ++k;
        const Value v = parseInteger(std::string(s.substr(from, k - from)), base);
        if (!v) return {};
        tokens.push_back(Number{*v});
        i = k;
      } else {
        const Value v = parseInteger(std::string(s.substr(i, runEnd - i)), 10);
        if (!v) return {};
        tokens.push_back(Number{*v});
        i = runEnd;
      }
    } else if (isLetter(c) || c == '_' || c == '$') {
      std::size_t k = i + 1;
      while (k < s.size() && (isLetter(s[k]) || isDigit(s[k]) || s[k] == '_' || s[k] == '$')) ++k;
      tokens.push_back(Name{std::string(s.substr(i, k - i))});
      i = k;
    } else {
      const std::string_view rest = s.substr(i);
      bool matched = false;
      for (const auto op : operators) {
        if (rest.starts_with(op)) {
          tokens.push_back(Op{std::string(op)});
          i += op.size();
          matched = true;
          break;
        }
      }
      // Without this return the loop would stay on the same character forever.
      if (!matched) return {};
    }
  }
  return tokens;
}

std::optional<std::int64_t> evaluate(std::string_view text, const Parameters& parameters) {
  // Most range bounds are plain numbers: they need no tokens.
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // all_of is true for an empty range, so the emptiness test keeps blank text out of this route.
  if (!digits.empty() && std::ranges::all_of(digits, isDigit)) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return {};
    return value;
  }
  if (const auto simple = nameAndOffset(text, parameters)) return *simple;
  const auto tokens = tokenize(text);
  if (!tokens) return {};
  Parser parser(*tokens, parameters);
  const Value value = parser.binary(1);
  // Left-over tokens mean that just a leading part was parsed: "8 4" gives no value, not 8.
  if (!value || !parser.atEnd()) return {};
  return value;
}

std::optional<std::int64_t> apply(std::string_view op, std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (op == "+") return __builtin_add_overflow(a, b, &r) ? Value{} : r;
  if (op == "-") return __builtin_sub_overflow(a, b, &r) ? Value{} : r;
  if (op == "*") return __builtin_mul_overflow(a, b, &r) ? Value{} : r;
  // The smallest integer divided by -1 does not fit either.
  if (op == "/") return b == 0 || (a == smallest && b == -1) ? Value{} : a / b;
  if (op == "%") return b == 0 || (a == smallest && b == -1) ? Value{} : a % b;
  // The other known operators have returned by now, so this limit concerns shifts and powers. It
  // keeps shift counts within the width of the type and the power loop to at most 62 rounds.
  if (b < 0 || b > 62) return {};
  if (op == "<<" || op == "<<<") return std::int64_t(std::uint64_t(a) << b);
  if (op == ">>" || op == ">>>") return a >> b;
  if (op == "**") {
    std::int64_t result = 1;
    for (std::int64_t k = 0; k < b; ++k)
      if (__builtin_mul_overflow(result, a, &result)) return {};
    return result;
  }
  return {};
}

}  // namespace quarnel::ConstantExpression
