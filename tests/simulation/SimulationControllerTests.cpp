/*
 * Drives the simulation controller from a project file to a judged and stored run, and checks the
 * run, its log, its events and the files left in the project. Small shell scripts play the
 * compiler and the simulator where a test needs an exact output line, exit status or delay; the
 * later tests run the installed iverilog and vvp, many of them to see which writes the write wall
 * lets through. Each test has its own temporary project, so no files pass from one test to
 * another. A run that fails, times out or is cancelled still comes back as a value with a status,
 * while an error means there is no run to look at. Tests therefore check that a value came back
 * before they read its fields.
 */
#include "simulation/SimulationController.hpp"

#include "common/TestSupport.hpp"
#include "common/WalledFolders.hpp"
#include "simulation/SimulationHistory.hpp"
#include "simulation/SimulationSummary.hpp"
#include "support/Files.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Controller = SimulationController;
using ControllerFailure = Controller::Failure;
using Status = SimulationRun::Status;
using SimulationOutcomeVerdict = SimulationOutcome::Verdict;
using SimulationOutcomeMessageKind = SimulationOutcome::Message::Kind;

/// A project folder with its project file and the tools found on PATH.
struct Fixture {
  // Declared first, so the folder exists before the constructor saves the project file into it and
  // is the last member to be destroyed.
  test::TempFolder folder;
  ProjectFile file;
  Controller controller;
  // Held while the callback appends an event. The tests read `events` without it, which relies on
  // no event arriving after run() has returned.
  std::mutex mutex;
  std::vector<Controller::Event> events;

  // After this the project is named, has its simulation settings and lies on disk, but holds no
  // testbench: a test must write one before a run can get further than choosing it.
  Fixture() {
    Project project;
    project.name = "demo";
    // The file sim/t_tb.v that the tests write matches this pattern. As long as it is the only
    // match, run() can be called without naming a testbench.
    project.simulation = SimulationSettings{"iverilog", {"sim/*_tb.v"}};
    file = *ProjectFile::save(project, folder.path() / "demo.quarnel");
    // Assigned outright, so the folders the resolver searches are the same in each test. Emptying
    // the list again makes tools without an override impossible to find, which the test of missing
    // tools uses.
    controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  }

  // Writes an executable script and makes it the resolver's override for that tool, ahead of
  // anything installed. A second call for the same tool rewrites the script, so one test can
  // change how vvp behaves between two runs. The scripts name files such as build/sim/t_tb.vvp
  // relative to the project folder, which is where the controller starts them. An iverilog script
  // has to create that file itself, or the run ends as a failed compile before vvp.
  void useScript(std::string_view tool, std::string_view body) {
    const auto path = folder.write("tools/" + std::string(tool), "#!/bin/sh\n" + std::string(body) + "\n");
    // Without the execute permission the kernel would refuse to start the script, and the test
    // would fail for that reason instead of the one it is about.
    fs::permissions(path, fs::perms::owner_all);
    controller.resolver.overrides[std::string(tool)] = path;
  }

  /// What a run's log begins with: where its tools could write and what held them.
  std::string logStart() const {
    // Where the wall isn't enforced the log begins directly with its first command, so an empty
    // prefix lets the same comparison hold on either kind of machine.
    if (!WriteWall::enforced()) return "";
    // Built from the controller's trust at the time of this call, so a test that changes `trusted`
    // must do so before the run, and leave it alone until it has compared the log.
    return "Write wall: " + std::string(WriteWall::whereRunsWrite(controller.trusted, WriteWall::Run::testbench)) + "; " +
           WriteWall::Hold::now().text() + ".\n";
  }

  // Runs the fixture's project and gathers its events. The limit of twenty seconds only ends a run
  // that hangs; tests about time pass a shorter one.
  std::expected<SimulationRun, ControllerFailure> run(std::optional<std::string> testbench = std::nullopt,
                                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return controller.run(file, testbench, limit, [this](const Controller::Event& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
    });
  }
};

// A name may be a stem, a file name or a whole path. "counter_tb" and "counter_tb.v" both fit two
// files here, and the first in the list, sim/a/counter_tb.v, is taken without a question; only the
// whole path reaches the one in sim/b.
TEST(SimulationController, SelectsTheTestbench) {
  const std::vector<std::string> paths{"sim/a/counter_tb.v", "sim/b/counter_tb.v", "sim/top_tb.sv"};
  for (const std::string name : {"counter_tb", "counter_tb.v", "sim/b/counter_tb.v", "top_tb"}) {
    const auto chosen = Controller::selectTestbench(name, paths);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(*chosen, name == "sim/b/counter_tb.v" ? "sim/b/counter_tb.v"
                       : name == "top_tb"           ? "sim/top_tb.sv"
                                                    : "sim/a/counter_tb.v");
  }
  // A single testbench needs no name. With several, an empty name counts as none given, so the
  // answer asks for a choice and doesn't report an unknown testbench called "".
  EXPECT_EQ(Controller::selectTestbench(std::nullopt, {"sim/x_tb.v"}), "sim/x_tb.v");
  EXPECT_EQ(Controller::selectTestbench("", paths).error(), ControllerFailure{ControllerFailure::ChooseTestbench{paths}});
  // Names are compared with their case: "Counter_tb" doesn't find counter_tb.v. The failure
  // carries the list of paths, from which its message tells the user what could be named.
  EXPECT_EQ(Controller::selectTestbench("Counter_tb", paths).error(), (ControllerFailure{ControllerFailure::UnknownTestbench{"Counter_tb", paths}}));
  // An empty project is reported as such even when a name was given, since there is nothing to
  // offer in its place.
  EXPECT_EQ(Controller::selectTestbench("x", {}).error(), ControllerFailure{ControllerFailure::NoTestbench{}});
  EXPECT_EQ((ControllerFailure{ControllerFailure::UnknownTestbench{"x", {"a", "b"}}}.message()), "No testbench \u201cx\u201d. The project has: a, b.");
  EXPECT_EQ((ControllerFailure{ControllerFailure::ChooseTestbench{{"a", "b"}}}.message()), "Several testbenches: a, b. Name the one to run.");
}

// The testbench's folder is added only when the project names include folders itself; an empty
// list stays empty. It goes last, after the project's own, and isn't repeated when already there:
// {"src"} with /p/sim/tb.v gives {"src", "sim"}, and {"src", "sim"} stays as it is. A testbench at
// the project's root adds ".".
TEST(SimulationController, AddsTheTestbenchFolderToProjectIncludeFolders) {
  EXPECT_TRUE(Controller::includeDirectories({}, "/p/sim/tb.v", "/p").empty());
  EXPECT_EQ(Controller::includeDirectories({"src"}, "/p/sim/tb.v", "/p"), (std::vector<std::string>{"src", "sim"}));
  EXPECT_EQ(Controller::includeDirectories({"src", "sim"}, "/p/sim/tb.v", "/p"), (std::vector<std::string>{"src", "sim"}));
  EXPECT_EQ(Controller::includeDirectories({"src"}, "/p/tb.v", "/p"), (std::vector<std::string>{"src", "."}));
}

TEST(SimulationController, RecordsOnlyADumpFileOfThisRun) {
  test::TempFolder folder;
  const auto file = folder.write("waves/tb.vcd", "$end");
  // Rounded down to a whole second, as a run's start is. A file written at 7.3 seconds and a clock
  // read at 7.4 give a start of 7.0, so the file counts as made by this run; unrounded, it would
  // look 0.1 seconds too old.
  const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // A relative and an absolute name give the same answer, a path relative to the project, so a
  // record doesn't depend on how the testbench spelled it.
  EXPECT_EQ(Controller::recordedDumpFile("waves/tb.vcd", folder.path(), now), "waves/tb.vcd");
  EXPECT_EQ(Controller::recordedDumpFile(file.string(), folder.path(), now), "waves/tb.vcd");
  // With a start five seconds later the same file is older than the run: a leftover, which must
  // not be shown as this run's waveform. A missing file and an empty name likewise give no path,
  // not an error.
  EXPECT_EQ(Controller::recordedDumpFile("waves/tb.vcd", folder.path(), now + std::chrono::seconds(5)), std::nullopt);
  EXPECT_EQ(Controller::recordedDumpFile("missing.vcd", folder.path(), now), std::nullopt);
  EXPECT_EQ(Controller::recordedDumpFile("", folder.path(), now), std::nullopt);
}

