/*
 * Runs whole seed sweeps against a shell script that poses as the placer, then checks the returned
 * record and report, the files left in the project folder and the events sent on the way. The
 * fixture fills one request; a test changes it, writes the files that steer the script, and only
 * then calls run(). What the script did comes back through its trace file and the placement it
 * wrote. The tests without the fixture check how many seeds run at once, a sweep with the real
 * yosys and nextpnr, and how a seed's files are put back.
 */
#include "flow/SeedSweepRun.hpp"

#include "flow/BuildFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Candidate = SeedSweep::Candidate;

/// A stand-in placer steered by files in the project folder: "fmax-<seed>"
/// holds the achieved MHz (no file: no report), "exit-<seed>" the exit
/// status, "sleep" makes it hang. It notes its start and end in "build/trace",
/// where a walled run may write.
const std::string fakePlacer = R"SH(#!/bin/sh
seed=default; report=""; asc=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed=$2; shift ;;
    --report) report=$2; shift ;;
    --asc) asc=$2; shift ;;
  esac
  shift
done
echo "start $seed" >> build/trace
echo "placing with seed $seed"
echo "Warning: seed $seed is only a test" >&2
[ -f sleep ] && exec sleep 30
sleep 0.2
echo "placed $seed" > "$asc"
if [ -f "fmax-$seed" ]; then
  printf '{"utilization": {"ICESTORM_LC": {"used": 10, "available": 1280}}, "fmax": {"clk": {"achieved": %s, "constraint": 50}}, "critical_paths": []}' "$(cat fmax-$seed)" > "$report"
fi
echo "end $seed" >> build/trace
[ -f "exit-$seed" ] && exit "$(cat exit-$seed)"
exit 0
)SH";

class SeedSweepRunTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  SeedSweepRun::Request request;
  std::vector<SeedSweepRun::Event> events;
  // Guards events while a sweep runs: the handler locks it for each push. The tests read events
  // without it, once run() has returned.
  std::mutex eventsMutex;

  void SetUp() override {
    auto tool = folder.write("tool/nextpnr-ice40", fakePlacer);
    // The sweep starts the script as a program, so the file needs execute permission.
    fs::permissions(tool, fs::perms::owner_all);
    request.count = 4;
    request.parallel = 2;
    request.family = "ice40";
    request.device = "hx1k";
    request.executable = tool;
    request.plan.artifacts = {"build", "build/top.json", "build/top.asc", "build/top.bin", "build/report.json"};
    // The step brings its own seed, 9, which no candidate may inherit. Seed 3 must run with
    // "--seed 3", and the default candidate with no --seed at all, or the script would trace and
    // place as 9 instead of "default".
    request.step = {BuildPlan::Phase::placeAndRoute, "nextpnr-ice40",
                    {"--hx1k", "--seed", "9", "--json", "build/top.json", "--asc", "build/top.asc", "--report",
                     "build/report.json"}};
    request.plan.steps = {request.step};
    request.folder = folder.path();
    request.wall = WriteWall::around(folder.path(), WriteWall::Trusted::no);
    request.runLogPath = "build/.reports/run/placeAndRoute.log";
    // Acts as the leftover of an earlier sweep, for a seed that is not among the candidates here;
    // the first test expects its folder to be gone.
    folder.write("build/.seeds/seed-12/old.asc", "stale");
  }
  SeedSweepRun::Result run(std::stop_token stop = {}) {
    return SeedSweepRun::run(request, [this](const SeedSweepRun::Event& e) {
      std::lock_guard lock(eventsMutex);
      events.push_back(e);
    }, stop);
  }
  // The text goes unquoted into the script's JSON report, so mhz must be a valid JSON number.
  void fmax(const std::string& seed, const std::string& mhz) { folder.write("fmax-" + seed, mhz); }
};

