// The window's build and simulate commands with the real tools: nextpnr-ice40's
// blinky example through yosys, nextpnr-ice40 and icepack, and testbenches
// through iverilog and vvp.

#include "workspace/WorkspaceTestSupport.hpp"

#include "common/WalledFolders.hpp"

#include "flow/BuildFixtures.hpp"
#include "flow/RunHistory.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/Regex.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using BuildReportPhase = BuildReport::Phase;
using SimulationRunStatus = SimulationRun::Status;

// Installed with nextpnr-ice40's documentation. SetUp looks for blinky.v separately, because the
// programs can be there without the examples.
const fs::path blinkyExample = "/usr/share/doc/nextpnr-ice40/examples/blinky";

// Processes whose command line names `folder`, other than zombies.
std::vector<std::string> processesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the numeric entries of /proc are processes. The filter also protects std::stoi, which
    // throws on a name such as "self".
    if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (test::processGone(std::stoi(name))) continue;
    // A process may end between the listing and this read. The stream then yields nothing, the
    // text stays empty and the process isn't counted.
    std::ifstream cmdline(entry.path() / "cmdline");
    // The kernel separates the arguments with NUL bytes. Reading them into a std::string keeps
    // everything after the first one, so the folder is found in any argument.
    std::string text((std::istreambuf_iterator<char>(cmdline)), {});
    // The command line must also name nextpnr, so another process working in the same folder isn't
    // reported.
    if (text.find(folder.string()) != std::string::npos && text.find("nextpnr") != std::string::npos)
      found.push_back(text);
  }
  return found;
}

class WorkspaceRunRealTools : public testing::Test {
 protected:
  // The fixture is declared before the model reference, because members are initialised in that
  // order and the reference points into it. GoogleTest makes a new object for each test, so no
  // build history passes from one to the next.
  test::WorkspaceFixture fixture{test::installedToolServices()};
  WorkspaceModel& model = *fixture.model;
  std::string consoleText() const { return model.console.buffer().plainText(); }
  /// Builds the folder's `top` for the iCEstick's HX1K once, as the window opens and builds it.
  bool buildOnce(const std::string& name) {
    // The sources must be in the folder before this is called. The steps are chained, so the first
    // that fails ends the rest. True means that the build started and came to an end, not that it
    // succeeded: a caller that expects a failing synthesis also gets true.
    const auto project = Project::newProject(name, {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                             "top", std::nullopt);
    return ProjectFile::save(project, fixture.folder.path() / (name + ".quarnel")) && fixture.load() &&
           model.builds().build() && idle();
  }
  // Waits for both kinds of run. It has to follow a call that has already started one, as both
  // flags are false beforehand and the wait would end at once. False means that the limit passed.
  bool idle(std::chrono::seconds limit = std::chrono::seconds(120)) {
    return test::pumpUntil(fixture.main, [&] { return !model.isBuilding.get() && !model.isSimulating.get(); }, limit);
  }
};

class WorkspaceBuildRealTools : public WorkspaceRunRealTools {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    if (!fs::exists(blinkyExample / "blinky.v")) QUARNEL_MISSING_TOOL(test::notInstalled({(blinkyExample / "blinky.v").c_str()}));
    const fs::path root = fixture.folder.path();
    fs::create_directories(root / "src");
    fs::create_directories(root / "constraints");
    // The build works on copies in the test's own folder, so nothing is written into the installed
    // example.
    fs::copy_file(blinkyExample / "blinky.v", root / "src" / "blinky.v");
    fs::copy_file(blinkyExample / "blinky.pcf", root / "constraints" / "blinky.pcf");
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    // Gives the placer a target clock, against which the timing is judged.
    project.flow.nextpnr.freqMHz = 12.0;
    // Saved after the sources are in place and before load(), so the window opens a complete
    // project.
    ASSERT_TRUE(ProjectFile::save(project, root / "blinky.quarnel"));
    ASSERT_TRUE(fixture.load());
  }
};

