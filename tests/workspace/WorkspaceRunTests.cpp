// The window's build and simulate commands over tools the tests write: the
// console lines, the run state, one run at a time, cancelling, and a
// closed window stopping its run's processes.

#include "workspace/WorkspaceTestSupport.hpp"
#include "common/BuildOutputFakes.hpp"
#include "common/PseudoTerminal.hpp"

#include "flow/RunHistory.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/RunFeed.hpp"
#include "support/StoppableTasks.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <csignal>
#include <fstream>
#include <future>

#include <poll.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using ConsoleLineStyle = ConsoleLine::Style;
using BuildReportPhase = BuildReport::Phase;

// The table pins the raw bytes of each style: the escape sequence that opens the colour, the
// symbol, and the reset that closes it. The given end comes after the reset, so the colour never
// runs on into the next line.
TEST(ConsoleLine, EveryStyleHasItsExactBytes) {
  const struct {
    ConsoleLineStyle style;
    // What the caller asks to have put after the reset. It is a line break for the whole-line
    // styles, two where a blank line is to follow, and empty for the seed styles, whose row here
    // ends at the reset.
    std::string end;
    std::string bytes;
  } cases[] = {
      {ConsoleLineStyle::note, "\n", "\x1b[33m\u26A0\uFE0E text\x1b[0m\n"},
      {ConsoleLineStyle::header, "\n", "\x1b[1m\u25B6 text\x1b[0m\n"},
      {ConsoleLineStyle::command, "\n", "\x1b[2mtext\x1b[0m\n"},
      {ConsoleLineStyle::succeeded, "\n\n", "\x1b[32m\u2713 text\x1b[0m\n\n"},
      {ConsoleLineStyle::failed, "\n", "\x1b[31m\u2717 text\x1b[0m\n"},
      {ConsoleLineStyle::cancelled, "\n\n", "\x1b[33m\u25A0 text\x1b[0m\n\n"},
      {ConsoleLineStyle::comparison, "\n", "\x1b[2m\u0394 text\x1b[0m\n"},
      {ConsoleLineStyle::seedMet, "", "\x1b[32m  \u2713 text\x1b[0m"},
      {ConsoleLineStyle::seedMissed, "", "\x1b[33m  \u26A0\uFE0E text\x1b[0m"},
      {ConsoleLineStyle::seedFailed, "", "\x1b[31m  \u2717 text\x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleLine::text(c.style, "text", c.end), c.bytes) << c.bytes;
}

TEST(WorkspaceBuildEvents, NotesPhasesAndSeedsBecomeTheirLines) {
  test::WorkspaceFixture fixture;
  auto& model = *fixture.model;
  // Clearing the console before each event leaves only that event's text to compare, so the cases
  // can't add up. The text is read back without its colour sequences, which is why the expected
  // strings below hold the symbols alone.
  const auto lineOf = [&](const BuildController::Event& event) {
    model.console.clear();
    model.builds().handleBuildEvent(event);
    return model.console.buffer().plainText();
  };
  BuildReport quick;
  quick.phase = BuildReportPhase::pack;
  quick.duration = Attoseconds(40) * 1000000000000000;  // 0.04 s
  // The duration is shown with one decimal, so 0.04 s reads as 0.0 s. The blank line after it
  // belongs to the expected text.
  EXPECT_EQ(lineOf(BuildController::PhaseFinished{quick}), "\u2713 Bitstream succeeded in 0.0 s\n\n");
  // An event that carries no notes writes nothing at all, not even an empty line.
  EXPECT_EQ(lineOf(BuildController::Notes{}), "");
  EXPECT_EQ(lineOf(BuildController::Notes{{BuildController::Note::UsageUnavailable{"a"}},
                                          {BuildController::Note::UsageUnavailable{"b"}}}),
            "\u26A0\uFE0E a\n\u26A0\uFE0E b\n");

  using Clock = BuildReport::ClockTiming;
  // Builds the event for one finished seed; no value means the default seed. Each outcome is
  // reported with exit status 0, so the lines below differ only through the clocks and the
  // cancelled flag.
  const auto seed = [](std::optional<std::int64_t> value, std::vector<Clock> clocks, bool cancelled = false) {
    SeedSweep::Outcome outcome;
    outcome.candidate.seed = value;
    outcome.reported = true;
    outcome.exitStatus = 0;
    outcome.cancelled = cancelled;
    outcome.clocks = std::move(clocks);
    return BuildController::SeedFinished{outcome};
  };
  // Both the target and the order matter here: aux is the faster clock, but it has no target to be
  // measured against, so clk with 50 MHz for its 40 is the one named.
  EXPECT_EQ(lineOf(seed(0, {{"clk", 50, 40}, {"aux", 90, std::nullopt}})), "  \u2713 Seed 0: clk 50.00 MHz\n")
      << "a clock with a target is shown before one without";
  // Both clocks meet their 100 MHz, and b has the smaller margin (110 against 120), so b stands
  // for the whole seed.
  EXPECT_EQ(lineOf(seed(std::nullopt, {{"a", 120, 100}, {"b", 110, 100}})), "  \u2713 Default seed: b 110.00 MHz\n");
  // 30 MHz against a target of 40 is a result that was placed and routed but is too slow, so it
  // gets the warning line and not the failure line.
  EXPECT_EQ(lineOf(seed(7, {{"clk", 30, 40}})), "  \u26A0\uFE0E Seed 7: clk 30.00 MHz, misses timing\n");
  // The clock would meet its target, 50 for 40, but a cancelled seed counts as not placed and
  // routed whatever its clocks say.
  EXPECT_EQ(lineOf(seed(7, {{"clk", 50, 40}}, true)), "  \u2717 Seed 7: didn't place and route\n");
  EXPECT_FALSE(model.builds().sweepProgress.get()) << "a seed without a sweep stores nothing";

  // Only a started sweep gives the progress somewhere to live. The same kind of event that stored
  // nothing above is now counted among the finished seeds, even with no clocks.
  model.builds().handleBuildEvent(BuildController::SweepStarted{{{1}, {2}}, 2});
  model.builds().handleBuildEvent(seed(1, {}));
  ASSERT_TRUE(model.builds().sweepProgress.get());
  EXPECT_EQ(model.builds().sweepProgress->value().finished.size(), 1u);
}

TEST(WorkspaceRunState, OutcomesFollowTheirRules) {
  test::WorkspaceFixture fixture;
  auto& model = *fixture.model;
  const ProblemFix fix{ProblemFix::Settings{}};
  // A fix is stored only together with an error. The next call passes the same fix without one,
  // and both the old error and the fix are gone after it.
  model.setBuildOutcome(std::nullopt, "broken", fix);
  EXPECT_EQ(model.buildErrorFix.get(), fix);
  model.setBuildOutcome(std::nullopt, std::nullopt, fix);
  EXPECT_FALSE(model.buildError.get());
  EXPECT_FALSE(model.buildErrorFix.get()) << "no fix without an error";

  BuildRun run;
  run.id = Uuid::random();
  model.setBuildOutcome(run, std::nullopt, std::nullopt);
  // A simulation that failed before it had a run still counts as the latest activity, although a
  // build with a run came just before.
  model.setSimulationOutcome(std::nullopt, "no testbench", std::nullopt);
  EXPECT_EQ(model.lastActivity.get(), WorkspaceModel::Activity::simulation);
  // The generation shows whether observers were told of a change. The first build outcome below
  // moves the activity away from simulation and adds one; the second finds it already there and
  // adds none.
  const auto activity = model.lastActivity.generation();
  model.setBuildOutcome(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(model.lastRun.get(), run) << "an outcome without a run keeps the last";
  EXPECT_FALSE(model.lastComparison.get()) << "a history without the run has nothing to compare with";
  EXPECT_EQ(model.lastActivity.generation(), activity + 1);
  model.setBuildOutcome(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(model.lastActivity.generation(), activity + 1);

  // Reporting "not building" to a window that isn't building must leave both generations alone, or
  // observers would be woken for nothing.
  const auto building = model.isBuilding.generation(), phase = model.buildPhase.generation();
  model.setBuilding(false, std::nullopt);
  EXPECT_EQ(model.isBuilding.generation(), building);
  EXPECT_EQ(model.buildPhase.generation(), phase);

  // Starting to program takes the next steps off the window. They are switched on by hand first so
  // that the change can be seen.
  model.showsNextSteps.set(true);
  model.setProgramming(true);
  EXPECT_TRUE(model.isProgramming.get());
  EXPECT_FALSE(model.showsNextSteps.get());
}

TEST(WorkspaceRunState, AProgrammingRunIsAnsweredFromTheRunItRecorded) {
  test::WorkspaceFixture fixture;
  auto& model = *fixture.model;
  using Outcome = ProgrammingModel::ProgramOutcome;
  const ProgramRequest request{};
  EXPECT_EQ(model.programming().programOutcome(request, false), Outcome{Outcome::Failed{"Programming didn't start."}});
  // A successful build is recorded here, but its only report is not of the program phase, so it
  // can't answer for a programming run.
  BuildRun built;
  built.reports.push_back(BuildReport{});
  model.setBuildOutcome(built, std::nullopt, std::nullopt);
  EXPECT_EQ(model.programming().programOutcome(request, true), Outcome{Outcome::Failed{"Programming didn't start."}})
      << "a run without a programming report";
  // One report of the program phase is what makes this run count as a programming run. The answer
  // hands back that run and the request it was asked with.
  BuildRun programmed;
  programmed.reports.push_back(BuildReport{.phase = BuildReportPhase::program});
  model.setProgrammingOutcome(programmed, std::nullopt, std::nullopt);
  EXPECT_EQ(model.programming().programOutcome(request, true), (Outcome{Outcome::Programmed{programmed, request}}));
  // The errors of building and programming are kept apart: with a build error newly set, the
  // programming question still gets the recorded run.
  model.setBuildOutcome(std::nullopt, "The build failed.", std::nullopt);
  EXPECT_EQ(model.programming().programOutcome(request, true), (Outcome{Outcome::Programmed{programmed, request}}))
      << "a build's failure is no programming's";
  // A programming error outranks the run recorded earlier. No new run is passed here, and the
  // answer turns from programmed to failed with the error's own sentence.
  model.setProgrammingOutcome(std::nullopt, "The board didn't answer.", std::nullopt);
  EXPECT_EQ(model.programming().programOutcome(request, true), Outcome{Outcome::Failed{"The board didn't answer."}});

  EXPECT_FALSE(model.isRunBusy());
  // The question stays open until answerProgram is called, and the window counts as busy for that
  // time, so nothing else can start behind it. Answering no frees it again, without any
  // programming run.
  model.askProgram(request, [](bool) {});
  EXPECT_TRUE(model.isRunBusy()) << "a confirmation waiting for the user";
  model.answerProgram(false);
  EXPECT_FALSE(model.isRunBusy());
}

TEST(WorkspaceSeedSweep, WhichSeedMayBePackedAndKeepingOne) {
  test::WorkspaceFixture fixture;
  // The project has to exist on disk, because keeping a seed at the end of this test writes it
  // into the project file.
  fixture.folder.write("p.quarnel", test::minimalProject);
  ASSERT_TRUE(fixture.load());
  auto& model = *fixture.model;
  // With no run yet, the answer is the same sentence as for a seed that the sweep didn't hold,
  // which the first case below checks.
  EXPECT_EQ(model.builds().seedPackProblem(1), "This build wasn't a seed sweep.");
  // Every outcome gets the same 100 MHz target, so the achieved frequency alone decides whether it
  // meets timing, and the reported flag whether it was placed and routed.
  const auto outcome = [](std::optional<std::int64_t> seed, bool reported, double achievedMHz) {
    SeedSweep::Outcome o;
    o.candidate = {seed};
    o.reported = reported;
    o.clocks = {{"clk", achievedMHz, 100.0}};
    return o;
  };
  BuildRun run;
  // Four seeds, one for each rule: the default one at 120 MHz is the one packed, seed 1 at 90
  // misses its target, seed 2 never reported, and seed 3 at 110 is free to be packed.
  run.sweep = SeedSweep::Record{{outcome(std::nullopt, true, 120), outcome(1, true, 90), outcome(2, false, 0),
                                 outcome(3, true, 110)},
                                {std::nullopt}, {std::nullopt}, 2};
  model.setBuildOutcome(run, std::nullopt, std::nullopt);
  // No value in the second place means that the seed may be packed. Seed 5 isn't part of the
  // sweep, and it gets the sentence for a build without one.
  const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> cases{
      {5, "This build wasn't a seed sweep."},
      {std::nullopt, "This placement is the one packed."},
      {2, "This seed didn't place and route."},
      {1, "This seed misses timing, so it wouldn't be packed."},
      {3, std::nullopt},
  };
  for (const auto& [seed, problem] : cases) EXPECT_EQ(model.builds().seedPackProblem(seed), problem) << seed.value_or(-1);
  // Setting the flag stands in for a running simulation. Seed 3 was allowed a moment ago, so the
  // refusal can come only from the run in progress.
  model.isSimulating.set(true);
  EXPECT_EQ(model.builds().seedPackProblem(3), "Wait for the running build to finish.");
  std::optional<std::string> answer;
  // A refused sweep answers before the call returns: the next line reads the answer without
  // running the main executor.
  model.builds().sweepForAgent(4, [&](auto, std::optional<std::string> error) { answer = error; });
  EXPECT_EQ(answer, "This project can't be swept now.");
  model.isSimulating.set(false);

  bool kept = false;
  // Unlike the refusal above, this answer arrives through the main executor, so the test has to
  // pump until it does.
  model.builds().keepSeed(7, [&](std::optional<std::string> failure) {
    EXPECT_FALSE(failure);
    kept = true;
  });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return kept; }));
  // The file is read afresh instead of asking the model, which shows that the seed reached the
  // disk and not only the window's copy of the project.
  EXPECT_EQ(ProjectFile::load(fixture.folder.path() / "p.quarnel")->project.flow.nextpnr.seed, 7);
}

using test::processGone;
using test::writeTool;

/// An iCE40 project whose yosys, nextpnr-ice40 and icepack are scripts.
class WorkspaceBuild : public testing::Test {
 protected:
  // Where each tool is found, by name. The resolver reads this map, so it is declared before the
  // fixture: members are built in order and destroyed in reverse, and the map is there for as long
  // as the fixture.
  std::map<std::string, fs::path> tools;
  test::WorkspaceFixture fixture{services()};
  // A shorthand for the fixture's model. It must stay below the fixture, which has to be built
  // before it can be dereferenced here.
  WorkspaceModel& model = *fixture.model;

  // Runs while the fixture member is being built, and again for each second window a test opens.
  // Since the lambda reads the map through this, both windows see the same tools, and a tool
  // removed between builds is missing from the next one.
  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.makeResolver = [this] { return test::resolverOf(tools); };
    return services;
  }

  void SetUp() override {
    fixture.folder.write("src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    fixture.folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\n");
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    // Each script prints a word of its own, which the tests look for in the console, and then
    // leaves its phase's output under build/. Tests that need another behaviour replace a script
    // before they build.
    tool("yosys", "echo synthesized\n" + test::writesNetlist("build/blinky.json"));
    tool("nextpnr-ice40", "echo placed\n" + test::writesPlacement("build/blinky.asc"));
    tool("icepack", "echo packed\n" + test::writesBitstream("build/blinky.bin"));
    ASSERT_TRUE(fixture.load());
  }
  // Calling this again with a name already used replaces the script, so the next build runs the
  // new body.
  void tool(const std::string& name, const std::string& body) { tools[name] = writeTool(fixture.folder, name, body); }

  std::string consoleText() const { return model.console.buffer().plainText(); }
  // Pumps the main executor until the build is over, and returns false if that takes longer than
  // 20 seconds. Call it only after a build has started: with none running it is true at once.
  bool finished() { return test::pumpUntil(fixture.main, [&] { return !model.isBuilding.get(); }, std::chrono::seconds(20)); }
};

