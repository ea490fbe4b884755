#pragma once
// Points in time as the records store them, with their text forms.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// A point in time; records compare dates exactly.
using Date = std::chrono::system_clock::time_point;

/// 2001-01-01 00:00:00 UTC, the origin of numeric dates in stored records.
inline constexpr std::chrono::sys_seconds referenceDate{std::chrono::seconds{978307200}};

/// Seconds since referenceDate, with a fraction.
double secondsSinceReferenceDate(Date date);
Date dateFromReferenceSeconds(double seconds);

/// "2026-12-16T21:18:49Z": UTC, whole seconds (the fraction is dropped).
std::string iso8601(Date date);

/// The date abbreviated and the time short, in the user's locale and time
/// zone: "Dec 17, 2026, 9:41 AM".
std::string localDateTimeText(Date date);
/// The date abbreviated, without the time, in the user's locale and time
/// zone: "Dec 17, 2026".
std::string localDateText(Date date);

/// Reads an RFC 3339 date-time ("Z" or a numeric offset, optional fraction).
std::optional<Date> parseISO8601(std::string_view text);

/// Reads only the form `iso8601` writes: "2026-12-16T21:18:49Z".
std::optional<Date> parseWholeSecondsUTC(std::string_view text);

}  // namespace quarnel
