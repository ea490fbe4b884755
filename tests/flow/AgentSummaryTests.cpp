/*
 * Checks which stored build run supplies the logic analyzer and virtual input layouts. Each case
 * describes a few runs; the test saves them as real records in a temporary project's history and
 * asks AgentSummary for the layouts. The newest run whose pack phase succeeded decides, even if it
 * has no analyzer. Runs are ordered by start time, and by the age of the record file when the
 * starts are equal.
 */
#include "flow/AgentSummary.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;

struct StoredRun {
  int started = 0;  ///< seconds after a fixed day
  std::vector<std::pair<BuildReportPhase, Status>> reports;
  std::optional<std::string> analyzer;  ///< the layout's "clock", naming it
  int fileAge = 0;                      ///< seconds the record file is older
};

struct LayoutCase {
  std::string name;
  std::vector<StoredRun> runs;
  // The name held by the layout that should be found, or nothing if no layout is expected.
  std::optional<std::string> expected;
};

// Gives each run a random id, so runs with the same start are still saved as separate records. The
// virtual inputs are the same in each run.
BuildRun makeRun(const StoredRun& stored) {
  BuildRun run;
  run.id = Uuid::random();
  run.started = Date(std::chrono::sys_seconds(std::chrono::seconds(1'800'000'000 + stored.started)));
  for (const auto& [phase, status] : stored.reports) {
    BuildReport report;
    report.phase = phase;
    report.status = status;
    run.reports.push_back(report);
  }
  // Without an analyzer the field stays unset, which is how a run that packed without one is told
  // apart.
  if (stored.analyzer) run.logicAnalyzer = Json{{"clock", *stored.analyzer}};
  run.virtualInputs = Json{{"clock", "vin"}};
  return run;
}

class AgentSummaryLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(AgentSummaryLayouts, ComeFromTheNewestRunThatPacked) {
  test::TempFolder folder;
  const RunHistory history = RunHistory::forProject(folder.path());
  // Taken once, so that the file ages of one case are all measured from the same moment.
  const auto now = fs::file_time_type::clock::now();
  for (const auto& stored : GetParam().runs) {
    const BuildRun run = makeRun(stored);
    ASSERT_TRUE(history.save(run));
    // Must follow the save, which creates the file. Setting the time by hand makes the order
    // independent of how fast the records were written.
    fs::last_write_time(history.folder / (run.id.lowerText() + ".json"), now - std::chrono::seconds(stored.fileAge));
  }
  // A record that does not parse must be passed over without spoiling the lookup, also when it is
  // the only one.
  folder.write("build/.reports/broken.json", "{ not json");
  const auto layout = AgentSummary::latestAnalyzerLayout(history);
  EXPECT_EQ(layout ? std::optional((*layout)["clock"].get<std::string>()) : std::nullopt, GetParam().expected);
  // Both lookups stop at the same run.
  if (GetParam().expected) { EXPECT_EQ(AgentSummary::latestVirtualInputLayout(history), (Json{{"clock", "vin"}})); }
}

const std::vector<std::pair<BuildReportPhase, Status>> packed{{BuildReportPhase::synthesis, Status::succeeded},
                                                   {BuildReportPhase::placeAndRoute, Status::succeeded},
                                                   {BuildReportPhase::pack, Status::succeeded}};
// Stops at placement with no pack report at all, unlike the cases below whose pack report failed
// or was cancelled.
const std::vector<std::pair<BuildReportPhase, Status>> placementFailed{{BuildReportPhase::synthesis, Status::succeeded},
                                                            {BuildReportPhase::placeAndRoute, Status::failed}};

// In newestPackedWithoutAnalyzer the search ends at run 2 and does not fall back to "old". In
// firstPackReportCounts a failed pack report comes before a successful one, so the run does not
// count as packed. The last case has equal starts, and the file 10 seconds old beats the one of
// 50. Names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Histories, AgentSummaryLayouts,
    testing::Values(
        LayoutCase{"noHistory", {}, std::nullopt},
        LayoutCase{"newestFailedInPlacement", {{1, packed, "old"}, {2, placementFailed, "new"}}, "old"},
        LayoutCase{"newestPackFailed", {{1, packed, "old"}, {2, {{BuildReportPhase::pack, Status::failed}}, "new"}}, "old"},
        LayoutCase{"newestPackCancelled", {{1, packed, "old"}, {2, {{BuildReportPhase::pack, Status::cancelled}}, "new"}}, "old"},
        LayoutCase{"newestPackedWithoutAnalyzer", {{1, packed, "old"}, {2, packed, std::nullopt}}, std::nullopt},
        LayoutCase{"firstPackReportCounts",
                   {{1, packed, "old"}, {2, {{BuildReportPhase::pack, Status::failed}, {BuildReportPhase::pack, Status::succeeded}}, "new"}},
                   "old"},
        LayoutCase{"sameStartNewerFileWins", {{1, packed, "stale", 50}, {1, packed, "fresh", 10}}, "fresh"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