TEST_F(WorkspaceBuild, ABuildWritesItsPhasesIntoTheConsoleAndRecordsTheRun) {
  // Collects the phase at every change, in order. The list compared below ends with an empty
  // value, because the phase is cleared once packing is done.
  std::vector<std::optional<BuildReportPhase>> phases;
  const auto watch = model.buildPhase.observe([&] { phases.push_back(model.buildPhase.get()); });
  bool after = false;
  model.builds().afterSuccessfulBuild = [&] { after = true; };
  ASSERT_TRUE(model.builds().build());
  // Nothing has been pumped yet, so these flags are set by build() itself. That is what lets the
  // second call on the spot be refused.
  EXPECT_TRUE(model.isBuilding.get());
  EXPECT_TRUE(model.isConsoleVisible.get());
  EXPECT_FALSE(model.builds().build()) << "one build at a time";
  ASSERT_TRUE(finished());
  const std::string text = consoleText();
  // The phase header comes directly before the command line, which starts with "$ " and the full
  // path of the script.
  EXPECT_NE(text.find("\u25B6 Synthesis\n$ " + tools["yosys"].string()), std::string::npos) << text;
  EXPECT_NE(text.find("synthesized\n"), std::string::npos);
  EXPECT_NE(text.find("\u2713 Bitstream succeeded in "), std::string::npos) << text;
  EXPECT_EQ(phases, (std::vector<std::optional<BuildReportPhase>>{BuildReportPhase::synthesis, BuildReportPhase::placeAndRoute, BuildReportPhase::pack, std::nullopt}));
  ASSERT_TRUE(model.lastRun.get());
  // The window's last run is the very one the history on disk returns first, so a window and its
  // history can't tell different stories.
  EXPECT_EQ(model.lastRun->value(), RunHistory::forProject(fixture.folder.path()).loadRuns().front());
  EXPECT_FALSE(model.buildTask);
  // The action ran and was then cleared. It serves one build, and a caller who wants it again has
  // to set it again.
  EXPECT_TRUE(after);
  EXPECT_FALSE(model.builds().afterSuccessfulBuild);
  EXPECT_EQ(text.find("\u0394"), std::string::npos) << "nothing to compare the first build with";

  // The first build had nothing to be compared with; the second has the first, and so gets the
  // comparison line.
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(finished());
  ASSERT_TRUE(model.lastComparison.get());
  EXPECT_EQ(model.lastComparison->value().later, *model.lastRun.get());
  // Which of the two sentences appears depends on how the two runs compare, so either is accepted.
  EXPECT_TRUE(consoleText().find("\u0394 Same as the build of ") != std::string::npos ||
              consoleText().find("\u0394 Compared with the build of ") != std::string::npos)
      << consoleText();
  EXPECT_EQ(consoleText().find("synthesized\nsynthesized"), std::string::npos) << "the console starts empty";
}