TEST_F(WorkspaceBuildRealTools, TheExampleBuildsTwiceAndTheSecondIsComparedWithTheFirst) {
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(idle());
  // Taken before the second build writes to the console, so the checks below see the first build's
  // output alone.
  const std::string first = consoleText();
  // In the console each phase has a header with the command line right under it, so finding "$ "
  // there shows that a tool was really called.
  for (const char* header : {"\u25B6 Synthesis\n$ ", "\u25B6 Place and Route\n$ ", "\u25B6 Bitstream\n$ "})
    EXPECT_NE(first.find(header), std::string::npos) << header << "\n" << first;
  // The duration may have a point or a comma as its decimal sign, depending on the locale.
  EXPECT_TRUE(Regex::make("\u2713 Bitstream succeeded in [0-9]+[.,][0-9] s\n")->search(first)) << first;
  ASSERT_TRUE(model.lastRun.get());
  EXPECT_EQ(model.lastRun->value().status(), BuildReport::Status::succeeded);
  EXPECT_FALSE(model.buildError.get());
  // Without a bitstream path the "-" names a file that doesn't exist, so the check fails instead
  // of throwing.
  EXPECT_TRUE(fs::exists(fixture.folder.path() / model.lastRun->value().bitstreamPath(false).value_or("-")));

  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.lastComparison.get());
  // Either wording passes: what matters is that a comparison was made, not whether the two builds
  // came out the same.
  EXPECT_TRUE(consoleText().find("\u0394 Same as the build of ") != std::string::npos ||
              consoleText().find("\u0394 Compared with the build of ") != std::string::npos)
      << consoleText();
  // Both builds are kept, which the comparison needs: the second one must not replace the first.
  EXPECT_EQ(RunHistory::forProject(fixture.folder.path()).loadRuns().size(), 2u);
}

// A top module renamed in its file fails the build; pressing Build again
// runs the synthesis again rather than nothing.
TEST_F(WorkspaceBuildRealTools, ABuildAfterOneThatFailedRunsAgain) {
  const auto source = fixture.folder.path() / "src" / "blinky.v";
  model.select(source);
  ASSERT_TRUE(model.document.get());
  auto& editor = fixture.editor();
  const auto text = editor.document().text();
  const auto at = text.find(u"module blinky");
  ASSERT_NE(at, std::u16string::npos);
  // 13 is the length of "module blinky": 6 + 1 + 6. The project still names blinky as its top, so
  // synthesis can't find it. The test doesn't save the edit itself, so build() has to work with
  // the edited text, or the first attempt would succeed.
  editor.replace(std::int64_t(at), 13, u"module renamed");
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(model.builds().build()) << "attempt " << attempt;
    // Seeing the synthesis phase proves that this attempt ran. The final state can't: after the
    // first attempt lastRun is already a failed run, and a second Build that did nothing would
    // leave the same picture.
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return model.buildPhase.get() == BuildReportPhase::synthesis; },
                                std::chrono::seconds(60)))
        << "attempt " << attempt << ": no synthesis started\n" << consoleText();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(model.lastRun.get());
    EXPECT_EQ(model.lastRun.get()->status(), BuildReport::Status::failed) << consoleText();
  }
  // Failed builds are recorded too, one for each press.
  EXPECT_EQ(RunHistory::forProject(fixture.folder.path()).loadRuns().size(), 2u);
}

