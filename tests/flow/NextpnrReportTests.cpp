/*
 * Feeds JSON text to NextpnrReport::read and compares the resources, clocks and critical paths it
 * returns. Small inline reports pin down sorting, sums and optional values, and a stored report
 * checks them together on a full one. Absent sections give empty lists, but a malformed entry
 * makes the whole read fail.
 */
#include "flow/NextpnrReport.hpp"

#include "BuildFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(NextpnrReport, EmptyObjectGivesNothing) {
  EXPECT_EQ(NextpnrReport::read("{}").value(), NextpnrReport::Contents{});
}

TEST(NextpnrReport, SortsResourcesAndClocksByName) {
  const auto r = NextpnrReport::read(R"({
    "utilization": {"TRELLIS_SLICE": {"used": 5, "available": 10}, "DCCA": {"used": 1, "available": 56},
                    "EHXPLLL": {"used": 0, "available": 2}},
    "fmax": {"z": {"achieved": 50.5, "constraint": 12}, "a": {"achieved": 20}}})").value();
  ASSERT_EQ(r.resources.size(), 3u);
  EXPECT_EQ(r.resources[0].name, "DCCA");
  EXPECT_EQ(r.resources[1].name, "EHXPLLL");
  EXPECT_EQ(r.resources[2], (BuildReport::Resource{"TRELLIS_SLICE", 5, 10}));
  // A clock without a constraint keeps its achieved frequency and has no target, rather than a
  // target of zero.
  EXPECT_EQ(r.clocks, (std::vector<BuildReport::ClockTiming>{{"a", 20, std::nullopt}, {"z", 50.5, 12.0}}));
}

TEST(NextpnrReport, CriticalPathSumsDelaysAndKeepsFirstSources) {
  const auto r = NextpnrReport::read(R"({"critical_paths": [
    {"from": "a", "to": "b", "path": [{"delay": 0.5, "sources": ["a.v:3", "b.v:7"]},
                                      {"delay": 1.25, "sources": ["b.v:7", "c.v:1"]}, {"delay": 2.0}]},
    {"from": "c", "to": "d", "path": []}]})").value();
  // The delay is 0.5 + 1.25 + 2.0 = 3.75. Sources keep their first-seen order, so b.v:7 appears
  // once, and the segment without sources still adds its delay. A path with no segments is kept
  // with delay 0.
  EXPECT_EQ(r.criticalPaths, (std::vector<BuildReport::CriticalPath>{{"a", "b", 3.75, {"a.v:3", "b.v:7", "c.v:1"}},
                                                                      {"c", "d", 0, {}}}));
}

TEST(NextpnrReport, BadShapesFailWhole) {
  // Each text breaks one rule: the input is a JSON object, counts are whole, and used, available,
  // path, delay and achieved are required where their entry appears.
  for (const char* text : {
           "not json", "[]", R"({"utilization": {"LUT": {"used": 12.5, "available": 20}}})",
           R"({"utilization": {"LUT": {"used": 1}}})", R"({"critical_paths": [{"from": "a", "to": "b"}]})",
           R"({"critical_paths": [{"from": "a", "to": "b", "path": [{"sources": []}]}]})",
           R"({"fmax": {"clk": {"constraint": 12}}})",
       })
    EXPECT_FALSE(NextpnrReport::read(text).has_value()) << text;
}

TEST(NextpnrReport, RealReport) {
  const auto r = NextpnrReport::read(test::buildFixture("report_ok.json")).value();
  ASSERT_EQ(r.resources.size(), 6u);
  EXPECT_EQ(r.resources.front(), (BuildReport::Resource{"ICESTORM_LC", 27, 1280}));
  EXPECT_EQ(r.resources.back(), (BuildReport::Resource{"SB_WARMBOOT", 0, 1}));
  ASSERT_EQ(r.clocks.size(), 1u);
  // The clock's name is compared through cleanNetName, so the check doesn't depend on how the
  // report decorates it.
  EXPECT_EQ(cleanNetName(r.clocks[0].name), "clk");
  EXPECT_NEAR(r.clocks[0].achievedMHz, 194.33, 0.01);
  EXPECT_EQ(r.clocks[0].targetMHz, 12.0);
  ASSERT_EQ(r.criticalPaths.size(), 2u);
  EXPECT_EQ(r.criticalPaths[1].to, "<async>");
  EXPECT_NEAR(r.criticalPaths[1].delayNs, 0.54 + 1.645, 1e-6);
}

}  // namespace
}  // namespace quarnel