TEST_F(WorkspaceBuild, AFailureWithoutARunKeepsTheLastRunAndTellsTheAgent) {
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(finished());
  const auto previous = model.lastRun.get();
  // With icepack gone from the map, the build fails without leaving a run. The earlier successful
  // run is there to show that it isn't handed out as this build's result.
  tools.erase("icepack");
  bool after = false;
  model.builds().afterSuccessfulBuild = [&] { after = true; };
  // The outer optional tells whether the agent was answered at all; the two inside are the run and
  // the error it was given.
  std::optional<std::pair<std::optional<BuildRun>, std::optional<std::string>>> answer;
  model.builds().buildForAgent(std::nullopt, [&](auto run, auto error) { answer.emplace(run, error); });
  ASSERT_TRUE(finished());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return answer.has_value(); }));
  const std::string sentence = "icepack isn't installed. Install the toolchain in Settings \u25B8 Toolchains.";
  EXPECT_EQ(answer->first, std::nullopt) << "never the earlier run";
  EXPECT_EQ(model.lastRun.get(), previous) << "the window still shows it";
  EXPECT_EQ(answer->second, sentence);
  EXPECT_EQ(model.buildError.get(), sentence);
  EXPECT_EQ(model.buildErrorFix.get(), ProblemFix{ProblemFix::Toolchains{}});
  // A failure brings the problems tab forward, while a cancelled build stays on the console.
  EXPECT_EQ(model.bottomTab.get(), WorkspaceModel::BottomTab::problems);
  EXPECT_NE(consoleText().find("\u2717 " + sentence + "\n"), std::string::npos);
  EXPECT_FALSE(after);
  EXPECT_FALSE(model.builds().afterSuccessfulBuild) << "the action is dropped, not kept for a later build";
}

