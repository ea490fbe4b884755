/*
 * Feeds hand-made finished tool runs to BuildReport::summary and compares the resulting reports
 * field by field. A test fills a step through one helper, then overrides what it needs:
 * termination, log text, report bytes, arguments or plan. The expectations fix which source wins
 * when several speak: cancellation before timeout before signal, and a constraint merge before the
 * command line's own file. Artifact lists are compared in order, so reordering them breaks the
 * tests.
 */
#include "flow/BuildReport.hpp"
#include "flow/FinishedBuildStep.hpp"

#include "BuildFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Kind = BuildReport::Artifact::Kind;
using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;
using test::buildFixture;

// The artifact expectations draw on these paths: the netlist after synthesis, the .asc after
// placement, the .bin after packing and the report. The bare folder "build" is in the plan too,
// but no expected list names it.
BuildPlan icePlan() {
  BuildPlan plan;
  plan.artifacts = {"build", "build/counter.json", "build/counter.asc", "build/counter.bin", "build/report.json"};
  return plan;
}

FinishedBuildStep step(BuildReportPhase phase, std::string tool, int exitCode, std::string output = "") {
  FinishedBuildStep s;
  s.phase = phase;
  s.tool = std::move(tool);
  s.executable = "/usr/bin/" + s.tool;
  s.result.termination = StepResult::Exited{exitCode};
  s.result.duration = 1'500'000'000'000'000'000LL;
  s.output = std::move(output);
  s.plan = icePlan();
  return s;
}

TEST(BuildReportSummary, SilentFailureExplainsItself) {
  // With no output there is no tool message to quote, so the summary makes its own sentence from
  // the tool's name and exit status. The artifact list stays empty although the plan names a
  // netlist, because the run failed.
  auto s = step(BuildReportPhase::synthesis, "yosys", 1);
  s.arguments = {"-q", "build/synth.ys"};
  const auto r = BuildReport::summary(s);
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.artifacts.empty());
  EXPECT_EQ(r.commandLine, (std::vector<std::string>{"/usr/bin/yosys", "-q", "build/synth.ys"}));
  EXPECT_EQ(r.duration, s.result.duration);
  EXPECT_EQ(r.diagnostics, (std::vector<BuildDiagnostic>{{BuildDiagnostic::Severity::error,
                                                          "yosys ended with exit status 1.", {}, {}, {}, "yosys",
                                                          Code::toolFailed}}));
}

// The steps are copied from one another, so the last one carries signal, timeout and cancellation
// together. That pins the precedence: a later flag must override the message of the earlier one.
TEST(BuildReportSummary, SignalsTimeOutsAndCancellation) {
  auto killed = step(BuildReportPhase::pack, "icepack", 0);
  killed.result.termination = StepResult::Signaled{9};
  auto r = BuildReport::summary(killed);
  // A run ended by a signal has no exit status. The empty optional keeps it apart from a clean
  // exit with 0.
  EXPECT_EQ(r.exitStatus, std::nullopt);
  EXPECT_EQ(r.diagnostics.at(0).message, "icepack was terminated by signal 9 (SIGKILL).");
  EXPECT_EQ(r.diagnostics.at(0).code, Code::toolFailed);

  auto slow = killed;
  slow.result.timedOut = true;
  r = BuildReport::summary(slow);
  EXPECT_EQ(r.diagnostics.at(0).message, "icepack took too long and was stopped.");
  EXPECT_EQ(r.diagnostics.at(0).code, Code::timedOut);

  auto cancelled = slow;
  cancelled.result.wasCancelled = true;
  // A cancelled step reports no error at all, even with the signal and the timeout still set in
  // its result.
  r = BuildReport::summary(cancelled);
  EXPECT_EQ(r.status, Status::cancelled);
  EXPECT_TRUE(r.diagnostics.empty());
}