// After a sweep, another seed's placement is packed without placing again;
// once a later build exists, the sweep's seeds can no longer be packed.
TEST_F(WorkspaceBuildRealTools, AnotherSeedOfTheSweepIsPackedWithoutANewPlacement) {
  ASSERT_TRUE(model.builds().startSeedSweep(3));
  ASSERT_TRUE(idle(std::chrono::seconds(240)));
  ASSERT_TRUE(model.lastRun.get() && model.lastRun.get()->sweep) << consoleText();
  // A copy, because packing another seed replaces lastRun, and the sweep's run is needed for the
  // comparisons afterwards.
  const BuildRun sweepRun = *model.lastRun.get();
  // The outer optional tells whether a seed was found. The inner one is the seed itself, where
  // nullopt stands for the placer's default seed and is a valid result.
  std::optional<std::optional<std::int64_t>> other;
  // A candidate counts if it isn't the one already packed and seedPackProblem has no objection.
  // The loop doesn't stop at a match, so the last suitable one is used.
  for (const auto& outcome : sweepRun.sweep->outcomes)
    if (outcome.candidate != sweepRun.sweep->chosen && !model.builds().seedPackProblem(outcome.candidate.seed))
      other = outcome.candidate.seed;
  ASSERT_TRUE(other) << "a second seed that placed and met timing";
  EXPECT_EQ(model.builds().seedPackProblem(sweepRun.sweep->chosen.seed), "This placement is the one packed.");

  ASSERT_TRUE(model.builds().packSweepSeed(*other));
  // The phase is pack as soon as the call returns, so neither synthesis nor placement came first.
  EXPECT_EQ(model.buildPhase.get(), BuildReportPhase::pack);
  ASSERT_TRUE(idle());
  EXPECT_FALSE(model.buildError.get()) << *model.buildError.get();
  const auto& packed = *model.lastRun.get();
  // Packing makes a run of its own and leaves the sweep's run as it was.
  EXPECT_NE(packed.id, sweepRun.id);
  EXPECT_EQ(packed.sweep->chosen.seed, *other);
  // Only the chosen seed changes. The best one is still what the sweep measured, even when the
  // user packs another.
  EXPECT_EQ(packed.sweep->best, sweepRun.sweep->best);
  std::vector<BuildReportPhase> phases;
  for (const auto& report : packed.reports) phases.push_back(report.phase);
  // The new run lists all three phases although only the packer ran: the sweep's synthesis and
  // placement belong to it as well, so its report is complete. The console check below shows that
  // no placement was repeated.
  EXPECT_EQ(phases, (std::vector<BuildReportPhase>{BuildReportPhase::synthesis, BuildReportPhase::placeAndRoute, BuildReportPhase::pack}));
  EXPECT_EQ(packed.status(), BuildReport::Status::succeeded);
  EXPECT_TRUE(fs::exists(fixture.folder.path() / packed.bitstreamPath(false).value_or("-")));
  const auto text = consoleText();
  // Two openings are possible, for a numbered seed and for the default one. value_or(0) only lets
  // the first text be built when there is no number.
  EXPECT_TRUE(text.starts_with("\u25B6 Pack Seed " + std::to_string(other->value_or(0)) +
                               "'s placement from the seed sweep\n") ||
              text.starts_with("\u25B6 Pack Default seed's placement from the seed sweep\n"))
      << text;
  EXPECT_EQ(text.find("\u25B6 Place and Route"), std::string::npos) << "no new placement: " << text;
  EXPECT_NE(text.find("\u2713 Bitstream succeeded in "), std::string::npos) << text;

  // The sweep run itself is no longer the newest.
  BuildController controller;
  // A controller set up by hand asks packSeed directly, so the refusal is shown to come from there
  // and not only from the window's own check.
  controller.resolver = test::installedToolServices().makeResolver();
  controller.database = *DeviceDatabase::shared();
  BuildController::Request request;
  request.project = *model.project.get();
  // Even the sweep's own choice is refused, though it was packed once: the run made above is newer
  // than the sweep.
  const auto stale = controller.packSeed(request, sweepRun, sweepRun.sweep->chosen);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message(), "A later build replaced the sweep's placements. Run the seed sweep again.");
}

TEST_F(WorkspaceBuildRealTools, StopDuringPlaceAndRouteLeavesNoPlacerRunning) {
  bool after = false;
  model.builds().afterSuccessfulBuild = [&] { after = true; };
  ASSERT_TRUE(model.builds().build());
  // Stop has to arrive while the placer runs. Sent during synthesis, it would cancel that phase,
  // and both the console text and the process check would say nothing about the placer.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return model.buildPhase.get() == BuildReportPhase::placeAndRoute; },
                              std::chrono::seconds(60)));
  model.stopRun();
  ASSERT_TRUE(idle());
  EXPECT_NE(consoleText().find("\u25A0 Place and Route cancelled\n"), std::string::npos) << consoleText();
  // A cancelled build must not set off what waits for a successful one.
  EXPECT_FALSE(after);
  // The model being idle only shows that it stopped waiting, so the system's process list is
  // searched as well. Comparing with an empty list prints the command lines left over if this
  // fails.
  EXPECT_EQ(processesIn(fixture.folder.path()), std::vector<std::string>{});
}