// The script's reports carry a 50 MHz constraint: 40 and 45 miss it, 55 and 60 meet it, and 60 has
// the larger margin, so seed 3 wins.
TEST_F(SeedSweepRunTest, choosesTheBestSeedAndRestoresItsFiles) {
  fmax("default", "40");
  fmax("1", "45");
  fmax("2", "55");
  fmax("3", "60");
  folder.write("exit-3", "1");  // failed, but reported: still a placement
  auto result = run();
  ASSERT_TRUE(result.record);
  EXPECT_EQ(result.record->chosen, (Candidate{3}));
  EXPECT_EQ(result.record->best, (Candidate{3}));
  EXPECT_EQ(result.record->parallel, 2);
  ASSERT_EQ(result.record->outcomes.size(), 4u);
  // Outcomes stand in candidate order, whichever run ends first: index 0 is the default, index n
  // is seed n.
  EXPECT_EQ(result.record->outcomes[0].candidate, Candidate{});
  EXPECT_EQ(result.record->outcomes[3].exitStatus, 1);
  EXPECT_EQ(result.record->outcomes[2].clocks.at(0).achievedMHz, 55);
  EXPECT_EQ(result.record->outcomes[1].logPath, "build/.seeds/seed-1/placeAndRoute.log");

  // The runs write their placements below build/.seeds, so this text reaches the plan's path only
  // when the winner's file is put there.
  EXPECT_EQ(folder.read("build/top.asc"), "placed 3\n");
  EXPECT_NE(folder.read("build/report.json").find("60"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.path() / "build/.seeds/seed-12"));
  const auto log = folder.read(request.runLogPath);
  EXPECT_TRUE(log.starts_with("$ " + request.executable.string() + " --hx1k --seed 3 --json build/top.json --asc "
                              "build/.seeds/seed-3/top.asc --report build/.seeds/seed-3/report.json\n"))
      << log;
  EXPECT_NE(log.find("placing with seed 3\n"), std::string::npos);

  EXPECT_EQ(result.report.phase, BuildReport::Phase::placeAndRoute);
  EXPECT_EQ(result.report.status, BuildReport::Status::failed);  // the chosen run's own exit status
  EXPECT_EQ(result.report.logPath, request.runLogPath);
  ASSERT_TRUE(result.report.timing);
  EXPECT_EQ(result.report.timing->clocks.at(0).achievedMHz, 60);

  // One Started, then one SeedFinished for each of the four candidates.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], (SeedSweepRun::Event{SeedSweepRun::Started{
                           {Candidate{}, Candidate{1}, Candidate{2}, Candidate{3}}, 2}}));
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_TRUE(std::holds_alternative<SeedSweepRun::SeedFinished>(events[i]));
}

TEST_F(SeedSweepRunTest, runsAtMostParallelSeedsInCandidateOrder) {
  request.current = Candidate{3};
  request.parallel = 2;
  run();
  std::istringstream trace(folder.read("build/trace"));
  std::vector<std::string> started;
  int alive = 0, most = 0;
  for (std::string line; std::getline(trace, line);) {
    // Replays the trace: a start raises the number alive, and the other lines are ends that lower
    // it. "start 3, start 1, end 3, start 2" counts 1, 2, 1, 2, so most is 2.
    if (line.starts_with("start ")) started.push_back(line.substr(6)), most = std::max(most, ++alive);
    else --alive;
  }
  EXPECT_EQ(started.size(), 4u);
  // The current setting runs in the first pair, seed 4 only after one of those ended.
  EXPECT_EQ(std::set<std::string>(started.begin(), started.begin() + 2), (std::set<std::string>{"3", "1"}));
  // Exactly 2 is demanded: 3 would break the limit, and 1 would mean that the seeds ran one after
  // another.
  EXPECT_EQ(most, 2);
}

// Without fmax files no run writes a report, so there is no timing to rank by, and an exit status
// of 0 does not make up for it.
TEST_F(SeedSweepRunTest, withoutAnyReportTheFirstCandidateIsChosen) {
  request.parallel = 4;
  auto result = run();
  ASSERT_TRUE(result.record);
  EXPECT_EQ(result.record->chosen, Candidate{});
  for (const auto& o : result.record->outcomes) {
    EXPECT_FALSE(o.reported);
    EXPECT_EQ(o.exitStatus, 0);
  }
  EXPECT_EQ(folder.read("build/top.asc"), "placed default\n");
  EXPECT_FALSE(fs::exists(folder.path() / "build/report.json"));
}

TEST_F(SeedSweepRunTest, aPlacerThatCannotStartIsAnOutcomeWithItsLog) {
  request.executable = folder.path() / "tool/missing-placer";
  auto result = run();
  ASSERT_TRUE(result.record);
  // -1 marks a run that never started; the sweep still returns a record, and the reason goes to
  // that seed's own log.
  EXPECT_EQ(result.record->outcomes[0].exitStatus, -1);
  EXPECT_NE(folder.read("build/.seeds/default/placeAndRoute.log").find("missing-placer couldn't be started: "),
            std::string::npos);
  EXPECT_EQ(result.report.status, BuildReport::Status::failed);
}

TEST_F(SeedSweepRunTest, cancellingStopsTheSeedsAndLeavesNoRecord) {
  // The script execs the sleep, so the shell's own process becomes the sleeper, and no "end" line
  // is ever traced.
  folder.write("sleep", "");
  folder.write("build/top.asc", "earlier placement");
  std::stop_source stop;
  // Half a second gives the first pair time to start. The thread is declared after the stop source
  // it refers to, so it is joined before that is destroyed.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop.request_stop();
  });
  auto result = run(stop.get_token());
  EXPECT_FALSE(result.record);
  EXPECT_EQ(result.report.status, BuildReport::Status::cancelled);
  EXPECT_EQ(folder.read("build/top.asc"), "earlier placement");
  // Four candidates would give five events; the two that never started send none.
  EXPECT_EQ(events.size(), 3u);  // started, then the two running seeds
  std::istringstream trace(folder.read("build/trace"));
  int starts = 0;
  for (std::string line; std::getline(trace, line);) starts += line.starts_with("start ");
  EXPECT_EQ(starts, 2);
}

