/*
 * Parses each typed bound on its own, then accepts the pair only when both are finite and in
 * rising order.
 */
#include "simulation/AnalogRangeText.hpp"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace quarnel::AnalogRangeText {

std::optional<double> readBound(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t");
  // strtod_l needs a terminating null, which a view does not promise, hence the copy.
  const std::string trimmed(text.substr(first, last - first + 1));
  // strtod_l in the C locale: a comma is never a decimal point here.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char* end = nullptr;
  const double value = strtod_l(trimmed.c_str(), &end, cLocale);
  // "12V" stops short of the end and "1e999" overflows to infinity, so both are refused.
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::expected<AnalogRange, std::string> read(std::string_view minimum, std::string_view maximum) {
  const auto low = readBound(minimum);
  const auto high = readBound(maximum);
  if (!low || !high) return std::unexpected("Enter a number for the minimum and the maximum.");
  // Equal bounds are refused too, so the range has a width above zero.
  if (!(*high > *low)) return std::unexpected("The maximum must be larger than the minimum.");
  return AnalogRange{*low, *high};
}

}  // namespace quarnel::AnalogRangeText