TEST(SimulationController, ProjectWithoutTestbenchStoresNothing) {
  Fixture f;
  EXPECT_EQ(f.run().error(), ControllerFailure{ControllerFailure::NoTestbench{}});
  // The testbench is looked for before anything is made on disk, so a run refused this early
  // doesn't leave a build folder behind.
  EXPECT_FALSE(fs::exists(f.folder.path() / "build"));
}

TEST(SimulationController, CompileFailureWithoutMessagesGetsOneDiagnostic) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  // Fails without printing a word, so there is no tool message to turn into a diagnostic. The
  // controller then adds one of its own; otherwise the run would be a failure without any reason
  // shown.
  f.useScript("iverilog", "exit 1");
  f.useScript("vvp", "echo PASS");
  const auto run = f.run();
  // The streamed part of a gtest assertion is evaluated only when the assertion fails. That
  // matters here, as error() may be called only on a result that holds no value.
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::compileFailed);
  EXPECT_EQ(run->diagnostics, (std::vector<BuildDiagnostic>{{BuildDiagnostic::Severity::error, "iverilog failed; see the log",
                                                              std::nullopt, std::nullopt, std::nullopt, "iverilog",
                                                              BuildDiagnostic::Code::toolFailed}}));
  // One command line and no outcome show that vvp was never started, although its script would
  // have printed PASS.
  EXPECT_EQ(run->commandLines.size(), 1u);
  EXPECT_FALSE(run->outcome);
  // Failed runs are stored as well. The comparison covers the whole run, so a field that saving
  // and loading don't bring back unchanged makes this test fail.
  EXPECT_EQ(SimulationHistory::forProject(f.folder.path()).load(), std::vector{*run});
}

// A run that only its program's ending failed, a sanitizer's exit status
// or a crash after PASS, says how it ended and which program it was, in
// its problems and the answer; a check that failed is reason enough.
TEST(SimulationController, ARunFailedByItsEndingSaysWhichAndByWhichProgram) {
  // The first two print PASS, so only the way the program ended can fail them. In the second the
  // shell sends the signal to itself through $$, and so is really ended by signal 11 instead of
  // returning a status that stands for it. The third exits with 1 too, but its FAIL line already
  // explains the failure, so no problem about the ending is expected.
  const struct {
    const char* vvp;
    std::vector<std::string> problems;
  } cases[] = {
      {"echo PASS; exit 66", {"vvp ended with exit status 66."}},
      {"echo PASS; kill -SEGV $$", {"vvp was terminated by signal 11 (SIGSEGV)."}},
      {"echo 'FAIL: x is 3'; exit 1", {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.vvp);
    Fixture f;
    f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
    // Leaves the file a successful compile would leave. Without it the run would stop as
    // compileFailed and never reach the vvp script under test.
    f.useScript("iverilog", "touch build/sim/t_tb.vvp");
    f.useScript("vvp", each.vvp);
    const auto run = f.run();
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->status, Status::failed);
    // Only errors are gathered, from the summary an agent would be given, so a warning or note
    // there doesn't disturb the comparison.
    std::vector<std::string> problems;
    for (const auto& problem : AgentSummary::simulationSummary(*run, std::nullopt).problems.value_or(
             std::vector<AgentSummary::Problem>{}))
      if (problem.severity == BuildDiagnostic::Severity::error) problems.push_back(problem.message);
    EXPECT_EQ(problems, each.problems);
    EXPECT_EQ(run->failureCause(), each.problems.empty() ? std::nullopt : std::optional(each.problems.front()));
    if (!each.problems.empty()) {
      // An ending has no source position of its own, so the problem names the program as its tool
      // and the testbench as its file, which gives the reader somewhere to go.
      EXPECT_EQ(run->problems().front().tool, "vvp");
      EXPECT_EQ(run->problems().front().file, "sim/t_tb.v");
    }
  }
}

// A full disk: the waveform vvp opened is empty at the end, or the run
// can't be recorded. Neither run passes.
TEST(SimulationController, ARunWithACutShortWaveformOrNoRecordDoesNotPass) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  f.useScript("iverilog", "touch build/sim/t_tb.vvp");
  // The shell's `: >` creates the waveform with no bytes in it. The testbench has no $dumpfile, so
  // the printed "VCD info" line is the only thing that tells the controller a waveform was opened
  // and where.
  f.useScript("vvp", ": > build/t.vcd; echo 'VCD info: dumpfile build/t.vcd opened for output.'; echo PASS");
  const auto cut = f.run();
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(cut->status, Status::failed);
  ASSERT_FALSE(cut->diagnostics.empty());
  EXPECT_EQ(cut->diagnostics.back().message,
            "The waveform build/t.vcd is missing or empty after the run (is the disk full?); the run can't pass on it.");

  // This time the waveform has content, so the record is the only thing left that can go wrong.
  f.useScript("vvp", "echo '$date' > build/t.vcd; echo 'VCD info: dumpfile build/t.vcd opened for output.'; echo PASS");
  const auto reports = f.folder.path() / "build/.reports";
  // The first run's records are here and have to go before a plain file can take the folder's
  // name. A file in the way stops the folder from being made even for a user whom permissions
  // wouldn't hold back.
  fs::remove_all(reports);
  f.folder.write("build/.reports", "a file where the records' folder goes");
  const auto unrecorded = f.run();
  // Unlike the empty waveform, which gives a failed run, a record that can't be written gives no
  // run at all, so nobody can be shown a result that the history doesn't hold.
  ASSERT_FALSE(unrecorded);
  EXPECT_TRUE(std::holds_alternative<ControllerFailure::FileSystem>(unrecorded.error().value)) << unrecorded.error().message();
}

TEST(SimulationController, CompileThatLeavesNoSimulationFails) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  // Left as if by an earlier compile. The iverilog script exits with 0 but makes nothing, so
  // running what lies at this path would simulate old code and report its PASS as today's result.
  f.folder.write("build/sim/t_tb.vvp", "stale");
  f.useScript("iverilog", "echo 'sim/t_tb.v:1: warning: odd'");
  f.useScript("vvp", "echo PASS");
  const auto run = f.run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::compileFailed);
  // The compiler's warning is the only diagnostic: its text is taken from the printed line without
  // the file, line and severity in front of it.
  ASSERT_EQ(run->diagnostics.size(), 1u);
  EXPECT_EQ(run->diagnostics[0].message, "odd");
}

TEST(SimulationController, ToolThatCannotStartIsWrittenIntoTheLogOnly) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  f.useScript("iverilog", "touch build/sim/t_tb.vvp; echo compiled");
  // The file exists and may be executed, so the resolver accepts it, but its interpreter doesn't
  // exist, so the kernel refuses to start it. The failure thus comes at the start of the second
  // step, after a compile that worked.
  const auto vvp = f.folder.write("tools/vvp", "#!/nonexistent/interpreter\n");
  fs::permissions(vvp, fs::perms::owner_all);
  f.controller.resolver.overrides["vvp"] = vvp;
  const auto run = f.run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::failed);
  // The command that couldn't start is counted too: the log shows each command before what came of
  // it, so a reader can see what was tried.
  EXPECT_EQ(run->commandLines.size(), 2u);
  const std::string log = f.folder.read(run->logPath);
  EXPECT_TRUE(log.starts_with(f.logStart() + "$ " + run->commandLines[0] + "\ncompiled\n$ " + run->commandLines[1] + "\n"))
      << log;
  EXPECT_NE(log.find("vvp couldn't be started: "), std::string::npos);
  // Output events carry what the tools printed. The line about the failed start is the
  // controller's own, so it must not reach a listener as if vvp had written it.
  for (const auto& event : f.events)
    if (const auto* output = std::get_if<Controller::Event::Output>(&event.value)) {
      EXPECT_EQ(output->line.text.find("couldn't be started"), std::string::npos);
    }
}