TEST(BuildReportSummary, RealSynthesisOutcomes) {
  auto bad = step(BuildReportPhase::synthesis, "yosys", 1, buildFixture("yosys_syntax.log"));
  bad.logPath = "build/.reports/x/synthesis.log";
  auto r = BuildReport::summary(bad);
  EXPECT_EQ(r.status, Status::failed);
  // The count matters: once the log yields an error, the general sentence about the exit status is
  // not added to it.
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].code, Code::syntaxError);
  EXPECT_EQ(r.diagnostics[0].file, "src/bad.v");
  EXPECT_EQ(r.diagnostics[0].line, 3);
  // The log is listed although the run failed, because the step has a log path. The successful run
  // below has none and lists only its netlist.
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::log, "build/.reports/x/synthesis.log"}}));
  EXPECT_EQ(r.logPath, bad.logPath);

  r = BuildReport::summary(step(BuildReportPhase::synthesis, "yosys", 1, buildFixture("yosys_missingport.log")));
  EXPECT_EQ(r.diagnostics.at(0).code, Code::missingPort);

  r = BuildReport::summary(step(BuildReportPhase::synthesis, "yosys", 0, buildFixture("yosys_tristate.log")));
  EXPECT_EQ(r.status, Status::succeeded);
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::netlist, "build/counter.json"}}));
}

TEST(BuildReportSummary, RealPlacementWithReport) {
  auto s = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 0, buildFixture("pnr_ok.log"));
  s.reportBytes = buildFixture("report_ok.json");
  const auto r = BuildReport::summary(s);
  EXPECT_EQ(r.status, Status::succeeded);
  ASSERT_TRUE(r.utilization);
  // Resources come sorted by name here, which is what makes the front entry predictable: 27 of
  // 1280 used.
  EXPECT_EQ(r.utilization->front(), (BuildReport::Resource{"ICESTORM_LC", 27, 1280}));
  EXPECT_TRUE(std::is_sorted(r.utilization->begin(), r.utilization->end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  ASSERT_TRUE(r.timing);
  ASSERT_EQ(r.timing->clocks.size(), 1u);
  EXPECT_EQ(cleanNetName(r.timing->clocks[0].name), "clk");
  EXPECT_EQ(r.timing->clocks[0].targetMHz, 12.0);
  EXPECT_EQ(r.timing->criticalPaths.size(), 2u);
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::report, "build/report.json"},
                                                             {Kind::placed, "build/counter.asc"}}));
}

TEST(BuildReportSummary, RealPlacementFailures) {
  auto timing = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 1, buildFixture("pnr_timing.log"));
  timing.reportBytes = buildFixture("report_timing.json");
  auto r = BuildReport::summary(timing);
  EXPECT_EQ(r.status, Status::failed);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].code, Code::timingFailed);
  // The report is read for a failed run too, so the missed 500 MHz target is still shown.
  EXPECT_EQ(r.timing->clocks.at(0).targetMHz, 500.0);
  // The plan's .asc is left out because placement exited with 1, while the report that did arrive
  // is kept.
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::report, "build/report.json"}}));

  auto badPin = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 255, buildFixture("pnr_badpin.log"));
  badPin.arguments = {"--hx1k", "--pcf", "badpin.pcf"};
  r = BuildReport::summary(badPin);
  EXPECT_EQ(r.diagnostics.at(0).code, Code::pinNotInPackage);
  // The file comes from the argument after --pcf and the line from the log.
  EXPECT_EQ(r.diagnostics.at(0).file, "badpin.pcf");
  EXPECT_EQ(r.diagnostics.at(0).line, 9);
  // Neither a report nor figures from the log: both parts stay empty optionals, which differ from
  // an empty list.
  EXPECT_EQ(r.utilization, std::nullopt);
  EXPECT_EQ(r.timing, std::nullopt);

  auto unmatched = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 0, buildFixture("pnr_unmatched.log"));
  unmatched.arguments = {"--pcf", "unmatched.pcf"};
  r = BuildReport::summary(unmatched);
  EXPECT_EQ(r.status, Status::succeeded);
  EXPECT_EQ(r.diagnostics.at(0).severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(r.diagnostics.at(0).file, "unmatched.pcf");
  EXPECT_EQ(r.diagnostics.at(0).line, 10);
  // Without a report the log's table and clocks stand in.
  EXPECT_EQ(r.utilization->size(), 6u);
  EXPECT_EQ(r.timing->clocks.size(), 1u);
  EXPECT_TRUE(r.timing->criticalPaths.empty());

  r = BuildReport::summary(step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 255, buildFixture("pnr_big.log")));
  EXPECT_EQ(r.diagnostics.back().code, Code::doesNotFit);
  // Usage is not capped at what the device has, so an overfull design shows 2677 of 1280.
  EXPECT_EQ(r.utilization->at(0), (BuildReport::Resource{"ICESTORM_LC", 2677, 1280}));
}

