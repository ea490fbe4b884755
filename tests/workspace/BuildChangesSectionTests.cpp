// The report's "Changes" section and the console's one-sentence summary of
// what moved between two builds.

#include "workspace/WorkspaceTestSupport.hpp"

#include "support/Date.hpp"
#include "workspace/BuildChangesSection.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Tone = BuildPresentation::Tone;
using BuildReportStatus = BuildReport::Status;
using Severity = BuildDiagnostic::Severity;
using Changes = test::InUSEnglish;

// A run with a single synthesis report, whose status is the outcome the comparison looks at. The
// start is fixed, so the texts that name the build don't depend on the day the test runs.
BuildRun runEndingIn(BuildReportStatus status) {
  BuildRun run;
  run.started = Date(std::chrono::sys_days{std::chrono::year{2026} / 12 / 1} + std::chrono::hours{9});
  BuildReport report;
  report.phase = BuildReport::Phase::synthesis;
  report.status = status;
  run.reports.push_back(report);
  return run;
}

// Two runs that differ at most in their status. A test adds just the changes it is about, so
// whatever else shows up in a row or summary is an error.
BuildComparison comparison(BuildReportStatus before = BuildReportStatus::succeeded, BuildReportStatus after = BuildReportStatus::succeeded) {
  BuildComparison c;
  c.earlier = runEndingIn(before);
  c.later = runEndingIn(after);
  return c;
}

// The opening that summaries of a change share. It formats the time with the same function as the
// section, so the expected text holds in any time zone.
std::string prefix(const BuildComparison& c) { return "Compared with the build of " + localDateTimeText(c.earlier.started); }

// A build cancelled before it had figures differs only in its status: the
// section says there is nothing to compare instead of showing no line.
TEST_F(Changes, ASectionWithoutRowsSaysWhy) {
  EXPECT_EQ(BuildChangesSection::emptyText(comparison()), BuildChangesSection::noChangeText);
  const auto cancelled = comparison(BuildReportStatus::succeeded, BuildReportStatus::cancelled);
  ASSERT_TRUE(BuildChangesSection::rows(cancelled).empty());
  EXPECT_EQ(BuildChangesSection::emptyText(cancelled), BuildChangesSection::notComparedText);
  // One changed resource is enough for a row, so the section needs no explanation even though the
  // later build was cancelled.
  auto moved = cancelled;
  moved.resources = {{"LUT4", 10, 12, 1280}};
  EXPECT_EQ(BuildChangesSection::emptyText(moved), std::nullopt);
}

TEST_F(Changes, SeedAndToolchainAloneAreNoChangeButAreNamed) {
  auto c = comparison();
  // The value before stays unset and is named "default"; the missing toolchain of the earlier run
  // is shown as a dash. Neither makes a row.
  c.seedAfter = 3;
  c.later.toolchain = "2024-11-01";
  EXPECT_TRUE(BuildChangesSection::rows(c).empty());
  EXPECT_EQ(BuildChangesSection::settingsChanges(c),
            (std::vector<std::string>{"seed 3 (was default)", "toolchain 2024-11-01 (was \u2013)"}));
  // With nothing else changed the summary calls the builds the same and leaves the settings out;
  // they are found in `settingsChanges` alone.
  EXPECT_EQ(BuildChangesSection::summary(c), "Same as the build of " + localDateTimeText(c.earlier.started) +
                                                 ": no change in resources, timing or problems.");
}

TEST_F(Changes, AStatusChangeAloneIsTheWholeSummary) {
  const auto fails = comparison(BuildReportStatus::succeeded, BuildReportStatus::failed);
  EXPECT_TRUE(BuildChangesSection::rows(fails).empty());
  EXPECT_EQ(BuildChangesSection::summary(fails), prefix(fails) + ": the build fails now");
  // A cancelled build reads like a failed one in the summary, although `emptyText` treats a
  // cancelled comparison as one without figures.
  const auto cancelled = comparison(BuildReportStatus::succeeded, BuildReportStatus::cancelled);
  EXPECT_EQ(BuildChangesSection::summary(cancelled), prefix(cancelled) + ": the build fails now");
  const auto again = comparison(BuildReportStatus::failed, BuildReportStatus::succeeded);
  EXPECT_EQ(BuildChangesSection::summary(again), prefix(again) + ": the build succeeds again");
}