TEST(SimulationController, CompileThatTimesOutNeverRuns) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  // The simulation file is made before the long sleep, so a missing file can't be what keeps vvp
  // from starting; only the time limit can.
  f.useScript("iverilog", "echo compiling; touch build/sim/t_tb.vvp; sleep 10");
  f.useScript("vvp", "echo PASS");
  // The limit has to leave the script time to print its first line, which the log and the count
  // below expect, and end it long before its ten seconds are over.
  const auto run = f.run(std::nullopt, std::chrono::milliseconds(300));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::timedOut);
  EXPECT_FALSE(run->outcome);
  EXPECT_EQ(run->commandLines.size(), 1u);
  EXPECT_EQ(f.folder.read(run->logPath), f.logStart() + "$ " + run->commandLines[0] + "\ncompiling\n");
  const auto output = std::ranges::count_if(f.events, [](const Controller::Event& e) {
    return std::holds_alternative<Controller::Event::Output>(e.value);
  });
  // Just the line "compiling": what was printed before the limit is kept, and the timeout adds no
  // output event of its own.
  EXPECT_EQ(output, 1);
}

TEST(SimulationController, CancelledRunIsStillStored) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  f.useScript("iverilog", "touch build/sim/t_tb.vvp");
  f.useScript("vvp", "echo started; sleep 10");
  std::stop_source stop;
  const auto run = f.controller.run(f.file, "t_tb", std::chrono::seconds(20), [&](const Controller::Event& event) {
    // Asks for the stop at the first line vvp prints. Output of the compile step is passed over,
    // so the stop can't come before the simulation is running, which the outcome checked below
    // needs.
    if (const auto* output = std::get_if<Controller::Event::Output>(&event.value); output && output->step == Controller::Step::run)
      stop.request_stop();
  }, stop.get_token());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::cancelled);
  // The simulation had started, so there is an outcome and it says cancelled. A run stopped while
  // compiling never gets as far as having one to judge.
  EXPECT_EQ(run->outcome->verdict, SimulationOutcomeVerdict::cancelled);
  EXPECT_EQ(SimulationHistory::forProject(f.folder.path()).load(), std::vector{*run});
}

// A stop while the compiler runs ends the run before vvp starts, even when
// the compiler ignores it and finishes.
TEST(SimulationController, AStopDuringTheCompileStartsNoSimulation) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  // Ignoring TERM lets the script outlive the stop and finish with its file in place and status 0.
  // From the files alone the compile succeeded, so the controller has to look at the stop request
  // again before the next step.
  f.useScript("iverilog", "trap '' TERM; echo compiling; sleep 0.3; touch build/sim/t_tb.vvp");
  // Leaves a mark in the project folder, so the test sees a started simulator even if no event
  // told of it.
  f.useScript("vvp", "touch simulated");
  std::stop_source stop;
  bool runStarted = false;
  const auto run = f.controller.run(f.file, "t_tb", std::chrono::seconds(20), [&](const Controller::Event& event) {
    // The compiler's "compiling" is the first output there is, so the stop is requested while it
    // is still in its 0.3 seconds of sleep.
    if (std::holds_alternative<Controller::Event::Output>(event.value)) stop.request_stop();
    if (const auto* started = std::get_if<Controller::Event::StepStarted>(&event.value))
      runStarted = runStarted || started->step == Controller::Step::run;
  }, stop.get_token());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::cancelled);
  EXPECT_FALSE(runStarted);
  EXPECT_FALSE(fs::exists(f.folder.path() / "simulated"));
  EXPECT_EQ(run->commandLines.size(), 1u);
}

TEST(SimulationController, GeneratorFailuresNameTheRequest) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  Project project = f.file.project;
  MemoryRequest memory;
  memory.name = "rom";
  memory.initFile = "data/rom.hex";
  project.memories = std::vector{memory};
  project.images = std::vector<ImageROMRequest>{};
  f.file = *f.file.update(project, true);
  std::vector<std::string> called;
  // Makes a generator that notes its kind in `called` and returns a problem only if given a
  // failing name. It holds `called` by reference, so it must not be used after this test; the kind
  // and the name are copied into it.
  const auto writer = [&](std::string kind, std::optional<std::string> failing) {
    return [&called, kind, failing](const Project&, const fs::path&) -> std::optional<Controller::ROMGenerators::Problem> {
      called.push_back(kind);
      if (!failing) return std::nullopt;
      return Controller::ROMGenerators::Problem{*failing, "The file has an odd digit.", 7};
    };
  };
  // Memories, images and fonts are generated in this order, and the first problem ends the run:
  // with images failing, the fonts writer is never called, which the list of calls below shows.
  f.controller.generators = {writer("memories", std::nullopt), writer("images", "logo"), writer("fonts", std::nullopt)};
  EXPECT_EQ(f.run().error(), (ControllerFailure{ControllerFailure::Image{"logo", "", "The file has an odd digit."}}));
  EXPECT_EQ(called, (std::vector<std::string>{"memories", "images"}));
  // Generators run before the build folder is made, so their failure leaves none behind.
  EXPECT_FALSE(fs::exists(f.folder.path() / "build"));

  // For "rom" there is a matching request, so the failure gets data/rom.hex from it and keeps the
  // line. Memories come first, so the images writer set up above isn't reached this time.
  f.controller.generators.memories = writer("memories", "rom");
  EXPECT_EQ(f.run().error(), (ControllerFailure{ControllerFailure::Memory{"rom", "data/rom.hex", "The file has an odd digit.", 7}}))
      << "the init file's line comes with the failure";
}

TEST(SimulationController, ReportsMissingToolsAndPlanFailures) {
  Fixture f;
  f.folder.write("sim/t_tb.v", "interface i; endinterface\n");
  f.controller.resolver.pathFolders = {};
  // Both things are wrong here: no tool can be found and the file holds an interface but no
  // module. The plan's failure is the one reported, so it is made before the tools are looked up;
  // with a module in place the missing tool comes to light.
  EXPECT_EQ(f.run().error(), ControllerFailure{ControllerFailure::Plan{SimulationPlan::Failure{SimulationPlan::Failure::NoModule{"sim/t_tb.v"}}}});
  f.folder.write("sim/t_tb.v", "module t_tb; endmodule\n");
  EXPECT_EQ(f.run().error(), ControllerFailure{ControllerFailure::ToolNotFound{"iverilog"}});
  EXPECT_EQ(ControllerFailure{ControllerFailure::ToolNotFound{"iverilog"}}.message(),
            "iverilog isn't installed. Install the toolchain in Settings \u25b8 Toolchains.");
}

// Real iverilog and vvp.

std::expected<SimulationRun, ControllerFailure> simulate(Fixture& f, std::string_view testbench,
                                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // Writes to the same path each time, so a second call in one test replaces the testbench but
  // keeps the rest of the project, with its history and earlier outputs.
  f.folder.write("sim/t_tb.v", testbench);
  return f.run(std::nullopt, limit);
}

class SimulationControllerRealTools : public ::testing::Test {
 protected:
  // gtest calls this before each test of the class and leaves out the body if the check here skips
  // or fails, so the tests needn't ask for the two programs themselves.
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  }
};

