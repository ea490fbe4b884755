// Build summaries of real yosys, nextpnr-ice40 and icepack runs against
// what the tools themselves reported.

#include "answers/AnswerEncoding.hpp"
#include "flow/BuildFixtures.hpp"
#include "answers/BuildSummary.hpp"
#include "answers/ProjectInfo.hpp"
#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"
#include "common/TestSupport.hpp"
#include "project/FlashData.hpp"
#include "project/ProjectFile.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::AgentSummary {
namespace {

namespace fs = std::filesystem;

// Enough logic for the placement, and so the clock, to depend on the seed.
const char* multiplier =
    "module counter(input clk, output [7:0] led);\n"
    "  reg [15:0] a, b;\n"
    "  reg [31:0] p;\n"
    "  always @(posedge clk) begin\n"
    "    a <= a + 16'd1;\n"
    "    b <= b ^ {a[7:0], a[15:8]};\n"
    "    p <= a * b;\n"
    "  end\n"
    "  assign led = p[31:24];\n"
    "endmodule\n";

// Each test gets its own temporary project folder with the counter fixture, its pin constraints
// and a 12 MHz target. A test then overwrites sources or settings before it calls build, which
// saves the project and runs the real tools on it.
class AnswersRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    controller.database = *DeviceDatabase::shared();
    controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    folder.write("src/counter.v", test::buildFixture("counter.v"));
    folder.write("constraints/counter.pcf", test::buildFixture("counter.pcf"));
    project = Project::newProject("Counter", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf, "counter",
                                  std::nullopt);
    project.flow.nextpnr.freqMHz = 12.0;
  }

  // Saves the project with the given seed and runs it, as a sweep if one is given. The old project
  // file is removed first, so each save goes to a free path. A failed run is recorded as a test
  // failure and gives an empty BuildRun, so the caller still has something to read. The error is
  // only read when the expectation fails, which is when there is one.
  BuildRun build(std::optional<std::int64_t> seed, std::optional<BuildController::Sweep> sweep = {}) {
    project.flow.nextpnr.seed = seed;
    fs::remove(folder.path() / "counter.quarnel");
    BuildController::Request request;
    request.project = ProjectFile::save(project, folder.path() / "counter.quarnel").value();
    request.sweep = sweep;
    auto run = controller.run(request);
    EXPECT_TRUE(run) << run.error().message();
    return run ? *run : BuildRun{};
  }

  // The summary of the newest run compared as the build tools compare it.
  BuildSummary summaryOfNewest() {
    // Runs are loaded from the history on disk, newest first, so the front is the build that has
    // just ended.
    const auto runs = RunHistory::forProject(folder.path()).loadRuns();
    EXPECT_FALSE(runs.empty());
    return buildSummary(runs.front(), runs.front().previousComparable(runs));
  }

  test::TempFolder folder;
  BuildController controller;
  Project project;
};

// Two builds of the same source differ only in their seed. The first is checked against the
// placer's own report, the second against the first.
TEST_F(AnswersRealTools, SummaryEqualsThePlacersReportAndChangesNameTheSeed) {
  folder.write("src/counter.v", multiplier);
  build(3);
  const auto first = summaryOfNewest();
  EXPECT_EQ(first.status, BuildReport::Status::succeeded);
  // The folder's history holds no earlier run to compare with.
  EXPECT_EQ(first.changes, std::nullopt);
  ASSERT_TRUE(first.bitstream);
  EXPECT_TRUE(fs::is_regular_file(folder.path() / *first.bitstream));

  // The report has to be read before the second build, which places the design again.
  const auto report = parseJson(folder.read("build/report.json")).value();
  ASSERT_TRUE(first.utilization && first.clocks);
  std::size_t used = 0;
  for (const auto& [name, counts] : report["utilization"].items()) {
    const auto found = std::ranges::find(*first.utilization, name, &Usage::name);
    // A resource the design doesn't use is left out of the summary, though the placer lists it
    // with a count of zero.
    if (counts["used"].get<std::int64_t>() == 0) {
      EXPECT_EQ(found, first.utilization->end()) << name;
      continue;
    }
    ++used;
    ASSERT_NE(found, first.utilization->end()) << name;
    EXPECT_EQ(found->used, counts["used"].get<std::int64_t>());
    EXPECT_EQ(found->available, counts["available"].get<std::int64_t>());
    // The percentage is rounded to the nearest whole number: 100 of 1280 is 7.8 and becomes 8.
    EXPECT_EQ(found->percent, std::llround(100.0 * found->used / found->available));
  }
  // The loop only proves that every used resource is in the summary. Equal counts also prove that
  // the summary has no others.
  EXPECT_EQ(first.utilization->size(), used);
  ASSERT_EQ(first.clocks->size(), report["fmax"].size());
  const auto& fmax = report["fmax"].begin().value();
  EXPECT_EQ(first.clocks->front().clock, "clk");
  // The tolerance is half of a hundredth, so a frequency rounded to two decimals still passes.
  EXPECT_NEAR(first.clocks->front().achievedMHz, fmax["achieved"].get<double>(), 0.005);
  EXPECT_EQ(first.clocks->front().targetMHz, fmax["constraint"].get<double>());
  EXPECT_TRUE(first.clocks->front().passed);
  EXPECT_TRUE(answerJson(first));

  // The source stays the same, so the changed clock can only come from the other seed. The context
  // line then names that seed and the one before.
  build(7);
  const auto second = summaryOfNewest();
  ASSERT_TRUE(second.changes) << "another placement moves the clock";
  EXPECT_EQ(second.changes->comparedWith.id, first.id);
  ASSERT_TRUE(second.changes->context);
  EXPECT_EQ(second.changes->context->front(), "seed 7 (was 3)");
}