// Each case pairs a clock with the row and the words expected for it. An empty summary marks a
// case that must not give a row at all.
TEST_F(Changes, ClockRowsAndTheirWords) {
  struct Case {
    BuildComparison::ClockChange clock;
    BuildChangesSection::Row row;
    std::string summary;
  };
  // After the two names come the frequency before and after, the target, and whether timing was
  // met before and after. The percentage is relative to the earlier value: 100 to 90 is -10.0%,
  // and 90 to 100 is 10 / 90, or +11.1%. Losses are orange and gains stay secondary. With only one
  // of the two frequencies there is no percentage, just a dash on the empty side.
  const std::vector<Case> cases{
      {{"clk$glb", "clk", std::nullopt, 14.5, std::nullopt, std::nullopt, std::nullopt},
       {"clock", Tone::secondary, "", "clk", "clk$glb", "\u2013 \u2192 14.50 MHz", "", Tone::secondary},
       "clk new: 14.50 MHz"},
      {{"clk", "clk", 14.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {"clock", Tone::secondary, "", "clk", "clk", "14.50 \u2192 \u2013 MHz", "", Tone::secondary},
       "clk gone"},
      {{"clk", "clk", 100, 90, 95, true, false},
       {"xmark.octagon.fill", Tone::red, "Met timing before, misses it now", "clk", "clk", "100.00 \u2192 90.00 MHz",
        "-10.0%", Tone::orange},
       "clk 100.00 \u2192 90.00 MHz (now misses 95.00 MHz)"},
      {{"clk", "clk", 90, 100, 95, false, true},
       {"checkmark.circle.fill", Tone::green, "Missed timing before, meets it now", "clk", "clk",
        "90.00 \u2192 100.00 MHz", "+11.1%", Tone::secondary},
       "clk 90.00 \u2192 100.00 MHz (now meets 95.00 MHz)"},
      {{"clk", "clk", 100, 100.004, 12, true, true}, {}, ""},  // moved less than 0.01 MHz: not a change
  };
  for (const auto& [clock, row, summary] : cases) {
    auto c = comparison();
    c.clocks = {clock};
    const auto rows = BuildChangesSection::rows(c);
    // Here the comparison itself counts as empty, not only its rows: 100 to 100.004 is a move of
    // 0.004 MHz. The loop goes on at once, as there is no first row to look at.
    if (summary.empty()) {
      EXPECT_TRUE(rows.empty());
      EXPECT_TRUE(c.isEmpty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << summary;
    EXPECT_EQ(rows.front(), row) << summary;
    EXPECT_EQ(BuildChangesSection::summary(c), prefix(c) + ": " + summary);
  }
}

TEST_F(Changes, ResourcesAreCappedAtFourInTheSummary) {
  auto c = comparison();
  // Values are before, after and available. A missing before means new, a missing after means
  // gone, and GB with 2 on both sides is no change. PLL going from 0 to 1 is an ordinary increase,
  // since both values are there.
  c.resources = {{"LUT4", 10, 12, 1280}, {"DFF", 5, 1, 1280}, {"RAM", std::nullopt, 2, 16},
                 {"IO", 4, std::nullopt, 96}, {"PLL", 0, 1, 1}, {"GB", 2, 2, 8}};
  const auto rows = BuildChangesSection::rows(c);
  ASSERT_EQ(rows.size(), 5u);  // GB did not change
  EXPECT_EQ(rows[0], (BuildChangesSection::Row{"arrow.up", Tone::secondary, "", "LUT4", "", "10 \u2192 12 / 1280", "+2"}));
  EXPECT_EQ(rows[1].symbol, "arrow.down");
  EXPECT_EQ(rows[1].change, "-4");
  EXPECT_EQ(rows[3].values, "4 \u2192 \u2013 / 96");
  // A resource that is gone points down like one that shrank, although there is no difference to
  // compute.
  EXPECT_EQ(rows[3].symbol, "arrow.down");
  // Five resources changed: the first four are named in their order, and PLL is only counted in "1
  // more resources".
  EXPECT_EQ(BuildChangesSection::summary(c),
            prefix(c) + ": LUT4 +2 (12), DFF -4 (1), RAM new (2), IO gone, 1 more resources");
  // Removes PLL, the fifth item. Exactly four changes are left, so all are named and the closing
  // count disappears.
  c.resources.erase(c.resources.begin() + 4);
  EXPECT_EQ(BuildChangesSection::summary(c), prefix(c) + ": LUT4 +2 (12), DFF -4 (1), RAM new (2), IO gone");
}

TEST_F(Changes, InstancesProblemsAndSettingsInTheirOrder) {
  auto c = comparison();
  InstanceUsage::Counts counts;
  counts.lut = 3;
  counts.ff = 1;
  // The empty path is the top module, shown as "(top)". It has no counts on either side, which
  // gives a new instance with zeros. The other two have counts on one side only, so their whole
  // size is the difference: +3 and +1 for the new one, -3 and -1 for the old.
  c.instances = {{"", std::nullopt, std::nullopt}, {"u_uart", std::nullopt, counts}, {"u_old", counts, std::nullopt}};
  c.newProblems = {{Severity::error, "broke"}, {Severity::warning, "odd"}};
  c.resolvedProblems = {{Severity::info, "fine now"}};
  // Only the earlier seed is set, so the later one is called "default", the reverse of the test on
  // seed and toolchain.
  c.seedBefore = 2;
  const auto rows = BuildChangesSection::rows(c);
  // Rows hold the instances alone; problems come from `problemLines`, and the seed gets no row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "(top)");
  EXPECT_EQ(rows[0].values, "LUTs 0, FFs 0");
  EXPECT_EQ(rows[0].change, "new instance");
  EXPECT_EQ(rows[1].values, "LUTs +3, FFs +1");
  EXPECT_EQ(rows[1].change, "new instance");
  EXPECT_EQ(rows[2].values, "LUTs -3, FFs -1");
  EXPECT_EQ(rows[2].change, "instance gone");
  // New problems come first, coloured by severity, then the resolved ones, which are secondary.
  const auto lines = BuildChangesSection::problemLines(c);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].tone, Tone::red);
  EXPECT_EQ(lines[1].tone, Tone::orange);
  EXPECT_EQ(lines[2], (BuildChangesSection::ProblemLine{"minus.circle", Tone::secondary, "fine now",
                                                        "Gone since the earlier build", true}));
  // The order is new problems, gone problems, instances, settings. The seed is named here because
  // something else changed too; by itself it would not appear in the summary.
  EXPECT_EQ(BuildChangesSection::summary(c),
            prefix(c) + ": 2 new problems, 1 problem gone, 3 instances changed, seed default (was 2)");
}

}  // namespace
}  // namespace quarnel