TEST_F(WorkspaceBuild, NoSecondRunStartsWhileOneGoesOn) {
  std::optional<std::string> refusal;
  // Every refusal overwrites the same variable and is read without pumping, so each agent call
  // below has to answer before it returns.
  const auto agent = [&](auto, auto error) { refusal = error; };
  // The flags are set by hand, so each kind of run can be tried alone and no process is started.
  model.isProgramming.set(true);
  EXPECT_FALSE(model.builds().canBuild()) << "the programmer may be reading the bitstream";
  EXPECT_FALSE(model.builds().build());
  model.builds().buildForAgent(std::nullopt, agent);
  EXPECT_EQ(refusal, "A build or programming run is already in progress.");
  EXPECT_FALSE(model.simulation().simulate(std::nullopt));
  std::optional<std::string> simulationRefusal;
  model.simulation().simulateForAgent(std::nullopt, std::chrono::seconds(5), [&](auto, auto error) { simulationRefusal = error; });
  EXPECT_EQ(simulationRefusal, "A build, simulation or programming run is already in progress.");
  model.isProgramming.set(false);

  // The same call gives another sentence than for programming: a running simulation is named as
  // the reason the folder can't be built.
  model.isSimulating.set(true);
  EXPECT_FALSE(model.builds().build());
  model.builds().buildForAgent(std::nullopt, agent);
  EXPECT_EQ(refusal, "This folder can't be built. A simulation is running.");
  // Revision 0 covers everything the test has tried so far, in both blocks above, not just the
  // last call.
  EXPECT_EQ(model.console.revision(), 0u) << "a refused start writes nothing";
  model.isSimulating.set(false);

  // Without a project there is nothing to build or simulate, even though no run is in progress any
  // more.
  model.project.set(std::nullopt);
  EXPECT_FALSE(model.builds().canBuild());
  model.builds().buildForAgent(std::nullopt, agent);
  EXPECT_EQ(refusal, "This folder can't be built. It has no readable project file.");
  EXPECT_FALSE(model.simulation().canSimulate());
}

