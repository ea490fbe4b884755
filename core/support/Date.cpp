/*
 * Converts points in time to and from seconds, UTC text and the user's own date text. The UTC
 * forms are plain calendar arithmetic; the local texts go through ICU and fall back to `iso8601`
 * when it gives no formatter. Parsing checks the shape, the field ranges and then the clock's
 * range, and gives none at the first that fails.
 */
#include "support/Date.hpp"

#include <fmt/format.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

#include <charconv>
#include <cmath>

namespace quarnel {

using namespace std::chrono;

double secondsSinceReferenceDate(Date date) {
  return duration<double>(date - Date(referenceDate)).count();
}

Date dateFromReferenceSeconds(double seconds) {
  return Date(referenceDate) + duration_cast<Date::duration>(duration<double>(seconds));
}

std::string iso8601(Date date) {
  // Rounds down rather than toward zero, so that half a second before 1970 reads
  // 1969-12-31T23:59:59Z and the time of day is never negative.
  const auto secs = floor<seconds>(date);
  const auto day = floor<days>(secs);
  const year_month_day ymd(day);
  const hh_mm_ss hms(secs - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

namespace {
std::string localMediumDateText(Date date, icu::DateFormat::EStyle timeStyle) {
  const std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, timeStyle, icu::Locale::getDefault()));
  if (!format) return iso8601(date);
  icu::UnicodeString text;
  format->format(UDate(duration<double, std::milli>(date.time_since_epoch()).count()), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}
}  // namespace

std::string localDateTimeText(Date date) { return localMediumDateText(date, icu::DateFormat::kShort); }
std::string localDateText(Date date) { return localMediumDateText(date, icu::DateFormat::kNone); }

namespace {
// Takes ASCII digits only, as from_chars alone would accept a minus. `out` is not written on
// failure.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  std::from_chars(text.data() + at, text.data() + at + count, out);
  return true;
}
}  // namespace

std::optional<Date> parseISO8601(std::string_view t) {
  int y, mo, d, h, mi, s;
  // The size check stands before the first index into `t`: date and time up to the seconds take 19
  // characters.
  if (!digits(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, h) || t[13] != ':' ||
      !digits(t, 14, 2, mi) || t[16] != ':' || !digits(t, 17, 2, s))
    return std::nullopt;
  const year_month_day ymd{year(y), month(unsigned(mo)), day(unsigned(d))};
  // A leap second passes and runs into the next minute: 23:59:60 becomes 00:00:00 of the next day.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::size_t i = 19;
  nanoseconds fraction{0};
  if (i < t.size() && t[i] == '.') {
    std::size_t start = ++i;
    // Each digit counts a tenth of the one before: ".25" gives 200000000 + 50000000 ns. From the
    // tenth digit on `scale` is 0, so further digits are read but add nothing.
    long long scale = 100000000, ns = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      ns += (t[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
    fraction = nanoseconds(ns);
  }
  minutes offset{0};
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
    ++i;
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    int oh, om;
    if (!digits(t, i + 1, 2, oh) || i + 3 >= t.size() || t[i + 3] != ':' || !digits(t, i + 4, 2, om))
      return std::nullopt;
    offset = hours(oh) + minutes(om);
    // The offset is subtracted below: 12:00:00+02:00 is 10:00:00Z.
    if (t[i] == '-') offset = -offset;
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // Whole seconds first: a year up to 9999 fits them, while the clock's
  // nanoseconds end in 2262 and begin in 1677.
  const sys_seconds whole = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - offset;
  // The upper bound is excluded so that adding a fraction cannot pass the clock's end.
  if (whole < ceil<seconds>(Date::min()) || whole >= floor<seconds>(Date::max())) return std::nullopt;
  return time_point_cast<Date::duration>(whole) + duration_cast<Date::duration>(fraction);
}

std::optional<Date> parseWholeSecondsUTC(std::string_view text) {
  if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z') return std::nullopt;
  return parseISO8601(text);
}

}  // namespace quarnel
