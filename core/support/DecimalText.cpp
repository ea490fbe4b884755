/*
 * Writes doubles as fixed-point text, trimmed on request, and reads whole integers back.
 * `formatDecimal` builds on `formatFixed` and so shares its rounding and its treatment of negative
 * zero.
 */
#include "support/DecimalText.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quarnel {

std::string formatFixed(double value, int digits) {
  auto text = fmt::format("{:.{}f}", value, digits);
  // A negative value that rounds to zero would read "-0".
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string formatDecimal(double value, int digits) {
  auto text = formatFixed(value, digits);
  // Only zeros behind a point may go, or 100 would become 1.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
  }
  return text;
}

std::string formatDecimal(double value) { return formatDecimal(value, 6); }

double roundedToDigits(double value, int digits) {
  // 1.25 to one digit gives 1.3 here, but "1.2" from `formatFixed`.
  const double scale = std::pow(10.0, digits);
  return std::round(value * scale) / scale;
}

std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
  // from_chars takes a minus but no plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quarnel
