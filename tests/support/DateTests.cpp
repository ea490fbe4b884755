#include "support/Date.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(Dates, ISO8601WholeSecondsInUTC) {
  const auto date = parseISO8601("2024-02-29T23:59:58.750+01:30");
  ASSERT_TRUE(date);
  EXPECT_EQ(iso8601(*date), "2024-02-29T22:29:58Z");
  for (const char* bad : {"2024-02-30T00:00:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "x"})
    EXPECT_FALSE(parseISO8601(bad)) << bad;
}

TEST(Dates, ReferenceSecondsStartIn2001) {
  EXPECT_EQ(iso8601(dateFromReferenceSeconds(0)), "2001-01-01T00:00:00Z");
  const Date date = *parseISO8601("2026-01-01T00:00:00.5Z");
  EXPECT_EQ(dateFromReferenceSeconds(secondsSinceReferenceDate(date)), date);
}

}  // namespace
}  // namespace quarnel