TEST_F(WorkspaceBuild, TwoWindowsOfOneFolderShareItsBuildFolderLock) {
  // The two seconds keep the first build in its folder long enough for the other window to run
  // into it.
  tool("nextpnr-ice40", "sleep 2\necho placed\n" + test::writesPlacement("build/blinky.asc"));
  // Each window gets an executor of its own, so the two advance separately and the test chooses
  // which one to pump.
  ManualExecutor otherMain;
  auto other = WorkspaceModel::create(fixture.folder.path(), otherMain, services());
  bool loaded = false;
  other->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(otherMain, [&] { return loaded; }));
  ASSERT_TRUE(model.builds().build());
  // Waiting for a phase lets the first build get under way before the second tries. Started
  // together, either could win.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return model.buildPhase.get().has_value(); }));
  // The start succeeds, because this window knows of no run of its own. The refusal comes later,
  // as a build error, since what the two windows share is the folder and not their state.
  ASSERT_TRUE(other->builds().build());
  ASSERT_TRUE(test::pumpUntil(otherMain, [&] { return !other->isBuilding.get(); }));
  EXPECT_EQ(other->buildError.get(), BuildController::Failure{BuildController::Failure::Busy{}}.message());
  ASSERT_TRUE(finished());
  EXPECT_FALSE(model.buildError.get());
  other->close();
}

TEST_F(WorkspaceBuild, StopCancelsThePhaseWithItsOwnLineAndNoAfterAction) {
  // exec puts sleep in the shell's place, so the process being stopped is the sleeper itself and
  // not a shell waiting for it. The echo before it marks the moment when the phase is really
  // running.
  tool("nextpnr-ice40", "echo placing\nexec sleep 30\n");
  bool after = false;
  model.builds().afterSuccessfulBuild = [&] { after = true; };
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("placing") != std::string::npos; },
                              std::chrono::seconds(10)));
  model.stopRun();
  ASSERT_TRUE(finished());
  EXPECT_NE(consoleText().find("\u25A0 Place and Route cancelled\n"), std::string::npos) << consoleText();
  ASSERT_TRUE(model.lastRun.get());
  // A cancelled build is recorded as a run of its own, with its own status, and isn't thrown away.
  EXPECT_EQ(model.lastRun->value().status(), BuildReport::Status::cancelled);
  EXPECT_FALSE(model.buildError.get()) << "cancelling is no failure";
  EXPECT_EQ(model.bottomTab.get(), WorkspaceModel::BottomTab::console);
  EXPECT_FALSE(after);
  EXPECT_EQ(consoleText().find("\u0394"), std::string::npos);
}

// A build that is stopped or fails leaves build/ as the last good build left
// it: Program still loads that bitstream, the Report tab shows the build
// that made it, and a window opened later finds the same; the next build
// that succeeds takes over.
TEST_F(WorkspaceBuild, AStoppedOrFailedBuildLeavesProgramTheLastGoodBitstream) {
  auto project = model.project.get()->project;
  // The project gets a programmer first, for the canProgram checks below. The edit goes through
  // saveProject, so it is in the file before the build.
  project.programmer = ProgrammerSettings{};
  project.programmer->tool = "openFPGALoader";
  std::optional<bool> saved;
  model.saveProject(project, [&](auto outcome) { saved = outcome.has_value(); });
  // The optional separates "not answered yet" from "answered with a failure": pumping ends with
  // either, and only then is the value itself looked at.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return saved.has_value(); }) && *saved);
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(finished());
  const BuildRun good = *model.lastRun.get();
  const std::string bitstream = fixture.folder.read("build/blinky.bin");
  EXPECT_EQ(model.lastSucceededRun.get(), good);
  // What must hold after each unsuccessful build: the last run moves on to the new one with its
  // status, while the last succeeded run, the reported run and the bytes of the bitstream stay
  // those of the good build.
  const auto keptFor = [&](BuildReport::Status status) {
    EXPECT_EQ(model.lastRun.get()->status(), status);
    EXPECT_EQ(model.lastSucceededRun.get(), good);
    EXPECT_EQ(model.builds().reportedRun()->id, good.id);
    EXPECT_TRUE(model.programming().canProgram());
    EXPECT_EQ(model.builds().lastBitstreamURL(), fixture.folder.path() / "build/blinky.bin");
    EXPECT_EQ(fixture.folder.read("build/blinky.bin"), bitstream);
  };

  tool("yosys", "echo synthesizing\nexec sleep 30\n");
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("synthesizing") != std::string::npos; },
                              std::chrono::seconds(10)));
  model.stopRun();
  ASSERT_TRUE(finished());
  keptFor(BuildReport::Status::cancelled);
  // The phase is worked out from the recorded run. yosys was the one sleeping, so the stop fell in
  // synthesis.
  EXPECT_EQ(BuildModel::stoppedPhase(*model.lastRun.get()), BuildReportPhase::synthesis);

  // yosys works again here, so that this build gets past synthesis and fails in the placer.
  tool("yosys", "echo synthesized\n" + test::writesNetlist("build/blinky.json"));
  tool("nextpnr-ice40", "echo 'ERROR: Unable to place cell' >&2\nexit 1\n");
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(finished());
  keptFor(BuildReport::Status::failed);

  ManualExecutor otherMain;
  auto other = WorkspaceModel::create(fixture.folder.path(), otherMain, services());
  bool loaded = false;
  other->reloadTree([&] { loaded = true; });
  // The tree and the last run are waited for together, since a loaded tree alone doesn't show that
  // the history has been read.
  ASSERT_TRUE(test::pumpUntil(otherMain, [&] { return loaded && other->lastRun.get().has_value(); }));
  EXPECT_EQ(other->lastRun.get(), model.lastRun.get());
  EXPECT_EQ(other->lastSucceededRun.get(), good);
  other->close();

  tool("nextpnr-ice40", "echo placed\n" + test::writesPlacement("build/blinky.asc"));
  // This icepack writes 2 + 32215 + 3 = 32220 bytes starting with B4, and the read below looks for
  // that start to see that the new build's output has taken its place.
  tool("icepack", "{ printf 'B4'; head -c 32215 /dev/zero; printf '\\001\\006\\000'; } > build/blinky.bin\n");
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(finished());
  EXPECT_EQ(model.lastSucceededRun.get(), model.lastRun.get());
  EXPECT_EQ(model.builds().reportedRun()->id, model.lastRun.get()->id);
  EXPECT_TRUE(fixture.folder.read("build/blinky.bin").starts_with("B4"));
  EXPECT_TRUE(model.programming().canProgram());
}

