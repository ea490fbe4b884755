/*
 * Turns the signed span between two moments into a whole count of one unit and lets ICU word it in
 * the default locale. When ICU reports an error, in making the formatter or in using it, the text
 * comes from localDateTimeText instead.
 */
#include "support/RelativeDateText.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>
#include <utility>

namespace quarnel {

using namespace std::chrono;

std::string relativeDateText(Date date, Date now) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter format(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                        UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return localDateTimeText(date);
  const double seconds = duration<double>(date - now).count();
  // The largest unit of which a whole one has passed, as the system's own
  // relative dates choose it.
  static constexpr std::pair<double, URelativeDateTimeUnit> units[]{
      {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH}, {7 * 86400.0, UDAT_REL_UNIT_WEEK},
      {86400.0, UDAT_REL_UNIT_DAY},        {3600.0, UDAT_REL_UNIT_HOUR},       {60.0, UDAT_REL_UNIT_MINUTE}};
  auto unit = UDAT_REL_UNIT_SECOND;
  double amount = std::trunc(seconds);
  for (const auto& [length, candidate] : units)
    if (std::fabs(seconds) >= length) {
      unit = candidate;
      // Truncation goes toward zero and keeps the sign: a date 90 minutes back gives -5400 / 3600
      // = -1.5, so -1 hour, and a date ahead stays positive.
      amount = std::trunc(seconds / length);
      break;
    }
  icu::UnicodeString text;
  format.format(amount, unit, text, status);
  if (U_FAILURE(status)) return localDateTimeText(date);
  std::string utf8;
  return text.toUTF8String(utf8);
}

}  // namespace quarnel