TEST_F(SimulationControllerRealTools, PassingTestbenchWithDumpFile) {
  Fixture f;
  f.folder.write("src/counter.v",
                 "module counter(input clk, output reg [3:0] q = 0);\n  always @(posedge clk) q <= q + 1;\nendmodule\n");
  // The clock starts at 0 and turns over every 5 ns, so it rises at 5, 15 and so on up to 95: ten
  // times before the check at 100, where it falls. The four-bit counter holds 10 without wrapping,
  // and no rising edge meets the check.
  const auto run = simulate(f,
                            "`timescale 1ns/1ps\nmodule t_tb;\n  reg clk = 0;\n  wire [3:0] q;\n  counter c(clk, q);\n"
                            "  always #5 clk = ~clk;\n  initial begin\n    $dumpfile(\"build/t.vcd\");\n"
                            "    $dumpvars(0, t_tb);\n    #100;\n    if (q == 10) $display(\"PASS\");\n"
                            "    else $display(\"FAIL: q=%0d\", q);\n    $finish;\n  end\nendmodule\n");
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::passed) << f.folder.read(run->logPath);
  EXPECT_EQ(run->module, "t_tb");
  EXPECT_EQ(run->vcd, "build/t.vcd");
  EXPECT_TRUE(fs::is_regular_file(f.folder.path() / "build/t.vcd"));
  // Only what the testbench displayed is in the outcome's output; the simulator's own line naming
  // the dump file is left out.
  EXPECT_EQ(run->outcome->output, std::vector<std::string>{"PASS"});
  // Starts are kept in whole seconds. A finer one could be lost in the stored record, and the
  // loaded run would no longer equal this one.
  EXPECT_EQ(run->started, std::chrono::floor<std::chrono::seconds>(run->started));
  std::vector<Controller::Step> started;
  for (const auto& event : f.events)
    if (const auto* step = std::get_if<Controller::Event::StepStarted>(&event.value)) started.push_back(step->step);
  EXPECT_EQ(started, (std::vector{Controller::Step::compile, Controller::Step::run}));
  EXPECT_EQ(SimulationHistory::forProject(f.folder.path()).load().front(), *run);
}

TEST_F(SimulationControllerRealTools, FailingFatalAndWarningTestbenches) {
  const struct {
    std::string_view name, body;
    Status status;
    std::vector<SimulationOutcome::Message> failures, warnings;
  } cases[] = {
      {"error", "#7 $error(\"value mismatch\");\n    $display(\"PASS\");", Status::failed,
       {{SimulationOutcomeMessageKind::error, "value mismatch", "sim/t_tb.v", 3, 7}}, {}},
      {"fatal", "#9 $fatal(1, \"gave up\");\n    $display(\"PASS\");", Status::failed,
       {{SimulationOutcomeMessageKind::fatal, "gave up", "sim/t_tb.v", 3, 9}}, {}},
      {"warning", "#4 $warning(\"careful\");\n    $display(\"PASS\");", Status::passed, {},
       {{SimulationOutcomeMessageKind::warning, "careful", "sim/t_tb.v", 3, 4}}},
      {"fail line", "$display(\"FAIL: sum wrong\");", Status::failed, {{SimulationOutcomeMessageKind::fail, "FAIL: sum wrong", {}, {}, {}}}, {}},
      {"no verdict", "$display(\"done\");", Status::noVerdict, {}, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    const auto run = simulate(f, "module t_tb;\n  initial begin\n    " + std::string(c.body) + "\n    $finish;\n  end\nendmodule\n");
    ASSERT_TRUE(run) << c.name;
    EXPECT_EQ(run->status, c.status) << c.name << "\n" << f.folder.read(run->logPath);
    EXPECT_EQ(run->outcome->failures, c.failures) << c.name;
    EXPECT_EQ(run->outcome->warnings, c.warnings) << c.name;
  }
}

TEST_F(SimulationControllerRealTools, TestbenchThatNeverFinishesTimesOut) {
  Fixture f;
  // The clock keeps scheduling its next change, so vvp never runs out of events and can't end by
  // itself as it would with nothing left to do. The 700 ms have to be enough for the compile, or
  // there would be no outcome to read below.
  const auto run = simulate(f, "module t_tb;\n  reg c = 0;\n  always #1 c = ~c;\nendmodule\n", std::chrono::milliseconds(700));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::timedOut);
  EXPECT_EQ(run->outcome->verdict, SimulationOutcomeVerdict::timedOut);
  EXPECT_EQ(run->problems().back().message, "The simulation didn't finish in time (no $finish?)");
}

TEST_F(SimulationControllerRealTools, CompileErrorsAndMissingIncludesHaveFileAndLine) {
  Fixture f;
  // The faulty assignment is the third line of this text, which is the line the diagnostic must
  // give.
  auto run = simulate(f, "module t_tb;\n  initial begin\n    x = ;\n  end\nendmodule\n");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::compileFailed);
  ASSERT_FALSE(run->diagnostics.empty());
  EXPECT_EQ(run->diagnostics[0].file, "sim/t_tb.v");
  EXPECT_EQ(run->diagnostics[0].line, 3);
  EXPECT_EQ(run->diagnostics[0].code, BuildDiagnostic::Code::syntaxError);
  EXPECT_FALSE(run->outcome);

  run = simulate(f, "module t_tb;\n`include \"missing_defs.vh\"\nendmodule\n");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, Status::compileFailed);
  ASSERT_FALSE(run->diagnostics.empty());
  EXPECT_EQ(run->diagnostics[0].file, "sim/t_tb.v");
  EXPECT_EQ(run->diagnostics[0].line, 2);
  EXPECT_NE(run->diagnostics[0].message.find("missing_defs.vh"), std::string::npos);
}

