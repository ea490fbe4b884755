#include "support/DurationText.hpp"

#include <fmt/format.h>

#include <algorithm>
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


/// The largest unit a positive duration reaches, as its size in
/// femtoseconds and its symbol; femtoseconds below one.
std::pair<double, const char*> unitOf(double femtoseconds) {
  static constexpr std::array<std::pair<double, const char*>, 5> units{{
      {1e15, "s"}, {1e12, "ms"}, {1e9, "\u00B5s"}, {1e6, "ns"}, {1e3, "ps"}}};
  for (const auto& unit : units)
    if (femtoseconds >= unit.first) return unit;
  return {1, "fs"};
}

std::string withoutTrailingZeros(std::string number) {
  if (number.find('.') == std::string::npos) return number;
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return number;
}
}  // namespace

std::string formatSignificant(double femtoseconds) {
  if (!(femtoseconds > 0)) return "0 s";
  if (std::isinf(femtoseconds)) return "\u221E s";
  const auto [divisor, unit] = unitOf(femtoseconds);
  return fourDigits(femtoseconds / divisor) + " " + unit;
}

std::string formatTick(double femtoseconds, double stepFemtoseconds) {
  if (!(femtoseconds > 0) || std::isinf(femtoseconds) || !(stepFemtoseconds > 0) || std::isinf(stepFemtoseconds))
    return formatSignificant(femtoseconds);
  const auto [divisor, unit] = unitOf(femtoseconds);
  // The decimals that write the step exactly, a hair under so that a step
  // of 10^-k in the unit, never quite exact in binary, gets k and not k+1.
  const int decimals = std::clamp(int(std::ceil(-std::log10(stepFemtoseconds / divisor) - 1e-9)), 0, 15);
  return withoutTrailingZeros(fmt::format("{:.{}f}", femtoseconds / divisor, decimals)) + " " + unit;
}

}  // namespace quarnel