TEST_F(AnswersRealTools, SweepNamesThePackedAndTheBestSeed) {
  // Four placements run two at a time. No seed is set, so the first placement uses the default one
  // and the others are numbered, up to 3.
  const auto run = build(std::nullopt, BuildController::Sweep{4, 2});
  const auto summary = buildSummary(run, nullptr);
  ASSERT_TRUE(summary.sweep);
  const auto& sweep = *summary.sweep;
  ASSERT_EQ(sweep.placements.size(), 4u);
  EXPECT_EQ(sweep.placements[0].seed, "default");
  EXPECT_EQ(sweep.placements[3].seed, "3");
  for (const auto& placement : sweep.placements) {
    EXPECT_TRUE(placement.placed && placement.meetsTiming) << placement.seed;
    EXPECT_EQ(placement.clock, "clk");
    ASSERT_TRUE(placement.marginPercent);
    // The margin is how far the clock lies above its target in percent, so meeting 12 MHz with
    // room to spare makes it positive.
    EXPECT_GT(*placement.marginPercent, 0);
  }
  // The summary must repeat the run's own choice. At a target that every placement meets, the
  // packed seed is also the best one.
  EXPECT_EQ(sweep.packed, seedText(run.sweep->chosen));
  EXPECT_EQ(sweep.best, seedText(run.sweep->best));
  EXPECT_EQ(sweep.packed, sweep.best);
  EXPECT_EQ(sweep.parallel, 2);
  EXPECT_EQ(sweep.noneMeetsTiming, std::nullopt);
}

// The multiplier can't reach 400 MHz with any seed, so every placement is placed but misses its
// target.
TEST_F(AnswersRealTools, ASweepBelowAnUnreachableTargetMeetsItNowhere) {
  folder.write("src/counter.v", multiplier);
  project.flow.nextpnr.freqMHz = 400.0;
  // Without this nextpnr treats a missed target as an error, and the run would have no finished
  // placement to summarise.
  project.flow.nextpnr.timingAllowFail = true;
  const auto run = build(std::nullopt, BuildController::Sweep{2, 2});
  const auto summary = buildSummary(run, nullptr);
  ASSERT_TRUE(summary.sweep && summary.clocks);
  EXPECT_EQ(summary.sweep->noneMeetsTiming, true);
  for (const auto& placement : summary.sweep->placements) {
    EXPECT_TRUE(placement.placed);
    EXPECT_FALSE(placement.meetsTiming);
    EXPECT_EQ(placement.targetMHz, 400.0);
    ASSERT_TRUE(placement.marginPercent && placement.fmaxMHz);
    // A clock of 100 MHz against 400 gives (0.25 - 1) * 100, a margin of -75 percent. The
    // tolerance allows for a margin rounded to one decimal.
    EXPECT_NEAR(*placement.marginPercent, (*placement.fmaxMHz / 400.0 - 1) * 100, 0.06);
  }
  EXPECT_FALSE(summary.clocks->front().passed);
  EXPECT_TRUE(answerJson(summary));
}

