/*
 * Joins a list of names through ICU's list formatter for the default locale. Both public functions
 * share one helper and differ just in the list type they hand it, so a change to the locale choice
 * or the error handling touches both.
 */
#include "support/ListText.hpp"

#include <unicode/listformatter.h>
#include <unicode/locid.h>

#include <memory>

namespace quarnel {

namespace {

std::string joined(const std::vector<std::string>& items, UListFormatterType type) {
  icu::Locale locale = icu::Locale::getDefault();
  // The C locale reads as en_US_POSIX, whose lists are the English ones.
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getUS();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> formatter(
      icu::ListFormatter::createInstance(locale, type, ULISTFMT_WIDTH_WIDE, status));
  std::vector<icu::UnicodeString> unicode;
  for (const auto& item : items) unicode.push_back(icu::UnicodeString::fromUTF8(item));
  icu::UnicodeString list;
  // A formatter that couldn't be created leaves an error in status, so formatting is skipped and
  // the comma join below takes over: "A" and "B" become "A, B".
  if (formatter && U_SUCCESS(status)) formatter->format(unicode.data(), int32_t(unicode.size()), list, status);
  std::string text;
  if (U_SUCCESS(status)) return list.toUTF8String(text);
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

std::string alternativesText(const std::vector<std::string>& items) { return joined(items, ULISTFMT_TYPE_OR); }

std::string conjunctionText(const std::vector<std::string>& items) { return joined(items, ULISTFMT_TYPE_AND); }

}  // namespace quarnel