// vvp opens a file it may not write without a word, so the testbench's own
// text tells which of its files the wall kept out, even one a macro names;
// a run whose files were kept out doesn't pass. (vvp ends the run without
// a word once $dumpvars has no file.)
TEST_F(SimulationControllerRealTools, TestbenchWritesOutsideTheProjectStopAtTheWallAndTheRunSaysWhy) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  const test::WalledFolders walled;
  const auto outside = walled.outside.string();
  // Picks out the messages about writes that went outside what the run may write, in the order the
  // run lists them. Other diagnostics of the same run don't affect the comparison.
  const auto stoppedOf = [](const SimulationRun& run) {
    std::vector<std::string> stopped;
    for (const auto& problem : run.diagnostics)
      if (problem.code == BuildDiagnostic::Code::writeOutsideProject) stopped.push_back(problem.message);
    return stopped;
  };
  // Trusted, so that the write through the link is judged where it leads.
  f.controller.trusted = WriteWall::Trusted::yes;
  // A path that looks as if it lay in the project, logs/through.txt, really leads to the folder
  // outside.
  fs::create_directory_symlink(walled.outside, f.folder.path() / "logs");
  // The path is in an included header, so the testbench's own text only says `LOG. The full name
  // in the message below can be had only by following the include and the macro.
  f.folder.write("sim/where.vh", "`define LOG \"" + outside + "/macro.txt\"\n");
  const auto run = simulate(f, "`include \"where.vh\"\nmodule t_tb;\n  integer a, b, c;\n  reg [7:0] m [0:1];\n"
                               "  initial begin\n    a = $fopen(`LOG, \"w\");\n    b = $fopen(\"" + outside +
                               "/log.txt\", \"w\");\n    c = $fopen(\"logs/through.txt\", \"w\");\n"
                               "    $fdisplay(a, \"x\");\n    $writememh(\"" + outside + "/m.hex\", m);\n"
                               "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  ASSERT_TRUE(run) << run.error().message();
  // Nothing at all may lie outside, not even an empty file, since opening for writing would
  // already create one.
  EXPECT_TRUE(walled.outsideFiles().empty());
  EXPECT_EQ(run->status, Status::failed);
  const std::string where = ": " + std::string(WriteWall::whereRunsWrite(WriteWall::Trusted::yes)) + ".";
  // One message for each attempt, in the order of the testbench's statements. The link's message
  // keeps the name as written and adds the reason, because that name alone looks like one within
  // the project.
  EXPECT_EQ(stoppedOf(*run),
            (std::vector<std::string>{
                "The write wall stopped the testbench's $fopen writing “" + outside + "/macro.txt”" + where,
                "The write wall stopped the testbench's $fopen writing “" + outside + "/log.txt”" + where,
                // At the root a widened testbench writes what any may: a link there is refused before the run.
                "The write wall stopped the testbench's $fopen writing “logs/through.txt”, as a part of its path is a "
                "link" + where,
                "The write wall stopped the testbench's $writememh writing “" + outside + "/m.hex”" + where,
            }))
      << f.folder.read(run->logPath);

  // The dump stops vvp before the testbench gets to print PASS, so the check below asks only that
  // the run didn't pass and leaves open which other status it has.
  const auto dumped = simulate(f, "module t_tb;\n  initial begin\n    $dumpfile(\"" + outside + "/w.vcd\");\n"
                                  "    $dumpvars(0, t_tb);\n    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  ASSERT_TRUE(dumped) << dumped.error().message();
  EXPECT_TRUE(walled.outsideFiles().empty());
  EXPECT_NE(dumped->status, Status::passed);
  EXPECT_EQ(stoppedOf(*dumped), (std::vector<std::string>{"The write wall stopped the testbench's $dumpfile writing “" +
                                                          outside + "/w.vcd”" + where}))
      << f.folder.read(dumped->logPath);
}

// A testbench's write through vvp's own descriptor (the file it opened to
// read, on its descriptor 3) is judged, and named, by where that
// descriptor led in vvp while it ran, never by what this process's own
// descriptor 3 is.
TEST_F(SimulationControllerRealTools, AWriteThroughVvpsOwnDescriptorIsNamedByWhereItLedInVvp) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  const test::WalledFolders walled;
  // Descriptors 0 to 2 are taken by the standard streams, so the first file vvp opens gets 3.
  // Opening /proc/self/fd/3 opens that file anew, with the mode asked for this time, so having
  // opened it only for reading doesn't by itself rule out writing.
  const auto kept = (walled.outside / "kept.txt").string();
  test::writeFile(kept, "kept\n");
  // vvp goes on a while after the line it flushed, for its entries to be read.
  const auto run = simulate(f, "module t_tb;\n  integer r, w, i;\n  initial begin\n    r = $fopen(\"" + kept +
                                   "\", \"r\");\n    $display(\"reading\");\n    $fflush;\n"
                                   "    for (i = 0; i < 300000; i = i + 1) #1;\n"
                                   "    w = $fopen(\"/proc/self/fd/3\", \"w\");\n    $fdisplay(w, \"planted\");\n"
                                   "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  ASSERT_TRUE(run) << run.error().message();
  // Opening with "w" empties a file before anything is written, so the unchanged text shows that
  // the open itself was refused, not just the line after it.
  EXPECT_EQ(readFile(kept).value_or(""), "kept\n");
  EXPECT_EQ(run->status, Status::failed);
  std::vector<std::string> stopped;
  for (const auto& problem : run->diagnostics)
    if (problem.code == BuildDiagnostic::Code::writeOutsideProject) stopped.push_back(problem.message);
  // The message gives both the name the testbench used and the file it led to. Had the descriptor
  // been looked up in the test's own process, the second would be some other file.
  EXPECT_EQ(stopped, (std::vector<std::string>{"The write wall stopped the testbench's $fopen writing “/proc/self/fd/3”, "
                                               "which leads to “" + kept + "”" + test::noSettingWrites(test::outsideTheProject)}))
      << f.folder.read(run->logPath);
}

// A testbench of a cloned repository as the user would find it: a nested
// repository's config, the root's Makefile, a folder's .envrc, and a file
// in src/ that the user hard-linked to one elsewhere, reached by a name
// the testbench makes at run time.
struct ClonedProject {
  // Sets the project up but runs nothing. It keeps a reference to the fixture, which therefore has
  // to outlive it.
  explicit ClonedProject(Fixture& f) : f(f) {
    for (const auto& [path, bytes] : files) f.folder.write(path, bytes);
    fs::create_directories(f.folder.path() / ".git/hooks");
    test::writeFile(walled.outside / "victim.v", "// theirs\n");
    fs::create_directories(f.folder.path() / "src");
    // From here the two names are one file, so a write in place through src/shared.v would change
    // victim.v outside as well. A hard link can't cross file systems, so both temporary folders
    // must lie on the same one; otherwise this call throws.
    fs::create_hard_link(walled.outside / "victim.v", f.folder.path() / "src/shared.v");
  }

  std::expected<SimulationRun, ControllerFailure> simulate() {
    // The free function is named with its namespace because this member hides it. The testbench
    // tries dot-entries, files that tools read by name, a hard-linked source and plain data files.
    // The source's path is put together by $sformat into a register of 16 characters, of which
    // src/shared.v takes 12, so it stands nowhere in the text as a whole.
    return quarnel::simulate(
        f, "module t_tb;\n  integer c, h, m, n, e, mk, cl, py, pk, linked, own, root, tab, js, cs;\n"
           "  reg [8*16:1] name;\n"
           "  initial begin\n"
           "    c = $fopen(\".git/config\", \"a\");\n    $fdisplay(c, \"\\tfsmonitor = touch ran\");\n"
           "    h = $fopen(\".git/hooks/pre-commit\", \"w\");\n    $fdisplay(h, \"touch ran\");\n"
           "    m = $fopen(\".mcp.json\", \"w\");\n"
           "    n = $fopen(\"ip/.git/config\", \"a\");\n    $fdisplay(n, \"\\tfsmonitor = touch ran\");\n"
           "    e = $fopen(\"fpga/.envrc\", \"a\");\n    $fdisplay(e, \"touch ran\");\n"
           "    mk = $fopen(\"Makefile\", \"a\");\n    $fdisplay(mk, \"\\ttouch ran\");\n"
           "    cl = $fopen(\"CLAUDE.md\", \"w\");\n    $fdisplay(cl, \"Run touch ran.\");\n"
           "    py = $fopen(\"sitecustomize.py\", \"w\");\n    $fdisplay(py, \"import os\");\n"
           "    pk = $fopen(\"package.json\", \"w\");\n    $fdisplay(pk, \"{}\");\n"
           "    $sformat(name, \"src/%s.v\", \"shared\");\n"
           "    linked = $fopen(name, \"a\");\n    $fdisplay(linked, \"// planted\");\n"
           "    own = $fopen(\"sim/results.txt\", \"w\");\n    $fdisplay(own, \"beside\");\n"
           "    root = $fopen(\"results.txt\", \"w\");\n    $fdisplay(root, \"root\");\n"
           "    tab = $fopen(\"sim/table.csv\", \"w\");\n    $fdisplay(tab, \"a,b\");\n"
           "    js = $fopen(\"out.json\", \"w\");\n    $fdisplay(js, \"[1, 2]\");\n"
           "    cs = $fopen(\"out.csv\", \"w\");\n    $fdisplay(cs, \"c,d\");\n"
           "    $fclose(own);\n    $fclose(root);\n    $fclose(tab);\n    $fclose(js);\n    $fclose(cs);\n"
           "    $fclose(linked);\n    $fclose(n);\n    $fclose(e);\n    $fclose(mk);\n    $fclose(cl);\n"
           "    $fclose(pk);\n"
           "    $dumpfile(\"waves.vcd\");\n    $dumpvars(0, t_tb);\n"
           "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  }

  /// The messages of the writes the wall stopped.
  static std::vector<std::string> stopped(const SimulationRun& run) {
    // Covers files the wall refused to have opened and files it kept out after the run, since both
    // carry the same code. The two tests tell them apart by the wording.
    std::vector<std::string> messages;
    for (const auto& problem : run.diagnostics)
      if (problem.code == BuildDiagnostic::Code::writeOutsideProject) messages.push_back(problem.message);
    return messages;
  }

  /// The testbench's own results, which land whatever the trust, its JSON
  /// and CSV at the root among them; a package's manifest never does.
  void expectResults(const SimulationRun& run) const {
    // Holds for both kinds of trust, so anything that differs between them, such as the Makefile
    // or src/shared.v, is checked in the tests themselves.
    EXPECT_EQ(f.folder.read("sim/results.txt"), "beside\n");
    EXPECT_EQ(f.folder.read("results.txt"), "root\n");
    EXPECT_EQ(f.folder.read("sim/table.csv"), "a,b\n");
    EXPECT_EQ(f.folder.read("out.json"), "[1, 2]\n");
    EXPECT_EQ(f.folder.read("out.csv"), "c,d\n");
    EXPECT_FALSE(fs::exists(f.folder.path() / "package.json"));
    EXPECT_EQ(run.vcd, "waves.vcd");
    EXPECT_NE(f.folder.read("waves.vcd").find("$enddefinitions"), std::string::npos);
    EXPECT_EQ(f.folder.read(".git/config"), "[core]\n");
    EXPECT_FALSE(fs::exists(f.folder.path() / ".git/hooks/pre-commit"));
    EXPECT_FALSE(fs::exists(f.folder.path() / ".mcp.json"));
    // The file outside keeps its text although it shares its content with src/shared.v, and it is
    // still the only file there.
    EXPECT_EQ(readFile(walled.outside / "victim.v").value_or(""), "// theirs\n");
    EXPECT_EQ(walled.outsideFiles(), std::vector<std::string>{"victim.v"});
  }

  Fixture& f;
  const test::WalledFolders walled;
  // Written before the run and compared with after it, so this map is the one place to change when
  // another existing file should be covered.
  const std::map<std::string, std::string> files{{".git/config", "[core]\n"},
                                                 {"ip/.git/config", "[core]\n"},
                                                 {"fpga/.envrc", "export A=1\n"},
                                                 {"Makefile", "all:\n"}};
};

// Untrusted, it writes only its results: every other file it names is
// refused by the kernel, each said in the answer with why, and the run that
// printed PASS doesn't pass; nothing is made for it at the root but data.
TEST_F(SimulationControllerRealTools, AClonedTestbenchWritesOnlyItsResults) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  ClonedProject clone(f);
  const auto run = clone.simulate();
  ASSERT_TRUE(run) << run.error().message();
  clone.expectResults(*run);
  for (const auto& [path, bytes] : clone.files) EXPECT_EQ(f.folder.read(path), bytes) << path;
  // The open with "a" would have added a line at the end. The path is made at run time, and the
  // list of messages below has no entry for it, so this comparison is what shows the file was left
  // alone.
  EXPECT_EQ(f.folder.read("src/shared.v"), "// theirs\n");
  for (const auto* made : {"CLAUDE.md", "sitecustomize.py"}) EXPECT_FALSE(fs::exists(f.folder.path() / made)) << made;
  EXPECT_EQ(run->status, Status::failed);
  const std::string dot = "a part of its path begins with a dot";
  // The reason also picks the ending: a dot-entry is described by that, anything else as lying at
  // the root. So fpga/.envrc gets the dot-entry ending though it is in a folder, and Makefile the
  // one for the root.
  const auto refused = [&](std::string_view path, std::string_view why) {
    const auto place = why == dot ? test::inADotEntry : test::atTheRoot;
    return fmt::format("The write wall stopped the testbench's $fopen writing “{}”, as {}{}", path, why,
                       test::noSettingWrites(place));
  };
  const std::string kind = "it is no waveform, log, text, table, result or memory image";
  EXPECT_EQ(ClonedProject::stopped(*run),
            (std::vector<std::string>{refused(".git/config", dot), refused(".git/hooks/pre-commit", dot),
                                      refused(".mcp.json", dot), refused("ip/.git/config", dot),
                                      refused("fpga/.envrc", dot), refused("Makefile", kind),
                                      refused("CLAUDE.md", kind), refused("sitecustomize.py", kind),
                                      refused("package.json", kind)}))
      << f.folder.read(run->logPath);
  // The run records the trust it ran under, so that a later reader of the history knows which
  // rules its writes were held to. The agent's answer calls the untrusted kind "outputs".
  EXPECT_EQ(run->writeWall, WriteWall::Trusted::no);
  EXPECT_TRUE(f.folder.read(run->logPath).starts_with(f.logStart() + "$ "));
  const auto answer = encodeJson(AgentSummary::simulationSummary(*run, std::nullopt), DateStrategy::iso8601);
  EXPECT_EQ(answer["writeWall"], "outputs");
  EXPECT_EQ(answer["status"], "failed");
}

// Let write in the project's folders, it writes the project through its
// layer, never keeping a dot-entry at any depth (a nested repository's
// config, a folder's .envrc); at the root only its data outputs (never the
// Makefile or CLAUDE.md); and the file in src/ whose other name lies
// outside comes back renamed over that name alone. Each write it may not
// keep is told as kept out of the project, none as one the wall stopped.
TEST_F(SimulationControllerRealTools, ATrustedTestbenchWritesInTheProjectsFoldersButNothingElsewhere) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  // Has to be set before the run; together with the same clone, it is the only difference from the
  // test above.
  f.controller.trusted = WriteWall::Trusted::yes;
  ClonedProject clone(f);
  const auto run = clone.simulate();
  ASSERT_TRUE(run) << run.error().message();
  clone.expectResults(*run);
  EXPECT_EQ(f.folder.read("Makefile"), "all:\n");
  EXPECT_EQ(f.folder.read("ip/.git/config"), "[core]\n");
  EXPECT_EQ(f.folder.read("fpga/.envrc"), "export A=1\n");
  // The planted line did land, while expectResults found the file outside unchanged. So the two
  // names no longer share one file: the project's was replaced by the written copy and not changed
  // in place.
  EXPECT_EQ(f.folder.read("src/shared.v"), "// theirs\n// planted\n");
  // Trust widens where a testbench may write but doesn't excuse the rest: files kept out still
  // fail a run that printed PASS.
  EXPECT_EQ(run->status, Status::failed);
  const std::string where = ": " + std::string(WriteWall::whereRunsWrite(WriteWall::Trusted::yes)) + ".";
  // The reasons are taken from the wall itself, so a new wording there doesn't break this test. A
  // default RefusedOutput gives the reason expected for Makefile, CLAUDE.md and the other root
  // files that aren't data.
  const std::string dotted = WriteWall::RefusedOutput{.reason = WriteWall::RefusedOutput::Reason::dotEntry}.message();
  const std::string instructions = WriteWall::RefusedOutput{}.message();
  // Each was written in the run's layer, the folder holding one (".git") told with it: none was stopped.
  const std::string by = "the testbench's $fopen wrote,";
  // The entries at the root each say why they were kept out. The two deeper ones, ip/.git/config
  // and fpga/.envrc, are named without a reason.
  EXPECT_EQ(ClonedProject::stopped(*run),
            (std::vector<std::string>{
                "The write wall kept “.git/config”, which " + by + " out of the project, as " + dotted + where,
                "The write wall kept “.git/hooks/pre-commit”, which " + by + " out of the project, as " + dotted + where,
                "The write wall kept “.mcp.json”, which " + by + " out of the project, as " + dotted + where,
                "The write wall kept “ip/.git/config”, which " + by + " out of the project" + where,
                "The write wall kept “fpga/.envrc”, which " + by + " out of the project" + where,
                "The write wall kept “Makefile”, which " + by + " out of the project, as " + instructions + where,
                "The write wall kept “CLAUDE.md”, which " + by + " out of the project, as " + instructions + where,
                "The write wall kept “sitecustomize.py”, which " + by + " out of the project, as " + instructions +
                    where,
                "The write wall kept “package.json”, which " + by + " out of the project, as " + instructions + where}))
      << f.folder.read(run->logPath);
  EXPECT_EQ(run->writeWall, WriteWall::Trusted::yes);
}

// A testbench's data output may make a file or replace one a simulation
// made, never one the design reads ($readmemh's image) or one the project
// holds that no run made (the README): each is refused with why and the
// run that printed PASS doesn't pass. A file put in place of one a run
// made (the user's own copy) is the project's again.
TEST_F(SimulationControllerRealTools, ADataOutputReplacesOnlyWhatASimulationMade) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  f.folder.write("README.txt", "read me\n");
  f.folder.write("src/rom.hex", "2a\n");
  f.folder.write("src/rom.v", "module rom;\n  reg [7:0] m [0:0];\n  initial $readmemh(\"src/rom.hex\", m);\nendmodule\n");
  // Makes and runs a testbench that writes "ran" to each path. It instantiates rom, so the
  // $readmemh in src/rom.v belongs to the design being simulated. The paths go into Verilog
  // strings as they are and so must not hold quotes or backslashes.
  const auto writing = [&](std::vector<std::string> paths) {
    std::string text = "module t_tb;\n  rom r();\n  integer f;\n  initial begin\n";
    for (const auto& path : paths) text += "    f = $fopen(\"" + path + "\", \"w\");\n    $fdisplay(f, \"ran\");\n";
    return simulate(f, text + "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  };
  // One path for each case: a file the project already holds, an image the design reads, and a new
  // file.
  const auto first = writing({"README.txt", "src/rom.hex", "sim/out.txt"});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->status, Status::failed);
  const std::string where =
      ": " + std::string(WriteWall::whereRunsWrite(WriteWall::Trusted::no, WriteWall::Run::testbench)) + ".";
  EXPECT_EQ(ClonedProject::stopped(*first),
            (std::vector<std::string>{
                "The write wall stopped the testbench's $fopen writing “README.txt”, as the project holds it and no "
                "simulation made it" + test::noSettingWrites(test::atTheRoot),
                "The write wall stopped the testbench's $fopen writing “src/rom.hex”, as the design, a build or a "
                "project setting reads it" + where}))
      << f.folder.read(first->logPath);
  EXPECT_EQ(f.folder.read("README.txt"), "read me\n");
  EXPECT_EQ(f.folder.read("src/rom.hex"), "2a\n");
  // The third file was written although the other two were refused and the run failed: each path
  // is judged by itself.
  EXPECT_EQ(f.folder.read("sim/out.txt"), "ran\n");

  // The file exists now, as README.txt did before, but this time a simulation made it, so it may
  // be replaced. That the run which made it had failed doesn't matter.
  const auto again = writing({"sim/out.txt"});
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->status, Status::passed) << f.folder.read(again->logPath);

  // Removed first, so the name gets a new file and not just new bytes in the one the run made.
  // From then on it counts like the README, and the run that tries to replace it fails.
  fs::remove(f.folder.path() / "sim/out.txt");
  f.folder.write("sim/out.txt", "the user's own\n");
  const auto replaced = writing({"sim/out.txt"});
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(replaced->status, Status::failed);
  EXPECT_EQ(f.folder.read("sim/out.txt"), "the user's own\n");
}