TEST_F(AnswersRealTools, SyntaxErrorsSayWhere) {
  folder.write("src/counter.v", "module counter(input clk, output led);\n  assign led = clk\nendmodule\n");
  build(std::nullopt);
  const auto summary = summaryOfNewest();
  EXPECT_EQ(summary.status, BuildReport::Status::failed);
  ASSERT_FALSE(summary.problems.empty());
  const auto& first = summary.problems.front();
  EXPECT_EQ(first.code, BuildDiagnostic::Code::syntaxError);
  ASSERT_TRUE(first.at);
  EXPECT_TRUE(first.at->ends_with("counter.v:3")) << *first.at;
  EXPECT_EQ(summary.bitstream, std::nullopt);
}

// 600 warnings before the error that fails the synthesis: the agent's answer
// leads with that error, however many warnings the list has no room for,
// and counts the 600 yosys logged.
TEST_F(AnswersRealTools, TheErrorThatFailedTheBuildLeadsPastHundredsOfWarnings) {
  folder.write("src/counter.v", test::missingModuleAfterWarnings(600));
  // The fixture project names counter as its top, and this source has to be built from another
  // module.
  project.top = "top";
  const auto run = build(std::nullopt);
  const auto summary = buildSummary(run, nullptr);
  EXPECT_EQ(summary.status, BuildReport::Status::failed);
  ASSERT_FALSE(summary.problems.empty());
  EXPECT_EQ(summary.problems.front().code, BuildDiagnostic::Code::missingModule);
  EXPECT_EQ(summary.problems.front().message,
            "No source declares the module nowhere, which the instance u_missing in counter.v needs.");
  // The front phase is the synthesis, where both the warnings and the error arise.
  EXPECT_EQ(summary.phases.front().errors, 1);
  EXPECT_EQ(summary.phases.front().warnings, 600);
}

// With no frequency anywhere (no board, no Build ▸ Clock, none in the PCF)
// the agent hears, as the window does, that nextpnr timed the clock at its
// default.
TEST_F(AnswersRealTools, ABuildWithNoFrequencyAnywhereSaysItWasTimedAtNextpnrsDefault) {
  // SetUp asks for 12 MHz. Left in place, it would be a real target, and nextpnr wouldn't fall
  // back to its default.
  project.flow.nextpnr.freqMHz.reset();
  build(std::nullopt);
  const auto summary = summaryOfNewest();
  EXPECT_EQ(summary.status, BuildReport::Status::succeeded);
  // The note is looked for by its text, since other problems may stand before it.
  const auto note = std::ranges::find_if(summary.problems, [](const Problem& problem) {
    return problem.message.find("nextpnr timed “clk” at its default 12 MHz") != std::string::npos;
  });
  ASSERT_NE(note, summary.problems.end()) << (summary.problems.empty() ? "no problems" : summary.problems[0].message);
  EXPECT_EQ(note->severity, BuildDiagnostic::Severity::warning);
}

TEST_F(AnswersRealTools, ProjectInfoNamesTheBitstreamOfTheLastBuild) {
  project.programmer = ProgrammerSettings{};
  project.programmer->tool = "openFPGALoader";
  // The data starts exactly where the bitstream's last erase block ends, the lowest address that
  // doesn't overlap it.
  project.programmer->flashData = {{"data/rom.bin", 0x010000, std::nullopt}};
  folder.write("data/rom.bin", "rom");
  const auto run = build(std::nullopt);
  const auto info = projectInfo(project, folder.path(), {.lastRun = &run});
  ASSERT_TRUE(info.flashData && info.lastBuild);
  EXPECT_EQ(info.lastBuild->status, BuildReport::Status::succeeded);
  const auto bitstream = bitstreamOfRun(run).value();
  // The end is rounded up to a whole block: 32 KB from address 0 ends at 0x010000, not at
  // 0x008000. The data at that address therefore causes no problem.
  EXPECT_EQ(info.flashData->bitstreamEnd,
            FlashData::address(FlashData::blockEnd(0, std::int64_t(fs::file_size(folder.path() / bitstream)))));
  EXPECT_EQ(info.flashData->bitstreamEnd, "0x010000") << "an HX1K bitstream is 32 KB";
  EXPECT_EQ(info.flashData->problems, std::nullopt);
}

}  // namespace
}  // namespace quarnel::AgentSummary