TEST(SeedSweepRunParallel, countsForTheMachine) {
  const std::uint64_t gib = 1ull << 30;
  // A requested number is kept between 1 and the number of seeds: 0 becomes 1, and 99 becomes 8.
  EXPECT_EQ(SeedSweepRun::parallelCount(0, 8, "ice40", "hx1k", 8, 16 * gib), 1);
  EXPECT_EQ(SeedSweepRun::parallelCount(99, 8, "ice40", "hx1k", 8, 16 * gib), 8);
  EXPECT_EQ(SeedSweepRun::parallelCount(std::nullopt, 8, "ice40", "hx1k", 2, 16 * gib), 1);
  EXPECT_EQ(SeedSweepRun::parallelCount(std::nullopt, 8, "ice40", "hx1k", 8, 16 * gib), 6);
  // A large part brings the number down to 3, although this call passes larger machine figures
  // than the one that gives 6.
  EXPECT_EQ(SeedSweepRun::parallelCount(std::nullopt, 8, "xilinx7", "xc7k325t", 16, 32 * gib), 3);
}

TEST(SeedSweepRunRealTools, sweepsFourSeedsTwoAtATime) {
  auto yosys = test::programPath("yosys");
  auto nextpnr = test::programPath("nextpnr-ice40");
  // Both paths are dereferenced below, so the test can't go on without either program.
  if (!yosys || !nextpnr) QUARNEL_MISSING_TOOL(test::missingPrograms({"yosys", "nextpnr-ice40"}));
  test::TempFolder folder;
  folder.write("counter.v", test::buildFixture("counter.v"));
  folder.write("counter.pcf", test::buildFixture("counter.pcf"));
  // yosys writes its netlist into this folder, so it has to exist first.
  fs::create_directories(folder.path() / "build");
  Collector lines;
  auto synth = Runner::run({*yosys, {"-q", "-p", "read_verilog counter.v; synth_ice40 -top counter -json build/top.json"},
                            folder.path()},
                           lines.handler());
  ASSERT_TRUE(synth && synth->succeeded()) << lines.text(Runner::Stream::standardError);

  SeedSweepRun::Request request;
  request.count = 4;
  request.parallel = 2;
  request.family = "ice40";
  request.device = "hx1k";
  request.executable = *nextpnr;
  request.plan.artifacts = {"build", "build/top.json", "build/top.asc", "build/top.bin", "build/report.json"};
  request.step = {BuildPlan::Phase::placeAndRoute, "nextpnr-ice40",
                  {"--hx1k", "--package", "tq144", "--json", "build/top.json", "--pcf", "counter.pcf", "--asc",
                   "build/top.asc", "--report", "build/report.json", "--freq", "12"}};
  request.plan.steps = {request.step};
  request.folder = folder.path();
  request.wall = WriteWall::around(folder.path(), WriteWall::Trusted::no);
  request.runLogPath = "build/.reports/run/placeAndRoute.log";
  int finished = 0;
  auto result = SeedSweepRun::run(request, [&](const SeedSweepRun::Event& e) {
    finished += std::holds_alternative<SeedSweepRun::SeedFinished>(e);
  });
  ASSERT_TRUE(result.record);
  EXPECT_EQ(finished, 4);
  EXPECT_EQ(result.record->parallel, 2);
  for (const auto& o : result.record->outcomes) {
    EXPECT_TRUE(o.reported) << o.logPath;
    EXPECT_EQ(o.exitStatus, 0);
  }
  EXPECT_EQ(result.report.status, BuildReport::Status::succeeded);
  // Which seed wins is up to nextpnr, so the test compares the restored files with the winner's
  // kept ones. That also shows that the kept files are still there after the restore.
  const auto chosen = SeedSweep::keptFilePath("build/top.asc", result.record->chosen);
  EXPECT_EQ(folder.read("build/top.asc"), folder.read(chosen));
  EXPECT_EQ(folder.read("build/report.json"), folder.read(SeedSweep::keptFilePath("build/report.json", result.record->chosen)));
  EXPECT_TRUE(folder.read(request.runLogPath).starts_with("$ "));
}

// The chosen seed's files go back in place of regular files only: a plan's
// absolute path may name a device or a FIFO, which stays as it is.
TEST(SeedSweepRunFiles, TheChosenSeedsFilesReplaceOnlyFiles) {
  test::TempFolder folder;
  const Candidate seed{7};
  BuildPlan plan;
  plan.artifacts.placed = "build/top.asc";
  plan.artifacts.report = (folder.path() / "report.fifo").string();
  test::makeFifo(folder, "report.fifo");
  folder.write("build/top.asc", "last seed");
  folder.write(SeedSweep::keptFilePath(plan.artifacts.placed, seed), "seed 7");
  folder.write(SeedSweep::keptFilePath(plan.artifacts.report, seed), "{}");
  // Both kept files exist, so only the kind of target can make the difference. Opening a FIFO for
  // writing blocks while nobody reads it, so a plain copy could hang here.
  SeedSweepRun::restoreSeedFiles(seed, plan, folder.path());
  EXPECT_EQ(folder.read("build/top.asc"), "seed 7");
  EXPECT_TRUE(fs::is_fifo(folder.path() / "report.fifo"));
}

}  // namespace
}  // namespace quarnel