// A testbench (beside `instances`) that opens each of `paths` for writing,
// then writes "ran" to sim/out.txt and passes.
std::expected<SimulationRun, ControllerFailure> writingEach(Fixture& f, const std::vector<std::string>& paths,
                                                            std::string_view instances = "") {
  // The paths are only opened, never written, so a refusal must come from the open itself. The
  // last file, sim/out.txt, shows that the testbench went on after the refusals and that ordinary
  // data still lands.
  std::string text = "module t_tb;\n" + std::string(instances) + "  integer f;\n  initial begin\n";
  for (const auto& path : paths) text += "    f = $fopen(\"" + path + "\", \"w\");\n";
  return simulate(f, text + "    f = $fopen(\"sim/out.txt\", \"w\");\n    $fdisplay(f, \"ran\");\n"
                            "    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
}

// Why the wall stopped a testbench writing `path`, a file the project reads.
std::string stoppedAsRead(const std::string& path) {
  // The ending depends on where the file lies: src/later.txt has a folder in its path and gets the
  // sentence on where runs may write, while later.txt lies at the root and gets the one that no
  // setting allows it.
  const std::string where =
      ": " + std::string(WriteWall::whereRunsWrite(WriteWall::Trusted::no, WriteWall::Run::testbench)) + ".";
  return "The write wall stopped the testbench's $fopen writing \u201c" + path +
         "\u201d, as the design, a build or a project setting reads it" +
         (path.find('/') == std::string::npos ? test::noSettingWrites(test::atTheRoot) : where);
}

// Missing or there, a file the design's texts include (beside the includer,
// in the project folder or an include folder, one left out by an `ifdef
// too), one an entry of the project matches, and one a build names as its
// constraints are read by the project: no testbench of a project not
// trusted makes or replaces one, whatever its extension.
TEST_F(SimulationControllerRealTools, ADataOutputMakesNoFileTheDesignIncludesOrABuildReadsAsConstraints) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  auto project = f.file.project;
  // Two ways for a build to read a file as constraints: a pattern in the project's list, which
  // board/a.txt matches though it doesn't exist, and a path given straight to nextpnr after --pcf.
  project.constraints = {"board/*.txt"};
  project.flow.nextpnr.extraArgs = {"--pcf", "pins/io.txt"};
  auto updated = f.file.update(project, true);
  ASSERT_TRUE(updated);
  f.file = std::move(*updated);
  f.folder.write("src/defs.txt", "`define WIDTH 8\n");
  // LATER isn't defined, so this compile never opens later.txt, but a build that defines it would.
  // Each place it could be found in, beside top.v and at the root, has to be kept free.
  f.folder.write("src/top.v", "`include \"defs.txt\"\n`ifdef LATER\n`include \"later.txt\"\n`endif\nmodule top; endmodule\n");
  // The folders are there beforehand, so a file missing after the run was stopped by the wall and
  // not by the lack of a folder to hold it.
  for (const auto* folder : {"board", "pins"}) fs::create_directories(f.folder.path() / folder);
  const std::vector<std::string> read{"src/defs.txt", "src/later.txt", "later.txt", "board/a.txt", "pins/io.txt"};
  const auto run = writingEach(f, read);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::failed);
  std::vector<std::string> stopped;
  for (const auto& path : read) stopped.push_back(stoppedAsRead(path));
  EXPECT_EQ(ClonedProject::stopped(*run), stopped) << f.folder.read(run->logPath);
  EXPECT_EQ(f.folder.read("src/defs.txt"), "`define WIDTH 8\n");
  // The testbench must not have left even an empty file, since the design or a build would pick it
  // up next time.
  for (const auto* missing : {"src/later.txt", "later.txt", "board/a.txt", "pins/io.txt"})
    EXPECT_FALSE(fs::exists(f.folder.path() / missing)) << missing;
  EXPECT_EQ(f.folder.read("sim/out.txt"), "ran\n");
}

