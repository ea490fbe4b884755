/*
 * Builds histories of build runs by hand and checks the per-resource differences computed between
 * a run with the logic analyzer and one without. Histories list the newest run first. A run counts
 * only when its place-and-route report succeeded and carries a utilization list, so the tests put
 * unusable runs in front of usable ones.
 */
#include "flow/instrumented/LogicAnalyzerOverhead.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Difference = LogicAnalyzerOverhead::Difference;
using Status = BuildReport::Status;

/// A run whose first place-and-route report has `status` and `use` (no
/// list: no utilization), with or without the analyzer.
BuildRun placedRun(bool analyzer, std::optional<std::vector<BuildReport::Resource>> use,
                   Status status = Status::succeeded) {
  BuildRun run;
  BuildReport placed;
  placed.phase = BuildReport::Phase::placeAndRoute;
  placed.status = status;
  placed.utilization = std::move(use);
  run.reports.push_back(placed);
  // An empty object is enough: the presence of the settings marks the run, not their content.
  if (analyzer) run.logicAnalyzer = Json::object();
  return run;
}

TEST(LogicAnalyzerOverhead, ComparesTheNewestMeasuredBuildsOfEachKind) {
  const auto baseline = placedRun(false, std::vector<BuildReport::Resource>{
                                             {"LUT4", 1000, 5280}, {"DSP", 2, 8}, {"LUT4", 9, 5280}, {"IO", 4, 39}});
  const auto analyzer = placedRun(true, std::vector<BuildReport::Resource>{
                                            {"LUT4", 1412, 5280}, {"DSP", 1, 8}, {"IO", 4, 39}, {"BRAM", 2, 30}});
  const auto history = std::vector<BuildRun>{
      placedRun(true, std::vector<BuildReport::Resource>{{"LUT4", 1, 5280}}, Status::failed),  // newest, not placed
      placedRun(true, std::nullopt), analyzer, baseline};
  // Each difference is the analyzer run minus the baseline: 1412 - 1000 = 412 and 1 - 2 = -1. BRAM
  // is missing from the baseline and counts from 0.
  EXPECT_EQ(LogicAnalyzerOverhead::compare(history),
            (std::vector<Difference>{{"LUT4", 412, 5280}, {"DSP", -1, 8}, {"BRAM", 2, 30}}))
      << "the first LUT4 of the baseline counts; unchanged IO isn't listed";
  EXPECT_EQ(LogicAnalyzerOverhead::compare({baseline, analyzer}),
            LogicAnalyzerOverhead::compare({analyzer, baseline})) << "the baseline may be newer";
  EXPECT_EQ(LogicAnalyzerOverhead::compare({analyzer, analyzer}), std::nullopt) << "no build without it";
  EXPECT_EQ(LogicAnalyzerOverhead::compare({baseline}), std::nullopt) << "no build with it";
  // An empty list means both kinds were found and agree, unlike nullopt above, where there was
  // nothing to compare.
  EXPECT_EQ(LogicAnalyzerOverhead::compare({placedRun(false, analyzer.reports[0].utilization), analyzer}),
            std::vector<Difference>{}) << "the same resources";
}

}  // namespace
}  // namespace quarnel
