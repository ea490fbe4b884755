/*
 * Checks how usage limits are read from a rate limit event, emptied once their time has passed,
 * and stored as JSON. A value holds a status, an overage flag and two optional windows, one for
 * the session and one for the week.
 */
#include "agent/AgentUsageLimits.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The text must be valid JSON. An empty answer therefore comes from the limits parser, not from
// the JSON one.
std::optional<AgentUsageLimits> limitsOf(std::string_view text) { return AgentUsageLimits::parse(*JSONValue::parse(text)); }

Date unix(std::int64_t seconds) { return Date{} + std::chrono::seconds(seconds); }

TEST(AgentUsageLimitsTest, ReadsWindowsAndRejections) {
  EXPECT_FALSE(limitsOf(R"({"type":"rate_limit_event"})"));
  EXPECT_FALSE(limitsOf(R"({"rate_limit_info":{"status":"rejected","rateLimitType":"other"}})"));
  // A utilization written as text doesn't count, and without a usable window there are no limits
  // at all.
  EXPECT_FALSE(limitsOf(R"({"rate_limit_info":{"unifiedWindows":{"five_hour":{"utilization":"0.5"}}}})"));

  const auto allowed = limitsOf(
      R"({"rate_limit_info":{"status":"allowed","isUsingOverage":"yes","unifiedWindows":{"five_hour":{"utilization":0.42,"resetsAt":100}}}})");
  // The overage flag is true only for a JSON boolean, so "yes" reads as false.
  EXPECT_EQ(allowed, (AgentUsageLimits{"allowed", false, AgentUsageLimits::Window{0.42, unix(100)}, std::nullopt}));

  const auto week = limitsOf(R"({"rate_limit_info":{"status":"rejected","rateLimitType":"seven_day","resetsAt":50}})");
  // A rejection that names a window without reporting it yields a full one, 1.0, with the reset
  // time of the rejection.
  EXPECT_EQ(week, (AgentUsageLimits{"rejected", false, std::nullopt, AgentUsageLimits::Window{1.0, unix(50)}}));

  const auto kept = limitsOf(
      R"({"rate_limit_info":{"status":"rejected","rateLimitType":"five_hour","resetsAt":9,"unifiedWindows":{"five_hour":{"utilization":1}}}})");
  // A reported window wins over the rejection: the reset time 9 isn't merged into it.
  EXPECT_EQ(kept->session, (AgentUsageLimits::Window{1.0, std::nullopt}));
}

TEST(AgentUsageLimitsTest, RefreshingEmptiesPassedWindows) {
  const AgentUsageLimits limits{"rejected", true, AgentUsageLimits::Window{1.0, unix(100)},
                                AgentUsageLimits::Window{0.3, std::nullopt}};
  EXPECT_EQ(limits.refreshed(unix(99)), limits);
  // The reset moment itself already counts as passed. The session drops to 0 and loses its reset
  // time, and the status returns to allowed. The overage flag stays, and so does the week, which
  // has no reset time to pass.
  EXPECT_EQ(limits.refreshed(unix(100)),
            (AgentUsageLimits{"allowed", true, AgentUsageLimits::Window{0, std::nullopt}, limits.week}));
}

// The stored copy writes dates as seconds since 2001 and refuses a copy
// without the required keys.
TEST(AgentUsageLimitsTest, StoredFormRoundTripsAndRequiresItsKeys) {
  // The first number is the distance from 1970 to 2001 in seconds, so the stored date comes out as
  // 90.
  const AgentUsageLimits limits{"rejected", true, AgentUsageLimits::Window{0.5, unix(978'307'200 + 90)},
                                AgentUsageLimits::Window{1.0, std::nullopt}};
  const Json json = encodeJson(limits);
  EXPECT_EQ(json, Json::parse(R"({"status":"rejected","isUsingOverage":true,
      "session":{"utilization":0.5,"resetsAt":90},"week":{"utilization":1.0}})"));
  EXPECT_EQ(decodeJson<AgentUsageLimits>(json), limits);
  EXPECT_EQ(decodeJson<AgentUsageLimits>(Json::parse(R"({"status":"allowed","isUsingOverage":false})")),
            (AgentUsageLimits{"allowed", false, std::nullopt, std::nullopt}));
  // A window may be absent, but one that is present needs its utilization, or the whole copy is
  // refused.
  for (const char* broken : {R"({"isUsingOverage":false})", R"({"status":"allowed","isUsingOverage":"no"})",
                             R"({"status":"allowed","isUsingOverage":false,"week":{"resetsAt":1}})"})
    EXPECT_FALSE(decodeJson<AgentUsageLimits>(Json::parse(broken))) << broken;
}

}  // namespace
}  // namespace quarnel