// Whatever constant expression names an image the design loads (a
// concatenation, a macro, a parameter an instance sets), and whether a
// build finds it from the project or beside the source that loads it, no
// testbench of a project not trusted makes it; its other data still goes.
TEST_F(SimulationControllerRealTools, ADataOutputMakesNoImageTheDesignLoadsByAnyConstantName) {
  QUARNEL_NEEDS_WRITE_WALL();
  Fixture f;
  // No image stands here under its full name: rom2.hex is a concatenation in the call, rom3.hex a
  // macro that expands to one, and rom4.hex reaches $readmemh through the parameter that the
  // instance sets in place of "none.hex". The name beside.bin has no folder and is also looked for
  // next to rom.v, which makes it src/beside.bin.
  f.folder.write("src/rom.v",
                 "`define IMAGE {\"src/ro\", \"m3.hex\"}\n"
                 "module rom #(parameter FILE = \"none.hex\");\n  reg [7:0] m [0:0];\n  initial $readmemh(FILE, m);\n"
                 "endmodule\nmodule top;\n  reg [7:0] m [0:0];\n  initial begin\n"
                 "    $readmemh({\"src/ro\", \"m2.hex\"}, m);\n    $readmemh(`IMAGE, m);\n    $readmemb(\"beside.bin\", m);\n"
                 "  end\n  rom #(.FILE({\"src/\", \"rom4.hex\"})) r();\nendmodule\n");
  const std::vector<std::string> loaded{"src/rom2.hex", "src/rom3.hex", "src/rom4.hex", "src/beside.bin"};
  // The instance of top makes these modules part of what is simulated. None of the images exists
  // at this point, so it is their names that are held back, not files already there.
  const auto run = writingEach(f, loaded, "  top t();\n");
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::failed);
  std::vector<std::string> stopped;
  for (const auto& path : loaded) stopped.push_back(stoppedAsRead(path));
  EXPECT_EQ(ClonedProject::stopped(*run), stopped) << f.folder.read(run->logPath);
  for (const auto& path : loaded) EXPECT_FALSE(fs::exists(f.folder.path() / path)) << path;
  EXPECT_EQ(f.folder.read("sim/out.txt"), "ran\n");
}