// The error that failed the synthesis after 600 warnings heads the problems
// and is explained.
TEST_F(WorkspaceRunRealTools, TheErrorThatFailedTheBuildHeadsTheProblemsPastHundredsOfWarnings) {
  // Only yosys is needed, as the build ends in synthesis and never reaches the placer.
  QUARNEL_NEEDS_PROGRAMS("yosys");
  fixture.folder.write("src/top.v", test::missingModuleAfterWarnings(600));
  fixture.folder.write("constraints/top.pcf", "set_io clk 21\nset_io led 99\n");
  // True although the build fails: buildOnce only says that it ran to its end.
  ASSERT_TRUE(buildOnce("Warnings"));
  const auto problems = model.problems().sortedProblems();
  ASSERT_FALSE(problems.empty()) << model.buildError.get().value_or("") << consoleText();
  // The front of the sorted list is checked, so the error has to pass all the warnings that were
  // printed before it.
  EXPECT_EQ(problems.front().message, "No source declares the module nowhere, which the instance u_missing in top.v needs.");
  const auto explained = model.problems().explainProblem(problems.front());
  ASSERT_TRUE(explained);
  EXPECT_EQ(explained->headline, "No source declares the module nowhere");
}

// A board's constraints that name the clock "clk" for a design whose clock
// is "clk_12m", in the second of two constraints files: the fix renames the
// board's line there, and the next build places.
TEST_F(WorkspaceRunRealTools, APortWithoutAPinTakesTheBoardsLineForItsPin) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  fixture.folder.write("src/top.v",
                       "module top(input clk_12m, output led);\n  reg r = 0;\n  always @(posedge clk_12m) r <= ~r;\n"
                       "  assign led = r;\nendmodule\n");
  // This name sorts before board.pcf, so the line to change is in the second file, and a fix that
  // only looked at the first would miss it.
  fixture.folder.write("constraints/aa_led.pcf", "set_io led 99\n");
  fixture.folder.write("constraints/board.pcf", "# the board's oscillator\nset_io clk 21\n");
  ASSERT_TRUE(buildOnce("Renamed"));
  const auto problems = model.problems().sortedProblems();
  // Searches by the diagnostic's code and not its position, since other problems may be listed
  // too.
  const auto unconstrained = std::ranges::find(problems, BuildDiagnostic::Code::unconstrainedIO, &BuildDiagnostic::code);
  ASSERT_NE(unconstrained, problems.end()) << consoleText();
  const auto explained = model.problems().explainProblem(*unconstrained);
  ASSERT_TRUE(explained && !explained->fixes.empty());
  EXPECT_EQ(explained->fixes.front(),
            (ProblemFix{ProblemFix::Rename{"constraints/board.pcf", 2, "clk", "clk_12m"}}));
  EXPECT_TRUE(model.problems().performFix(explained->fixes.front()));
  // Only the port name changes. Pin 21 and the comment line stay as they were.
  EXPECT_EQ(fixture.folder.read("constraints/board.pcf"), "# the board's oscillator\nset_io clk_12m 21\n");
  // The selection is compared in canonical form, because the temporary folder's path may lead
  // through a symbolic link.
  EXPECT_EQ(model.selection.get(), fs::canonical(fixture.folder.path() / "constraints/board.pcf"));
  // The constraint now matches the port clk_12m, so this build gets past placement with no further
  // edit.
  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.lastRun.get());
  EXPECT_EQ(model.lastRun.get()->status(), BuildReport::Status::succeeded) << consoleText();
}

class WorkspaceSimulationRealTools : public WorkspaceRunRealTools {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
    fixture.folder.write("src/top.v", "module top(input a, output y);\n  assign y = !a;\nendmodule\n");
    fixture.folder.write("sim/pass_tb.v",
                         "module pass_tb;\n  initial begin\n    $dumpfile(\"build/pass_tb.vcd\");\n"
                         "    $dumpvars(0, pass_tb);\n    #10 $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
    fixture.folder.write("sim/fail_tb.v",
                         "module fail_tb;\n  integer i;\n  initial begin\n"
                         "    for (i = 1; i <= 3; i = i + 1) $display(\"FAIL: check %0d\", i);\n"
                         "    $finish;\n  end\nendmodule\n");
    // The begin has no matching end, so iverilog rejects the file and vvp never runs.
    fixture.folder.write("sim/broken_tb.v", "module broken_tb;\n  initial begin\n    undeclared = 1;\nendmodule\n");
    // The #1 delay lets simulated time go on for ever without a $finish, so this run ends only
    // when it is stopped from outside.
    fixture.folder.write("sim/loop_tb.v", "module loop_tb;\n  initial forever #1;\nendmodule\n");
    ASSERT_TRUE(ProjectFile::save(Project::newProject("Sim", {"ice40", "hx1k", "tq144", std::nullopt},
                                                      ConstraintFormat::pcf, "top", std::nullopt),
                                  fixture.folder.path() / "sim.quarnel"));
    ASSERT_TRUE(fixture.load());
  }

