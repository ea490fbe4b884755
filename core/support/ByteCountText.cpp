/*
 * Formats numbers through ICU in the default locale, which is looked up at each call. Each
 * function sets its own precision and sign rules, and when ICU fails or gives no text, it falls
 * back to plain digits without the locale. Byte counts pick a decimal unit first, then format the
 * scaled value.
 */
#include "support/ByteCountText.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>

namespace quarnel {

std::string localNumber(double value, int minFraction, int maxFraction) {
  UErrorCode status = U_ZERO_ERROR;
  const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                             .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction));
  const auto formatted = formatter.formatDouble(value, status);
  std::string text;
  if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
  // The status is tested again because toString can fail too; the fallback rounds to a whole
  // number, whatever fraction was asked for.
  if (U_FAILURE(status) || text.empty()) return std::to_string(std::llround(value));
  return text;
}

namespace {

// An empty string tells the caller that formatting failed, so each can build a fallback with its
// own sign and unit.
std::string formatted(const icu::number::LocalizedNumberFormatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  const auto number = formatter.formatDouble(value, status);
  std::string text;
  if (U_SUCCESS(status)) number.toString(status).toUTF8String(text);
  return U_FAILURE(status) ? std::string() : text;
}

}  // namespace

std::string signedLocalCount(std::int64_t value) {
  const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                             .precision(icu::number::Precision::integer())
                             .sign(UNUM_SIGN_EXCEPT_ZERO);
  const std::string text = formatted(formatter, double(value));
  // std::to_string writes the minus itself, so only the plus is added here.
  return text.empty() ? (value > 0 ? "+" : "") + std::to_string(value) : text;
}

std::string signedLocalPercent(double ratio) {
  // Rounded first, so a change too small to show reads as +0.0%, never -0.0%.
  double tenths = std::round(ratio * 1000.0);
  // A ratio of -0.0004 rounds to -0.0, which compares equal to 0 and is replaced here by positive
  // zero.
  if (tenths == 0) tenths = 0;
  const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                             .unit(icu::NoUnit::percent())
                             .precision(icu::number::Precision::fixedFraction(1))
                             .sign(UNUM_SIGN_ALWAYS);
  // The percent unit adds the sign without scaling, so the value must already be in percent: 0.052
  // becomes 52 tenths, then 5.2.
  const std::string text = formatted(formatter, tenths / 10.0);
  return text.empty() ? (tenths >= 0 ? "+" : "") + std::to_string(tenths / 10.0) + "%" : text;
}

std::string localSignificant(double value, int minDigits, int maxDigits) {
  const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                             .precision(icu::number::Precision::minMaxSignificantDigits(minDigits, maxDigits));
  const std::string text = formatted(formatter, value);
  return text.empty() ? std::to_string(value) : text;
}

std::string localDecimal(double value, int fractionDigits) {
  // Equal minimum and maximum keep trailing zeros, so 2 with one digit reads "2.0".
  return localNumber(value, fractionDigits, fractionDigits);
}

std::string byteCountText(std::int64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (std::llabs(bytes) < 1000) return localNumber(double(bytes), 0, 0) + " bytes";
  struct Unit {
    const char* name;
    double size;
    int fractionDigits;
  };
  static constexpr std::array units{Unit{"KB", 1e3, 0}, Unit{"MB", 1e6, 1}, Unit{"GB", 1e9, 2},
                                    Unit{"TB", 1e12, 2}, Unit{"PB", 1e15, 2}};
  const double magnitude = std::abs(double(bytes));
  const Unit* chosen = &units.front();
  // The units ascend, so the last match wins. The factor 0.9995 moves up a unit just before
  // rounding would show 1,000 of the smaller one: 999,500 bytes read "1 MB", not "1,000 KB".
  for (const auto& unit : units)
    if (magnitude >= unit.size * 0.9995 || &unit == &units.front()) chosen = &unit;
  return localNumber(double(bytes) / chosen->size, 0, chosen->fractionDigits) + " " + chosen->name;
}

}  // namespace quarnel