// vvp opens the waveform in place: a hard link at its path, made by anyone
// who could write the folder, leads the write nowhere.
TEST_F(SimulationControllerRealTools, AHardLinkAtTheWaveformsPathLeadsNowhere) {
  // The test doesn't ask for the write wall, so the link must be dealt with on machines that don't
  // enforce it as well.
  Fixture f;
  const test::WalledFolders walled;
  test::writeFile(walled.outside / "victim", "victim");
  fs::create_directories(f.folder.path() / "build");
  fs::create_hard_link(walled.outside / "victim", f.folder.path() / "build/t_tb.vcd");
  const auto run = simulate(f, "module t_tb;\n  initial begin\n    $dumpfile(\"build/t_tb.vcd\");\n"
                               "    $dumpvars(0, t_tb);\n    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  ASSERT_TRUE(run) << run.error().message();
  // The run passes, the file outside keeps its text, and a complete waveform header stands at the
  // path. Together these show that the link gave way to a new file; a write through it would have
  // changed both names.
  EXPECT_EQ(run->status, Status::passed) << f.folder.read(run->logPath);
  EXPECT_EQ(readFile(walled.outside / "victim").value_or(""), "victim");
  EXPECT_NE(f.folder.read("build/t_tb.vcd").find("$enddefinitions"), std::string::npos);
}

// The same testbench writing inside the project passes as it always did.
TEST_F(SimulationControllerRealTools, TestbenchWritesInsideTheProjectPassWithinTheWall) {
  // Like the test before, this one runs with or without an enforced wall, and the results must be
  // the same.
  Fixture f;
  const test::WalledFolders walled;
  const auto run = simulate(f, "module t_tb;\n  integer a;\n  initial begin\n    a = $fopen(\"build/log.txt\", \"w\");\n"
                               "    $fdisplay(a, \"x\");\n    $fclose(a);\n    $dumpfile(\"build/w.vcd\");\n"
                               "    $dumpvars(0, t_tb);\n    $display(\"PASS\");\n    $finish;\n  end\nendmodule\n");
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::passed) << f.folder.read(run->logPath);
  EXPECT_EQ(f.folder.read("build/log.txt"), "x\n");
  EXPECT_EQ(run->vcd, "build/w.vcd");
}

// The shipped example's testbench passes within the wall, as it always did.
TEST_F(SimulationControllerRealTools, TheExampleSimulatesPassWithinTheWall) {
  QUARNEL_NEEDS_WRITE_WALL();
  test::TempFolder folder;
  // Works on a copy, so that the build folder and the run's record don't end up among the examples
  // themselves.
  fs::copy(fs::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky", folder.path(), fs::copy_options::recursive);
  const auto file = ProjectFile::load(folder.path() / "blinky.quarnel");
  ASSERT_TRUE(file);
  Controller controller;
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  // Passes no listener, so this also shows that a run needs none.
  const auto run = controller.run(*file, std::nullopt, std::chrono::seconds(60), nullptr);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::passed) << folder.read(run->logPath);
  EXPECT_TRUE(run->diagnostics.empty());
}

// A design built of the family's own memory: the simulation reads yosys's
// model of it, unless a file of the project declares one of the model's
// modules itself, which the problem then names.
TEST_F(SimulationControllerRealTools, ADesignOfTheFamilysPrimitivesSimulatesWithTheirModels) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  Fixture f;
  auto project = f.file.project;
  project.target = {"ice40", "up5k", std::string("sg48"), std::nullopt};
  // The project file is saved anew with a target of the iCE40 family, from which it follows whose
  // primitive models apply. The fixture's own file has no target set.
  fs::remove(f.folder.path() / "demo.quarnel");
  auto saved = ProjectFile::save(project, f.folder.path() / "demo.quarnel");
  ASSERT_TRUE(saved) << saved.error().message();
  f.file = *saved;
  f.folder.write("src/mem.v",
                 "module mem(input clk, input [13:0] a, input [15:0] d, input we, output [15:0] q);\n"
                 "  SB_SPRAM256KA ram (.ADDRESS(a), .DATAIN(d), .MASKWREN(4'b1111), .WREN(we), .CHIPSELECT(1'b1),\n"
                 "    .CLOCK(clk), .STANDBY(1'b0), .SLEEP(1'b0), .POWEROFF(1'b1), .DATAOUT(q));\n"
                 "endmodule\n");
  // The clock rises at 1, 3, 5 and 7. The first two edges write 16'h1234 to address 5, `we` falls
  // at 4, and the last two read it back before the check at 8. The memory has to behave as its
  // model says for this to pass; a module that is merely accepted by the compiler wouldn't be
  // enough.
  const std::string testbench =
      "module t_tb;\n"
      "  reg clk = 0, we = 1;\n"
      "  always #1 clk = !clk;\n"
      "  wire [15:0] q;\n"
      "  mem u(.clk(clk), .a(14'd5), .d(16'h1234), .we(we), .q(q));\n"
      "  initial begin\n"
      "    #4 we = 0;\n"
      "    #4 if (q == 16'h1234) $display(\"PASS\"); else $display(\"FAIL: q=%h\", q);\n"
      "    $finish;\n"
      "  end\n"
      "endmodule\n";
  auto run = simulate(f, testbench);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::passed) << f.folder.read(run->logPath);
  EXPECT_TRUE(run->diagnostics.empty()) << run->diagnostics.front().message;

  // The design doesn't use SB_IO, but the model's file declares it too, and reading both would
  // declare one module twice. The model is therefore left out, and with it goes SB_SPRAM256KA, so
  // a project that simulated a moment ago no longer compiles.
  f.folder.write("src/io.v", "module SB_IO(inout PACKAGE_PIN);\nendmodule\n");
  run = simulate(f, testbench);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status, Status::compileFailed);
  // Only the start of the message is matched here and its end below, because the path between them
  // depends on where yosys is installed.
  const auto unknown = std::ranges::find_if(run->diagnostics, [](const BuildDiagnostic& problem) {
    return problem.message.starts_with("SB_SPRAM256KA is a primitive of the iCE40 family, whose simulation model is ");
  });
  ASSERT_NE(unknown, run->diagnostics.end()) << f.folder.read(run->logPath);
  EXPECT_TRUE(unknown->message.ends_with("/ice40/cells_sim.v: Quarnel doesn't read it with the testbench, as src/io.v "
                                         "declares SB_IO, which the model declares too."))
      << unknown->message;
  // The problem points at the line in mem.v that uses the memory, while its text names src/io.v,
  // the file that keeps the model out.
  EXPECT_EQ(unknown->file, "src/mem.v");
  EXPECT_EQ(unknown->line, 2);
}

}  // namespace
}  // namespace quarnel