TEST_F(WorkspaceBuild, ClosingTheWindowEndsAToolThatIgnoresSIGTERM) {
  const fs::path pidFile = fixture.folder.path() / "build/tool.pid";  // where a walled run may write
  // An ignored signal stays ignored in the children a shell starts, so neither the loop nor its
  // short sleeps end on SIGTERM. The id is written before "started" is printed, so the file is
  // complete once that word shows in the console.
  tool("nextpnr-ice40", "trap '' TERM\necho $$ > '" + pidFile.string() + "'\necho started\nwhile :; do sleep 0.1; done\n");
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("started") != std::string::npos; },
                              std::chrono::seconds(10)));
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  pid = test::idOutside(pid);  // the id of its walled run's own namespace
  ASSERT_GT(pid, 0);
  const auto consoleAtClose = model.console.revision();
  model.close();
  const auto closed = std::chrono::steady_clock::now();
  // The main executor isn't pumped in this loop, so ending the tool can't depend on anything
  // queued there.
  while (!processGone(pid) && std::chrono::steady_clock::now() - closed < std::chrono::seconds(6))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(processGone(pid)) << "SIGKILL follows the ignored SIGTERM";
  // The tool must get some time between the two signals. Killing it at once would make the check
  // above pass and this one fail.
  EXPECT_GE(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(1500));
  // Gives anything the worker still sent to the main executor the chance to run, so that the
  // unchanged revision below means something.
  test::pumpFor(fixture.main, std::chrono::milliseconds(300));
  EXPECT_EQ(model.console.revision(), consoleAtClose) << "nothing is written after the close";
  // The flag stays as it was at the close, because the end of the run is no longer reported to a
  // closed window.
  EXPECT_TRUE(model.isBuilding.get());
}

// The application's end: the run is stopped with the window, and the wait
// for the workers returns once the worker has written the cancelled run's
// records, so nothing of it still runs while the process exits.
TEST_F(WorkspaceBuild, TheEndWaitsForTheStoppedRunToRecordItself) {
  tool("nextpnr-ice40", "echo placing\nexec sleep 30\n");
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("placing") != std::string::npos; },
                              std::chrono::seconds(10)));
  model.close();
  // The main executor isn't pumped between the close and this wait, so the worker has to write the
  // run's record by itself.
  EXPECT_TRUE(model.stopWorkers(std::chrono::seconds(20)));
  const auto runs = RunHistory::forProject(fixture.folder.path()).loadRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs.front().status(), BuildReport::Status::cancelled);
}

TEST(WorkspaceWorkersAtTheEnd, AWorkerThatOutlastsTheLimitIsLeftAndWaitedForLater) {
  test::WorkspaceFixture fixture;
  std::promise<void> release;
  std::atomic<bool> done = false;
  WorkspaceContext& context = *fixture.model;
  context.inBackground(
      [&, released = release.get_future()](std::stop_token) mutable {
        released.wait();  // deaf to the stop
        done = true;
        return 0;
      },
      [](int) {});
  // The worker is still blocked when the 50 ms are over. A false result must not forget it, since
  // the next wait has to cover it. The check lets the test go on when it fails: returning here
  // would destroy done while the worker still refers to it.
  EXPECT_FALSE(fixture.model->stopWorkers(std::chrono::milliseconds(50)));
  release.set_value();
  EXPECT_TRUE(fixture.model->stopWorkers(std::chrono::seconds(20)));
  EXPECT_TRUE(done);
  EXPECT_TRUE(fixture.model->stopWorkers(std::chrono::milliseconds(0))) << "none is left";
}