  using Answer = std::pair<std::optional<SimulationRun>, std::optional<std::string>>;
  // Runs a testbench through the agent's entry point and waits for its answer, which is a run or
  // an error text. If none comes in time, the result holds neither. Without a name the model has
  // to choose by itself.
  Answer agent(std::optional<std::string> testbench) {
    std::optional<Answer> answer;
    model.simulation().simulateForAgent(std::move(testbench), std::chrono::seconds(60),
                           [&](auto run, auto error) { answer.emplace(run, error); });
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return answer.has_value(); }, std::chrono::seconds(60)));
    return answer.value_or(Answer{});
  }
};

TEST_F(WorkspaceSimulationRealTools, VerdictsReachTheConsoleTheRunStateAndTheAgent) {
  const struct {
    std::string testbench;
    SimulationRunStatus status;
    std::string line;
    WorkspaceModel::BottomTab tab;
  } cases[] = {
      {"sim/pass_tb.v", SimulationRunStatus::passed, "\u2713 pass_tb passed in ", WorkspaceModel::BottomTab::console},
      {"sim/fail_tb.v", SimulationRunStatus::failed, "\u2717 fail_tb failed: 3 failed checks\n", WorkspaceModel::BottomTab::problems},
      {"sim/broken_tb.v", SimulationRunStatus::compileFailed, "\u2717 broken_tb didn't compile\n",
       WorkspaceModel::BottomTab::problems},
  };
  // The cases share one model and run one after another, so each must replace what the one before
  // left in the run state, the console and the bottom tab.
  for (const auto& c : cases) {
    const auto [run, error] = agent(c.testbench);
    ASSERT_TRUE(run) << c.testbench << ": " << error.value_or("");
    EXPECT_FALSE(error);
    EXPECT_EQ(run->status, c.status) << c.testbench;
    // The agent gets the very run that the window shows, not a second one made for it.
    EXPECT_EQ(model.lastSimulation.get(), run);
    EXPECT_EQ(model.lastTestbench.get(), c.testbench);
    EXPECT_EQ(model.lastActivity.get(), WorkspaceModel::Activity::simulation);
    // The fail case counts the lines printed as FAIL: its loop runs for i = 1, 2 and 3, hence "3
    // failed checks". The pass line is cut before the duration, which varies.
    EXPECT_NE(consoleText().find(c.line), std::string::npos) << consoleText();
    EXPECT_NE(consoleText().find("\u25B6 Compile Testbench\n$ "), std::string::npos);
    EXPECT_EQ(model.bottomTab.get(), c.tab) << c.testbench;
  }
}