TEST(BuildReportSummary, ErrorLineFailsACleanExit) {
  auto s = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 0, "ERROR: something broke\n");
  // An empty JSON object is still a readable report: utilization becomes an empty list instead of
  // nullopt, and the report counts as an artifact.
  s.reportBytes = "{}";
  const auto r = BuildReport::summary(s);
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.utilization, std::vector<BuildReport::Resource>{});
  EXPECT_EQ(r.timing, std::nullopt);
  // The placed file goes by the exit status, not by the report's status: the tool exited with 0,
  // so it is listed although the error line made the step fail.
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::report, "build/report.json"},
                                                             {Kind::placed, "build/counter.asc"}}));
}

TEST(BuildReportSummary, ResourceLimitsAndHalfRAM) {
  auto s = step(BuildReportPhase::placeAndRoute, "nextpnr-himbaechel", 0,
                "Info: Device utilisation:\nInfo:   RAM_HALF:   6/  40   15%\n");
  s.reportBytes = R"({"utilization": {"DSP": {"used": 1, "available": 8}, "IO": {"used": 10, "available": 39},
                      "LUT4": {"used": 100, "available": 7680}, "RAM_HALF": {"used": 4, "available": 40}}})";
  // The limits select, order and cap the rows. LUT4 drops from 7680 to 5280 and DSP from 8 to 0,
  // RAM_HALF keeps 40 because its limit of 100 is higher, and IO has no limit and disappears.
  // RAM_HALF's used count is 6 from the log, not 4 from the report, as the larger one is taken.
  s.plan.resourceLimits = std::vector<BuildPlan::ResourceLimit>{{"LUT4", 5280}, {"DSP", 0}, {"RAM_HALF", 100}};
  auto r = BuildReport::summary(s);
  EXPECT_EQ(*r.utilization, (std::vector<BuildReport::Resource>{{"LUT4", 100, 5280}, {"DSP", 1, 0}, {"RAM_HALF", 6, 40}}));
  // An empty list of limits is not the same as no list: it leaves no rows.
  s.plan.resourceLimits = std::vector<BuildPlan::ResourceLimit>{};
  EXPECT_EQ(BuildReport::summary(s).utilization, std::vector<BuildReport::Resource>{});

  // The count is raised and not simply replaced, so 9 stands against 6.
  EXPECT_EQ(BuildReport::raiseHalfRAM({{"RAM_HALF", 9, 40}}, {{"RAM_HALF", 6, 40}}),
            (std::vector<BuildReport::Resource>{{"RAM_HALF", 9, 40}}));
}