// What a worker of the window freed goes back to the system once it ends,
// whichever way it was started: its thread's heap arena keeps it otherwise,
// and each build, on a thread of its own, kept what it parsed. The work
// frees 48 MiB of blocks between small ones that it hands on (a result),
// which keep the arena from shrinking by itself. Under a sanitizer's
// allocator there is no arena to give back.
TEST(WorkspaceWorkerMemory, WhatAWorkerFreedIsGivenBackWhenItEnds) {
  using Kept = std::vector<std::unique_ptr<char[]>>;
  // 48 MiB in blocks of 48 KiB makes 1024 rounds. The blocks stay below glibc's usual threshold
  // for mapping an allocation separately, so they come out of the arena that this test is about.
  constexpr std::size_t blockBytes = 48 << 10, freedBytes = std::size_t(48) << 20;
  const auto work = [] {
    Kept handed, parse;
    for (std::size_t made = 0; made < freedBytes; made += blockBytes) {
      parse.emplace_back(new char[blockBytes]);
      // Writing to the block makes its pages resident; memory that was only reserved wouldn't show
      // in the measurement.
      std::memset(parse.back().get(), 1, blockBytes);
      handed.emplace_back(new char[64]);
    }
    // The large blocks are freed here, on the worker's thread, as parse goes out of scope. The
    // small ones live on in the result.
    return handed;
  };
  test::WorkspaceFixture fixture;
  WorkspaceContext& context = *fixture.model;
  StoppableTasks tasks(fixture.main);
  const struct {
    std::string_view launcher;
    // Starts the work and has the result moved into the given vector once the main executor
    // delivers it.
    std::function<void(Kept&)> start;
    // Waits for the worker itself to end, which is later than the arrival of its result.
    std::function<bool()> ended;
  } cases[] = {
      {"a run",
       [&](Kept& kept) {
         // The result travels in a shared pointer because std::function needs a callable that can
         // be copied, and a vector of unique pointers can't be.
         context.startRun(TaskHandle::start(), RunFeed::make(fixture.main),
                          [&](std::stop_token) -> std::function<void()> {
                            return [&kept, handed = std::make_shared<Kept>(work())] { kept = std::move(*handed); };
                          });
       },
       [&] { return context.stopWorkers(std::chrono::seconds(20)); }},
      {"a background task",
       [&](Kept& kept) {
         context.inBackground([&](std::stop_token) { return std::make_shared<Kept>(work()); },
                              [&](std::shared_ptr<Kept> handed) { kept = std::move(*handed); });
       },
       [&] { return context.stopWorkers(std::chrono::seconds(20)); }},
      {"a view's load",
       [&](Kept& kept) {
         tasks.start([&](std::stop_token) { return std::make_shared<Kept>(work()); },
                     [&](std::shared_ptr<Kept> handed) { kept = std::move(*handed); });
       },
       [&] { return tasks.stop(std::chrono::seconds(20)); }},
  };
  for (const auto& c : cases) {
    const auto before = test::residentBytes();
    Kept kept;
    c.start(kept);
    // From here on kept holds the small blocks, so they are still allocated when the memory is
    // measured.
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !kept.empty(); })) << c.launcher;
    ASSERT_TRUE(c.ended()) << c.launcher;
    if (test::glibcAllocates()) {
      // The limit is a quarter of what was freed, 12 MiB. The 1024 small blocks of 64 bytes are
      // far below it, while 48 MiB left in the arena would be far above.
      EXPECT_LT(test::residentBytes() - before, std::int64_t(freedBytes / 4)) << c.launcher;
    }
  }
}

// Besides its workers, a window's instruments run threads of their own:
// the end stops and waits for those too, within the one limit.
TEST(WorkspaceWorkersAtTheEnd, TheInstrumentsThreadsAreStoppedAndWaitedForToo) {
  test::WorkspaceFixture fixture;
  WorkspaceModel& model = *fixture.model;
  std::atomic<int> listening = 0;
  std::atomic<int> ended = 0;
  // Each sees the stop, then takes a while to let its device go.
  const auto slowToEnd = [&](std::stop_token stop) {
    // Counted on entry and again at the very end, so the test can tell a thread that was only told
    // to stop from one that has finished.
    ++listening;
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without this delay, a wait that only asked for the stop and returned could pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ++ended;
  };
  // The monitor's connection is replaced by one that holds its thread until the stop and then
  // reports a closed session, so no device is needed.
  model.livePins().pinMonitor->connect =
      [&](const PinMonitorSetup&, std::stop_token stop) -> std::expected<PinMonitorModel::Source, PinSourceFailure> {
    slowToEnd(stop);
    return std::unexpected(PinSourceFailure{JTAGSession::Failure{JTAGSession::Failure::Closed{}}});
  };
  model.livePins().pinMonitor->start(PinMonitorSetup{});
  const auto access = [&](std::stop_token stop) {
    slowToEnd(stop);
    return std::function<void()>([] {});
  };
  model.logicAnalyzer().logicAnalyzer->run(fixture.main, access);
  model.virtualInputs().virtualInputs->run(fixture.main, access);
  // All three threads must be inside their loops before the window closes; otherwise the stop
  // could come before one of them had begun, and the count below would be short.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return listening == 3; }, std::chrono::seconds(10)));
  model.close();
  EXPECT_TRUE(model.stopWork(std::chrono::seconds(20)));
  EXPECT_EQ(ended, 3) << "every thread has ended once the wait returns";
}

// Whether this process holds `file` open: a loader has it open from its
// first read to its end.
bool isOpenHere(const fs::path& file) {
  // The links under /proc/self/fd name resolved paths, so the wanted one is resolved too. The file
  // must exist, as canonical throws otherwise.
  const auto wanted = fs::canonical(file);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    // A descriptor can be closed between being listed and being read. The link then reads as an
    // empty path, which matches nothing, and the search goes on.
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == wanted) return true;
  }
  return false;
}