// A testbench that printed PASS but whose file the wall kept out fails, and
// the console's verdict says why rather than "0 failed checks".
TEST_F(WorkspaceSimulationRealTools, ATestbenchWhoseWriteTheWallStoppedFailsSayingWhy) {
  QUARNEL_NEEDS_WRITE_WALL();
  const test::WalledFolders walled;
  const auto file = walled.outside.string() + "/x.txt";
  // The testbench doesn't look at what $fopen returned, so it goes on to print PASS and finish
  // normally. Only the stopped write can turn its verdict into a failure.
  fixture.folder.write("sim/walled_tb.v", "module walled_tb;\n  integer f;\n  initial begin\n    f = $fopen(\"" + file +
                                              "\", \"w\");\n    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  const auto [run, error] = agent("sim/walled_tb.v");
  ASSERT_TRUE(run) << error.value_or("");
  EXPECT_EQ(run->status, SimulationRunStatus::failed);
  // The folder outside is looked at as well, so the verdict is backed by the write not having
  // happened.
  EXPECT_TRUE(walled.outsideFiles().empty());
  EXPECT_NE(consoleText().find("\u2717 walled_tb failed: The write wall stopped the testbench's $fopen writing “" + file +
                               "”" + test::noSettingWrites(test::outsideTheProject) + "\n"),
            std::string::npos)
      << consoleText();
  EXPECT_EQ(model.bottomTab.get(), WorkspaceModel::BottomTab::problems);
}

TEST_F(WorkspaceSimulationRealTools, TheWindowRunsTheOpenTestbenchAndItsWaveformIsFound) {
  model.select(fixture.folder.path() / "sim" / "pass_tb.v");
  // The selected file is the current testbench, which is what simulate() runs when it is given no
  // name.
  EXPECT_EQ(model.simulation().currentTestbench(), "sim/pass_tb.v");
  ASSERT_TRUE(model.simulation().simulate(std::nullopt));
  // The first call has marked the model as simulating before it returns, so the second is refused
  // at once. A build is refused for the same reason.
  EXPECT_FALSE(model.simulation().simulate(std::nullopt)) << "one simulation at a time";
  EXPECT_FALSE(model.builds().build());
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.lastSimulation.get());
  EXPECT_EQ(model.lastSimulation->value().testbench, "sim/pass_tb.v");
  // The testbench dumps to the relative path build/pass_tb.vcd, so the simulation has to run with
  // the project folder as its working directory.
  EXPECT_EQ(model.simulation().lastWaveformURL(), fixture.folder.path() / "build" / "pass_tb.vcd");

  model.simulation().simulateAndShowWaveform();
  ASSERT_TRUE(idle());
  // When the run ends the waveform is selected without another command, which opens it in the
  // window.
  EXPECT_EQ(model.selection.get(), fixture.folder.path() / "build" / "pass_tb.vcd");
  fs::remove(fixture.folder.path() / "build" / "pass_tb.vcd");
  // The file is looked for on each call, so a path remembered from the last run isn't enough.
  EXPECT_FALSE(model.simulation().lastWaveformURL()) << "a deleted dump is not offered";
}

TEST_F(WorkspaceSimulationRealTools, SeveralTestbenchesWithoutANameAreNamedForTheAgent) {
  // The folder holds several testbenches and none is open, so there is nothing to choose by.
  // Running one at random would give the agent a verdict on the wrong file.
  const auto [run, error] = agent(std::nullopt);
  EXPECT_FALSE(run);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Several testbenches: ")) << *error;
  EXPECT_TRUE(error->ends_with(". Name the one to run.")) << *error;
  // The window gets the same text as the agent, so the user sees why nothing ran.
  EXPECT_EQ(model.simulationError.get(), error);
  EXPECT_EQ(model.bottomTab.get(), WorkspaceModel::BottomTab::problems);
}

TEST_F(WorkspaceSimulationRealTools, AnEndlessTestbenchStopsOnStopAndOnTheAgentsCancel) {
  ASSERT_TRUE(model.simulation().simulate("sim/loop_tb.v"));
  // Waits for the simulation's header, which comes after the compile step. A stop sent earlier
  // would cancel the compiler and not the endless run.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("\u25B6 Simulation") != std::string::npos; },
                              std::chrono::seconds(30)));
  model.stopRun();
  ASSERT_TRUE(idle(std::chrono::seconds(20)));
  ASSERT_TRUE(model.lastSimulation.get());
  EXPECT_EQ(model.lastSimulation->value().status, SimulationRunStatus::cancelled);
  EXPECT_NE(consoleText().find("\u25A0 Simulation cancelled\n"), std::string::npos) << consoleText();
  // A stop by the user is a result with its own status, not an error.
  EXPECT_FALSE(model.simulationError.get());

  const auto previous = model.lastSimulation.get();
  std::optional<Answer> answer;
  model.simulation().simulateForAgent("sim/loop_tb.v", std::chrono::seconds(60),
                         [&](auto run, auto error) { answer.emplace(run, error); });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return consoleText().find("\u25B6 Simulation") != std::string::npos; },
                              std::chrono::seconds(30)));
  // Cancels the task itself, not through stopRun(), and the agent's callback must still be called.
  model.simulationTask->cancel();
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return answer.has_value(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(answer->first);
  EXPECT_EQ(answer->first->status, SimulationRunStatus::cancelled);
  // The earlier run was cancelled too, so the status alone couldn't tell it from this one; the id
  // can.
  EXPECT_NE(answer->first->id, previous->id) << "the agent gets the run of its own call";
}

}  // namespace
}  // namespace quarnel
