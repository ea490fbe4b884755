#include "support/DurationText.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quarnel {

namespace {
/// A positive finite value rounded to four significant digits, written
/// without exponent and without trailing zeros.
std::string fourDigits(double value) {
  // The exponent form rounds correctly; its digits are then placed by hand
  // so that large values never come out in exponent form.
  const std::string e = fmt::format("{:.3e}", value);  // d.ddde±XX
  const std::size_t ePos = e.find('e');
  std::string digits = e.substr(0, 1) + e.substr(2, ePos - 2);
  const int exponent = std::atoi(e.c_str() + ePos + 1);
  std::string whole, fraction;
  if (exponent >= 0) {
    const auto wholeCount = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= wholeCount) {
      whole = digits + std::string(wholeCount - digits.size(), '0');
    } else {
      whole = digits.substr(0, wholeCount);
      fraction = digits.substr(wholeCount);
    }
  } else {
    whole = "0";
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? whole : whole + "." + fraction;
}
}  // namespace

std::string formatSignificant(double femtoseconds) {
  if (!(femtoseconds > 0)) return "0 s";
  if (std::isinf(femtoseconds)) return "\u221E s";
  static constexpr std::array<std::pair<double, const char*>, 5> units{{
      {1e15, "s"}, {1e12, "ms"}, {1e9, "\u00B5s"}, {1e6, "ns"}, {1e3, "ps"}}};
  for (const auto& [divisor, unit] : units)
    if (femtoseconds >= divisor) return fourDigits(femtoseconds / divisor) + " " + unit;
  return fourDigits(femtoseconds) + " fs";
}

}  // namespace quarnel
