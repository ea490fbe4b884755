/*
 * Checks which texts count as a build date, one table row per text, and that the running build
 * carries a plausible one.
 */
#include "packages/BuildInfo.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct BuildDateCase {
  const char* name;
  const char* text;
  // Empty when the text has to be refused.
  std::optional<const char*> utc;  ///< the instant it names, in UTC
};

class BuildDateTest : public ::testing::TestWithParam<BuildDateCase> {};

// Spaces and tabs around the text are dropped, but a line break is not and makes it unreadable. A
// missing time or zone is refused instead of being filled in.
TEST_P(BuildDateTest, ReadsADateAndTimeWithItsZoneOnly) {
  const auto& row = GetParam();
  // Both sides end up as instants, so 10:30 at +01:00 equals 09:30 UTC although the texts differ.
  const auto expected = row.utc ? parseISO8601(*row.utc) : std::nullopt;
  EXPECT_EQ(BuildInfo::buildDateNamed(row.text), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BuildDateTest,
    ::testing::Values(BuildDateCase{"UTC", "2025-03-01T09:30:00Z", "2025-03-01T09:30:00Z"},
                      // git's commit date carries the committer's offset
                      BuildDateCase{"Offset", "2025-03-01T10:30:00+01:00", "2025-03-01T09:30:00Z"},
                      BuildDateCase{"BlanksAround", " \t2025-03-01T09:30:00Z\t ", "2025-03-01T09:30:00Z"},
                      BuildDateCase{"LineBreakKept", "2025-03-01T09:30:00Z\n", std::nullopt},
                      BuildDateCase{"DateWithoutTime", "2025-03-01", std::nullopt},
                      BuildDateCase{"NoZone", "2025-03-01T09:30:00", std::nullopt},
                      BuildDateCase{"NoDate", "yesterday", std::nullopt},
                      BuildDateCase{"Blank", "  ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildInfo, TheRunningBuildKnowsWhenItWasMade) {
  const auto& build = BuildInfo::current();
  // Has to stop the test, since the lines below dereference the date.
  ASSERT_TRUE(build.buildDate.has_value());
  // Configured at the latest now, and in this century.
  EXPECT_LE(*build.buildDate, std::chrono::system_clock::now());
  // A lower bound as well, so that a zero time, which is 1970, does not pass as a build date.
  EXPECT_GT(*build.buildDate, *parseISO8601("2001-01-01T00:00:00Z"));
}

}  // namespace
}  // namespace quarnel