TEST(BuildReportSummary, ConstraintsFileForPlacerMessages) {
  EXPECT_EQ(BuildReport::constraintsArgument({"--pcf", "top.pcf"}), "top.pcf");
  // A flag at the very end has no value to read, which must give nullopt and not a read past the
  // list.
  EXPECT_EQ(BuildReport::constraintsArgument({"--json", "x", "--pcf"}), std::nullopt);
  EXPECT_EQ(BuildReport::constraintsArgument({"--vopt", "cst=board.cst"}), "board.cst");
  EXPECT_EQ(BuildReport::constraintsArgument({"--lpf", "a.lpf", "--pcf", "b.pcf"}), "a.lpf");

  auto s = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 1, "ERROR: bad (on line 4)\n");
  s.arguments = {"--pcf", "ignored.pcf"};
  // A merge in the plan takes precedence over the --pcf argument. With a single input and a
  // frequency set, the message is filed at that input. Once the frequency is reset, it is filed at
  // the merged file.
  s.plan.constraintMerge = BuildPlan::ConstraintMerge{{"board.pcf"}, "build/merged.pcf", ConstraintFormat::pcf, false, 12.0};
  EXPECT_EQ(BuildReport::summary(s).diagnostics.at(0).file, "board.pcf");
  s.plan.constraintMerge->frequencyMHz.reset();
  EXPECT_EQ(BuildReport::summary(s).diagnostics.at(0).file, "build/merged.pcf");

  // Messages about merged lines are filed at the input's own file and line.
  s = step(BuildReportPhase::placeAndRoute, "nextpnr-ice40", 1,
           "Warning: unmatched constraint 'RX' (on line 13)\n"
           "ERROR: Pullup resistance can only be set on UP5K/UP3K (on line 14)\n"
           "ERROR: odd (on line 2)\n");
  s.plan.constraintMerge = BuildPlan::ConstraintMerge{
      {"board.pcf", "extra.pcf"}, "build/constraints.pcf", ConstraintFormat::pcf, false, std::nullopt, {{4, 6}, {13, 2}}};
  const auto diagnostics = BuildReport::summary(s).diagnostics;
  ASSERT_EQ(diagnostics.size(), 3u);
  // The number inside the message text is rewritten as well, so that text and line field agree.
  EXPECT_EQ(diagnostics[0].message, "unmatched constraint 'RX' (on line 1)");
  EXPECT_EQ(diagnostics[0].file, "extra.pcf");
  EXPECT_EQ(diagnostics[0].line, 1);
  EXPECT_EQ(diagnostics[1].message, "Pullup resistance can only be set on UP5K/UP3K (on line 2)");
  EXPECT_EQ(diagnostics[1].file, "extra.pcf");
  EXPECT_EQ(diagnostics[1].line, 2);
  EXPECT_EQ(diagnostics[2].message, "odd (on line 2)");
  EXPECT_EQ(diagnostics[2].file, "build/constraints.pcf");
}

TEST(BuildReportSummary, VendorFlows) {
  auto s = step(BuildReportPhase::pack, "quartus", 0, "Error (1): boom\n");
  s.plan.quartus = QuartusInputs{"MAX 10", "10M08SAE144C8G", "top"};
  s.folder = "/remote/job";
  std::optional<std::string> seenFolder;
  // The reader returns the first five characters of what it is handed, so "Error" in the report
  // proves that it saw the step's output. The captured variable shows that the step's folder
  // reached it.
  s.vendorLogReader = [&](std::string_view output, const std::optional<std::string>& folder) {
    seenFolder = folder;
    return std::vector<BuildDiagnostic>{
        {BuildDiagnostic::Severity::warning, std::string(output.substr(0, 5)), {}, {}, {}, "quartus", {}}};
  };
  auto r = BuildReport::summary(s);
  EXPECT_EQ(seenFolder, "/remote/job");
  EXPECT_EQ(r.diagnostics.at(0).message, "Error");
  // The flash image is not among the plan's artifacts. Its path is built from the Quartus top
  // name, with .pof for this family and .rpd for the one checked at the end.
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::bitstream, "build/counter.bin"},
                                                             {Kind::flashImage, "build/top.pof"}}));

  s.phase = BuildReportPhase::placeAndRoute;
  // Bytes that are not JSON give no utilization, and the report is not listed as an artifact
  // either.
  s.reportBytes = "not json";
  r = BuildReport::summary(s);
  EXPECT_EQ(r.utilization, std::nullopt);
  EXPECT_TRUE(r.artifacts.empty());
  s.reportBytes = buildFixture("report_ok.json");
  // The plan still names an .asc and the tool exited with 0, but a step with Quartus inputs lists
  // no placed file.
  EXPECT_EQ(BuildReport::summary(s).artifacts, (std::vector<BuildReport::Artifact>{{Kind::report, "build/report.json"}}));
  EXPECT_EQ(QuartusInputs({"Cyclone V", "p", "top"}).flashImagePath(), "build/top.rpd");
}

}  // namespace
}  // namespace quarnel
