/*
 * Carries times between text, doubles and decimal counts without dropping a digit. Doubles come in
 * by way of `read`, and both `read` and `counted` finish in `trimmed`, so equal times made by them
 * have equal fields and the defaulted comparison works by value. Rounding goes through the integer
 * that `value` builds, while `number` parses the output of `text`.
 */
#include "simulation/ExactNs.hpp"

#include <array>
#include <charconv>

namespace quarnel {

namespace {

constexpr std::size_t mostDigits = 38;  // always within the 128 bits times are worked out in

ExactNs::Count tenPower(int power) {
  ExactNs::Count value = 1;
  for (int i = 0; i < power; ++i) value *= 10;
  return value;
}

// No zeros ending the fraction, none at all for 0.
ExactNs trimmed(ExactNs time) {
  for (; time.decimals > 0 && !time.digits.empty() && time.digits.back() == '0'; --time.decimals) time.digits.pop_back();
  if (time.digits.empty()) time.decimals = 0;
  return time;
}

}  // namespace

std::optional<ExactNs> ExactNs::read(std::string_view text) {
  ExactNs time;
  bool point = false, digit = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digit = true;
    if (point) ++time.decimals;
    // A leading zero is left out of the digits but still counted as a decimal, so "0.05" becomes
    // digits "5" with two decimals.
    if (c != '0' || !time.digits.empty()) time.digits.push_back(c);
  }
  if (!digit || time.digits.size() > mostDigits) return std::nullopt;
  return trimmed(std::move(time));
}

std::optional<ExactNs> ExactNs::of(double ns) {
  if (!(ns > 0)) return ExactNs{};
  // Fixed notation, shortest: the largest double has 309 digits, the
  // smallest 324 decimals.
  std::array<char, 400> text{};
  const auto [end, failure] = std::to_chars(text.data(), text.data() + text.size(), ns, std::chars_format::fixed);
  if (failure != std::errc{}) return std::nullopt;
  return read(std::string_view(text.data(), std::size_t(end - text.data())));
}

ExactNs ExactNs::counted(Count count, int decimals) {
  ExactNs time{{}, decimals};
  for (; count != 0; count /= 10) time.digits.insert(time.digits.begin(), char('0' + int(count % 10)));
  return trimmed(std::move(time));
}

ExactNs ExactNs::rounded(int places) const {
  if (decimals <= places) return *this;
  const Count scale = tenPower(decimals - places);
  const Count whole = value() / scale, rest = value() % scale;
  // Rounding 1.25 to one place has value 125 and scale 10: whole is 12, rest 5 is at least 10 - 5,
  // and 13 gives 1.3.
  return counted(whole + (rest >= scale - rest ? 1 : 0), places);
}

ExactNs::Count ExactNs::value() const {
  Count value = 0;
  for (const char c : digits) value = value * 10 + Count(c - '0');
  return value;
}

std::string ExactNs::text() const {
  if (digits.empty()) return "0";
  const auto places = std::size_t(decimals);
  // Pads so that a digit stands before the point: "5" with two decimals becomes "005", then
  // "0.05".
  std::string text = digits.size() <= places ? std::string(places + 1 - digits.size(), '0') + digits : digits;
  if (places > 0) text.insert(text.size() - places, ".");
  return text;
}

double ExactNs::number() const {
  const auto written = text();
  double number = 0;
  std::from_chars(written.data(), written.data() + written.size(), number);
  return number;
}

}  // namespace quarnel
