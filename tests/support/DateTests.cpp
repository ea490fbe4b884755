/*
 * Checks that dates are read from ISO 8601 text with any offset, written back in UTC, and
 * converted to and from seconds since 2001.
 */
#include "support/Date.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(Dates, ISO8601WholeSecondsInUTC) {
  // The offset is subtracted and the fraction dropped, not rounded: .750 leaves 58 seconds.
  const auto date = parseISO8601("2024-02-29T23:59:58.750+01:30");
  ASSERT_TRUE(date);
  EXPECT_EQ(iso8601(*date), "2024-02-29T22:29:58Z");
  for (const char* bad : {"2024-02-30T00:00:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "x"})
    EXPECT_FALSE(parseISO8601(bad)) << bad;
}

TEST(Dates, ISO8601RefusesDatesBeyondTheClock) {
  // These lie just outside or far beyond a signed 64-bit count of nanoseconds from 1970, which
  // ends on 2262-04-11.
  for (const char* far : {"2262-04-12T00:00:00Z", "9999-12-31T23:59:59.999Z", "1677-09-21T00:00:00Z",
                          "0000-01-01T00:00:00+23:59"})
    EXPECT_FALSE(parseISO8601(far)) << far;
  EXPECT_EQ(iso8601(*parseISO8601("2262-04-10T23:59:59.9-01:00")), "2262-04-11T00:59:59Z");
  EXPECT_EQ(iso8601(*parseISO8601("1677-09-22T00:00:00Z")), "1677-09-22T00:00:00Z");
}

TEST(Dates, ReferenceSecondsStartIn2001) {
  EXPECT_EQ(iso8601(dateFromReferenceSeconds(0)), "2001-01-01T00:00:00Z");
  const Date date = *parseISO8601("2026-01-01T00:00:00.5Z");
  // Compares the dates themselves, because their text would hide a lost half second.
  EXPECT_EQ(dateFromReferenceSeconds(secondsSinceReferenceDate(date)), date);
}

}  // namespace
}  // namespace quarnel