// Files large enough that reading one takes a good while.
constexpr std::size_t largeFileBytes = std::size_t(32) << 20;

// Writes a waveform dump with a single one-bit signal that changes at every time step, until the
// text reaches the size above.
fs::path largeDump(const test::TempFolder& folder) {
  std::string text = "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n$upscope $end\n"
                     "$enddefinitions $end\n";
  text.reserve(largeFileBytes + 64);
  // Room for any 64-bit number, which has at most 20 digits; to_chars writes no terminator, and
  // its end pointer gives the length.
  char digits[24];
  for (std::uint64_t time = 0; text.size() < largeFileBytes; ++time) {
    text += '#';
    text.append(digits, std::to_chars(digits, digits + sizeof digits, time).ptr);
    // Even times set the signal to 0 and odd ones to 1: time 0 adds "#0", "0!" and time 1 adds
    // "#1", "1!", each on a line of its own.
    text += time % 2 ? "\n1!\n" : "\n0!\n";
  }
  return folder.write("large.vcd", text);
}

fs::path largeNetlist(const test::TempFolder& folder) {
  // The padding stands before the modules, so a reader going through the file in order has most of
  // it to read before it meets the design. The array opens with one 0, so every piece added in the
  // loop can begin with a comma and the JSON stays valid.
  std::string text = R"({"creator":"Yosys","padding":[0)";
  text.reserve(largeFileBytes + 256);
  while (text.size() < largeFileBytes) text += ",0,0,0,0,0,0,0,0";
  text += R"(],"modules":{"top":{"ports":{"a":{"direction":"input","bits":[2]}},"cells":{},)"
          R"("netnames":{"a":{"hide_name":0,"bits":[2]}}}}})";
  return folder.write("large.json", text);
}

// The open document's load is among the window's work: the end stops it
// mid-file and waits for it, and nothing of it is shown.
TEST(WorkspaceWorkersAtTheEnd, TheOpenDocumentsLoadIsStoppedAndWaitedFor) {
  using Look = bool (*)(const WorkspaceModel&);
  const struct {
    std::string_view name;
    fs::path (*write)(const test::TempFolder&);
    // Whether the document is still being loaded.
    Look loading;
    // Whether anything of the load has reached the view. For the diagram an error counts as well:
    // being stopped must not look like a file that can't be read.
    Look shows;
  } cases[] = {
      {"waveform", largeDump, [](const WorkspaceModel& m) { return m.waveform.get()->isLoading.get(); },
       [](const WorkspaceModel& m) { return m.waveform.get()->waveform.get() != nullptr; }},
      {"diagram", largeNetlist, [](const WorkspaceModel& m) { return m.netlist.get()->isLoading(); },
       [](const WorkspaceModel& m) { return m.netlist.get()->revision() > 0 || m.netlist.get()->error().has_value(); }},
  };
  for (const auto& c : cases) {
    test::WorkspaceFixture fixture;
    WorkspaceModel& model = *fixture.model;
    const auto file = c.write(fixture.folder);
    model.select(file);
    // Waits until the load has the file open, so that the stop falls in the middle of it. The
    // second condition ends the wait early if the load is over before it was seen.
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return isOpenHere(file) || !c.loading(model); },
                                std::chrono::seconds(20)))
        << c.name;
    model.close();
    EXPECT_TRUE(model.stopWork(std::chrono::seconds(20))) << c.name;
    EXPECT_FALSE(isOpenHere(file)) << c.name << ": the load has ended once the wait returns";
    // Runs whatever the load had queued for the main executor before it ended. Without this, a
    // late result would go unnoticed by the check that follows.
    fixture.main.runPending();
    EXPECT_FALSE(c.shows(model)) << c.name << ": a stopped load shows nothing";
  }
}

// The window is not closed first here: closing the port would end the
// write as well, and only the end's stop is to end it.
TEST(WorkspaceWorkersAtTheEnd, TheSerialWritesAreStoppedAndWaitedFor) {
  test::WorkspaceFixture fixture;
  test::PseudoTerminal board;
  SerialSession& session = *fixture.model->serialModel().serial;
  ASSERT_TRUE(session.open(board.path));
  // Nothing reads the board's side: the first write fills the terminal and
  // waits out its time limit; the second waits behind it.
  std::optional<std::expected<void, SerialSession::Failure>> first;
  // The outer optional is filled when the callback runs, with success or failure alike; left
  // empty, it means the callback never ran.
  std::optional<std::expected<void, SerialSession::Failure>> second;
  // 1 MiB is far more than a terminal buffers, so this write can't complete while nobody reads the
  // other side.
  session.send(SerialSession::Bytes(std::size_t(1) << 20, 'x'), SerialLog::Source::user,
               [&](auto outcome) { first = outcome; });
  session.send(SerialSession::Bytes{'y'}, SerialLog::Source::user, [&](auto outcome) { second = outcome; });
  // Polling shows that bytes have arrived without taking any out, so the terminal stays full and
  // the write stays blocked.
  pollfd writing{board.master, POLLIN, 0};
  ASSERT_EQ(::poll(&writing, 1, 20000), 1) << "the first write has begun";
  EXPECT_TRUE(fixture.model->stopWork(std::chrono::seconds(20)));
  // The outcomes are delivered on the main executor, so it has to run once before first and second
  // can be judged.
  fixture.main.runPending();
  EXPECT_TRUE(first) << "the write under way has ended once the wait returns";
  EXPECT_FALSE(second) << "the write not begun is dropped";
}

}  // namespace
}  // namespace quarnel
