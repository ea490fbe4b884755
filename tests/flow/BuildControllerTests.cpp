// The phase runner, the phase loop and the local build run, with small
// shell scripts standing in for the tools.

#include "flow/BuildController.hpp"
#include "flow/BuildFolderLock.hpp"
#include "flow/DiagnosticList.hpp"
#include "flow/InstrumentBuilders.hpp"
#include "flow/OpenXC7AfterPlacement.hpp"
#include "flow/RunHistory.hpp"
#include "support/UserFolders.hpp"

#include "BuildFixtures.hpp"
#include "common/BoardVariableFolders.hpp"
#include "common/BuildOutputFakes.hpp"
#include "common/TestSupport.hpp"

#include "project/FolderScanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <signal.h>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;
using Located = std::expected<std::optional<OpenXC7Install::PartLocation>, BuildController::Failure>;

/// Collects the events of a build from any thread.
struct EventLog {
  // Guards events. The handler's callback and the readers below lock it, because a build may
  // report from its own threads while a test is looking.
  std::mutex mutex;
  // Notified after each new event, so that waitForLine looks again.
  std::condition_variable changed;
  std::vector<BuildController::Event> events;

  // The callback captures this, so the log has to outlive the build it is passed to.
  BuildController::EventHandler handler() {
    return [this](const BuildController::Event& event) {
      std::lock_guard guard(mutex);
      events.push_back(event);
      changed.notify_all();
    };
  }
  // Copies the texts of the output events in order of arrival and leaves the other kinds of event
  // out.
  std::vector<std::string> lines() {
    std::lock_guard guard(mutex);
    std::vector<std::string> texts;
    for (const auto& event : events)
      if (auto* output = std::get_if<BuildController::Output>(&event)) texts.push_back(output->line.text);
    return texts;
  }
  // Copies out the events of one kind, in order. E has to be one of the Event variant's
  // alternatives. Since these are copies, they stay valid while the build goes on adding events.
  template <class E>
  std::vector<E> all() {
    std::lock_guard guard(mutex);
    std::vector<E> found;
    for (const auto& event : events)
      if (auto* e = std::get_if<E>(&event)) found.push_back(*e);
    return found;
  }
  // Blocks until an output line equals the text exactly, or gives false after 20 seconds. The
  // condition searches all the events so far, so a line that came before the call counts as well.
  bool waitForLine(const std::string& text) {
    std::unique_lock guard(mutex);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] {
      return std::ranges::any_of(events, [&](const BuildController::Event& event) {
        auto* output = std::get_if<BuildController::Output>(&event);
        return output && output->line.text == text;
      });
    });
  }
};

using test::processGone;
using test::writeTool;

// Calls runPhase directly, without a plan's preparation. Steps and runner requests are parallel
// lists: entry i of one belongs to entry i of the other. The step carries the tool's name, which
// messages use, and the request the path that is started, so a test can let the two differ.
class BuildControllerPhase : public ::testing::Test {
 protected:
  test::TempFolder folder;
  EventLog log;
  BuildPlan plan;

  BuildPlan::Step step(BuildPlan::Phase phase, const std::string& tool) { return {phase, tool, {"--go"}}; }
  Runner::Request request(const fs::path& tool) { return {tool, {"--go"}, folder.path()}; }
};

// The first step exits with 1, so the second, whose trace would be the file second-ran, must not
// start. The phase's report is then the failed step's, with its command line and exit status.
TEST_F(BuildControllerPhase, AFailedStepEndsThePhaseAndTheReportComesFromIt) {
  const auto first = writeTool(folder, "first", "echo one\necho 'bad thing' >&2\nexit 1\n");
  const auto second = writeTool(folder, "second", "touch second-ran\n");
  const auto report = BuildController::runPhase(
      {step(BuildPlan::Phase::synthesis, "first"), step(BuildPlan::Phase::synthesis, "second")},
      {request(first), request(second)}, plan, folder.path(), "build/.reports/x/synthesis.log", log.handler());
  EXPECT_FALSE(fs::exists(folder.path() / "second-ran"));
  EXPECT_EQ(report.status, Status::failed);
  EXPECT_EQ(report.exitStatus, 1);
  EXPECT_EQ(report.commandLine.front(), first.string());
  EXPECT_EQ(report.logPath, "build/.reports/x/synthesis.log");
  // A step's block in the log opens with "$ " and the command line, followed by standard output
  // and standard error together. Listeners get the tool's lines without that header.
  EXPECT_EQ(folder.read("build/.reports/x/synthesis.log"), "$ " + first.string() + " --go\none\nbad thing\n");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"one", "bad thing"}));
}

// There is no listener here and the log's folders don't exist beforehand, so runPhase has to do
// without the one and create the others. The second tool prints nothing and still gets its header
// line in the log.
TEST_F(BuildControllerPhase, EveryStepOfASuccessfulPhaseGetsItsBlockAndTheLastStepIsReported) {
  const auto first = writeTool(folder, "first", "echo packed\n");
  const auto quiet = writeTool(folder, "quiet", "exit 0\n");
  const auto report = BuildController::runPhase(
      {step(BuildPlan::Phase::pack, "first"), step(BuildPlan::Phase::pack, "quiet")}, {request(first), request(quiet)},
      plan, folder.path(), "deep/er/pack.log", {});
  EXPECT_EQ(report.status, Status::succeeded);
  EXPECT_EQ(report.phase, BuildReportPhase::pack);
  EXPECT_EQ(report.commandLine.front(), quiet.string());
  EXPECT_EQ(folder.read("deep/er/pack.log"),
            "$ " + first.string() + " --go\npacked\n$ " + quiet.string() + " --go\n");
}

// Nothing exists at the requested path, so there is no exit status of a tool to report and -1
// takes its place. The header line in the log shows the path, while the sentences use the step's
// name, nextpnr-ice40.
TEST_F(BuildControllerPhase, AToolThatCannotStartGivesItsLineInTheLogAndEndsThePhase) {
  const auto missing = folder.path() / "tools/missing";
  const auto report = BuildController::runPhase({step(BuildPlan::Phase::placeAndRoute, "nextpnr-ice40")},
                                                {request(missing)}, plan, folder.path(), "p.log", log.handler());
  EXPECT_EQ(report.status, Status::failed);
  EXPECT_EQ(report.exitStatus, -1);
  const auto text = folder.read("p.log");
  EXPECT_TRUE(text.starts_with("$ " + missing.string() + " --go\nnextpnr-ice40 couldn't be started: ")) << text;
  EXPECT_EQ(std::ranges::count(report.diagnostics, "nextpnr-ice40 couldn't start: No such file or directory.",
                               &BuildDiagnostic::message),
            1)
      << "the problem says the tool never ran, and why";
}

// The stop comes from a second thread once the slow tool has printed its line, so it lands in the
// second step and not before it. exec replaces the shell with sleep, which makes the sleeping
// process the tool itself; it would go on for 30 seconds if the stop didn't reach it.
TEST_F(BuildControllerPhase, StoppingTheSecondStepStopsItAndTheThirdNeverStarts) {
  const auto first = writeTool(folder, "first", "exit 0\n");
  const auto slow = writeTool(folder, "slow", "echo waiting\nexec sleep 30\n");
  const auto third = writeTool(folder, "third", "touch third-ran\n");
  std::stop_source stop;
  std::jthread canceller([&] {
    if (log.waitForLine("waiting")) stop.request_stop();
  });
  const auto synthesis = BuildPlan::Phase::synthesis;
  const auto report = BuildController::runPhase(
      {step(synthesis, "first"), step(synthesis, "slow"), step(synthesis, "third")},
      {request(first), request(slow), request(third)}, plan, folder.path(), "s.log", log.handler(),
      stop.get_token());
  EXPECT_EQ(report.status, Status::cancelled);
  EXPECT_FALSE(fs::exists(folder.path() / "third-ran"));
}

// groupEnd gives the index one past the steps that share the phase of the step at the start index:
// from 0 that is 1, and from 2 it is 4, because both pack steps belong together. cutSteps keeps
// the steps up to and including the named phase.
TEST(BuildControllerSteps, GroupsAndStageCuts) {
  using P = BuildPlan::Phase;
  const std::vector<BuildPlan::Step> steps{
      {P::synthesis, "a", {}}, {P::placeAndRoute, "b", {}}, {P::pack, "c", {}}, {P::pack, "d", {}}};
  EXPECT_EQ(BuildController::groupEnd(steps, 0), 1u);
  EXPECT_EQ(BuildController::groupEnd(steps, 2), 4u);
  EXPECT_EQ(BuildController::cutSteps(steps, BuildReportPhase::synthesis).size(), 1u);
  EXPECT_EQ(BuildController::cutSteps(steps, BuildReportPhase::placeAndRoute).size(), 2u);
  // A stage that has no steps in the list cuts nothing off here: program keeps all four, and pack
  // on a list that ends with placement keeps both.
  EXPECT_EQ(BuildController::cutSteps(steps, BuildReportPhase::program).size(), 4u);
  EXPECT_EQ(BuildController::cutSteps(steps, std::nullopt).size(), 4u);
  const std::vector<BuildPlan::Step> noPack{{P::synthesis, "a", {}}, {P::placeAndRoute, "b", {}}};
  EXPECT_EQ(BuildController::cutSteps(noPack, BuildReportPhase::pack).size(), 2u);
}

// Runs runLoop on a Loop put together by hand, so prepare has no part in it. loop() writes a
// script for each phase given, and the script prints its own name and writes the file that phase
// should leave. The Loop holds the scripts' paths, so a test can overwrite tool0 or tool1 on disk
// between two runs of the same Loop and change what the step does.
class BuildControllerLoop : public ::testing::Test {
 protected:
  test::TempFolder folder;
  EventLog log;
  BuildController controller;

  BuildController::Loop loop(std::vector<BuildPlan::Phase> phases) {
    BuildController::Loop loop;
    loop.folder = folder.path();
    loop.wall = WriteWall::around(folder.path(), WriteWall::Trusted::no);
    loop.runId = Uuid::random();
    loop.project.target = {"ice40", "hx1k", "tq144", std::nullopt};
    // The netlist, placement and bitstream paths have to agree with the ones the scripts from
    // output() write.
    loop.plan.artifacts = {"build", "build/top.json", "build/top.asc", "build/top.bin", "build/report.json"};
    int n = 0;
    for (auto phase : phases) {
      // The number counts steps, not phases, so two pack steps get separate scripts: for
      // synthesis, placement, pack, pack they are tool0 to tool3.
      const auto name = "tool" + std::to_string(n++);
      loop.tools[name] = writeTool(folder, name, "echo " + name + "\n" + output(phase));
      loop.plan.steps.push_back({phase, name, {}});
    }
    return loop;
  }
  // The phase's file; a netlist a case wrote beforehand is left as it is.
  static std::string output(BuildPlan::Phase phase) {
    using P = BuildPlan::Phase;
    if (phase == P::synthesis) return "[ -e build/top.json ] || {\n" + test::writesNetlist("build/top.json") + "}\n";
    if (phase == P::placeAndRoute) return test::writesPlacement("build/top.asc");
    if (phase == P::pack) return test::writesBitstream("build/top.bin");
    return "";
  }
};

// Four steps give three groups, as the two neighbouring pack steps form one. Its start event joins
// the two command lines with " && ", while its log keeps a block for each.
TEST_F(BuildControllerLoop, AdjacentStepsOfAPhaseFormOneGroupAnnouncedAsOneCommandLine) {
  using P = BuildPlan::Phase;
  const auto l = loop({P::synthesis, P::placeAndRoute, P::pack, P::pack});
  const auto result = controller.runLoop(l, log.handler(), {});
  ASSERT_EQ(result.reports.size(), 3u);
  const auto started = log.all<BuildController::PhaseStarted>();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[2].commandLine, l.tools.at("tool2").string() + " && " + l.tools.at("tool3").string());
  EXPECT_EQ(log.all<BuildController::PhaseFinished>().size(), 3u);
  // Where the platform enforces the write wall, the log opens with the wall's own line; elsewhere
  // it starts with the first command.
  const std::string start = WriteWall::enforced() ? l.wall.logLine() + "\n" : "";
  EXPECT_EQ(folder.read(BuildRun::logPath(l.runId, BuildReportPhase::pack)),
            start + "$ " + l.tools.at("tool2").string() + "\ntool2\n$ " + l.tools.at("tool3").string() + "\ntool3\n");
}

// Groups are made of neighbours: synthesis, pack, synthesis gives three reports even though the
// first and the last share a phase.
TEST_F(BuildControllerLoop, EqualPhasesApartAreSeparateGroupsAndAFailedPhaseEndsTheLoop) {
  using P = BuildPlan::Phase;
  auto l = loop({P::synthesis, P::pack, P::synthesis});
  EXPECT_EQ(controller.runLoop(l, {}, {}).reports.size(), 3u);
  // The Loop still points at this path, so its second group now fails. The third doesn't run,
  // which leaves two reports.
  writeTool(folder, "tool1", "exit 3\n");
  const auto failed = controller.runLoop(l, {}, {});
  ASSERT_EQ(failed.reports.size(), 2u);
  EXPECT_EQ(failed.reports.back().status, Status::failed);
  // The runs above had no listener, so the log can hold events of this plan without steps alone,
  // and it has to stay empty.
  EXPECT_TRUE(controller.runLoop(loop({}), log.handler(), {}).reports.empty());
  EXPECT_TRUE(log.all<BuildController::PhaseStarted>().empty());
}

// The synthesis script itself exits with 0; the failure comes from the loop's look at the netlist
// afterwards. The bits of sda hold the constant "0", where a connected pin has a net number such
// as 2.
TEST_F(BuildControllerLoop, AnInoutPinTurnedIntoAConstantFailsSynthesisAndNothingIsPlaced) {
  using P = BuildPlan::Phase;
  auto l = loop({P::synthesis, P::placeAndRoute});
  // The synthesis script keeps a netlist it finds, so this one is what the loop examines after the
  // step.
  folder.write("build/top.json",
               R"({"modules":{"t":{"attributes":{"top":1},"ports":{"sda":{"direction":"inout","bits":["0"]}}}}})");
  const auto result = controller.runLoop(l, log.handler(), {});
  ASSERT_EQ(result.reports.size(), 1u);
  EXPECT_EQ(result.reports[0].status, Status::failed);
  EXPECT_EQ(result.reports[0].diagnostics.back().code, BuildDiagnostic::Code::inoutPinConstant);
  EXPECT_TRUE(log.lines().back().starts_with("ERROR: Synthesis turned inout pin"));
}

TEST_F(BuildControllerLoop, AShieldedInoutPinWithTwoPadsFailsSynthesisAndNothingIsPlaced) {
  using P = BuildPlan::Phase;
  auto l = loop({P::synthesis, P::placeAndRoute});
  const std::string top = R"({"modules":{"t":{"attributes":{"top":1},"ports":{"sda":{"direction":"inout","bits":[2]}},)";
  // The same top goes into two files: this netlist has no cells, and the one under build/inout has
  // the cells that give the pin away. A check that read just the first would find nothing.
  folder.write("build/top.json", top + R"("cells":{}}}})");
  // As synthesis left it, the shield's pad and the design's own on one pin.
  folder.write("build/inout/top.json", top + R"("cells":{"s":{"type":"QUARNEL_IOP","connections":{"IO":[3],"EXT":[2]}},)"
                                             R"("p":{"type":"SB_IO","connections":{"PACKAGE_PIN":[2]}}}}}})");
  l.plan.family = "ice40";
  EXPECT_EQ(controller.runLoop(l, log.handler(), {}).reports.size(), 2u);  // an unshielded plan has no pad check

  // With the shield's files in the plan, the unchanged netlists are refused. Net 2 is the pin sda,
  // and it reaches both EXT of the QUARNEL_IOP cell and PACKAGE_PIN of the SB_IO cell, which makes
  // two pads.
  l.plan.generatedFiles = FlowBuilder::shieldFiles();
  const auto result = controller.runLoop(l, log.handler(), {});
  ASSERT_EQ(result.reports.size(), 1u);
  EXPECT_EQ(result.reports[0].status, Status::failed);
  EXPECT_EQ(log.lines().back(),
            "ERROR: After synthesis the inout pin sda reaches more than one pad, so the bitstream would not drive "
            "and read it as the design does");
}

// The database path leads nowhere, so the warning about it serves as the sign that the repair was
// tried: once after the placement that succeeds, and not at all after the one that fails.
TEST_F(BuildControllerLoop, TheFASMRepairRunsAfterASucceededPlacementOnlyAndWarnsOfUnreadableSegbits) {
  using P = BuildPlan::Phase;
  auto l = loop({P::placeAndRoute});
  l.plan.fasmRepair = BuildPlan::FASMRepair{"build/top.fasm", (folder.path() / "no/segbits.db").string()};
  folder.write("build/top.fasm", "CLBLL_L_X2Y1.SLICEL_X0.ALUT.INIT[0] 1\n");
  controller.runLoop(l, log.handler(), {});
  const auto warning = "WARNING: " + OpenXC7AfterPlacement::segbitsUnreadable(folder.path() / "no/segbits.db");
  EXPECT_EQ(std::ranges::count(log.lines(), warning), 1);

  // A log of its own keeps the first run's warning out of the second count.
  EventLog failedLog;
  writeTool(folder, "tool0", "exit 1\n");
  const auto failed = controller.runLoop(l, failedLog.handler(), {});
  EXPECT_EQ(failed.reports.back().status, Status::failed);
  EXPECT_EQ(std::ranges::count(failedLog.lines(), warning), 0);
}

// The request asks for a sweep, but the plan ends with synthesis. Without a placement step there
// is nothing to repeat, so no sweep is announced and the result carries none.
TEST_F(BuildControllerLoop, ASweepRequestWithoutPlacementStepsRunsNoSweep) {
  using P = BuildPlan::Phase;
  auto l = loop({P::synthesis});
  l.sweep = BuildController::Sweep{4, 2};
  const auto result = controller.runLoop(l, log.handler(), {});
  EXPECT_FALSE(result.sweep.has_value());
  EXPECT_TRUE(log.all<BuildController::SweepStarted>().empty());
}

TEST_F(BuildControllerLoop, AGowinSynthesisPointsTheBoardClocksAtTheNetlistsInputBuffers) {
  using P = BuildPlan::Phase;
  auto l = loop({P::synthesis});
  const std::string clocks = "create_clock -period 100 [get_pins clk_IBUF_I/O]\n";
  l.clockConstraints = std::pair{std::string("build/clocks.sdc"), clocks};
  folder.write("build/clocks.sdc", clocks);
  folder.write("build/top.json",
               R"({"modules":{"top":{"attributes":{"top":1},"ports":{"clk":{"direction":"input","bits":[2]}},)"
               R"("cells":{"b":{"type":"IBUF","connections":{"I":[2]}}}}}})");
  controller.runLoop(l, {}, {});
  EXPECT_EQ(folder.read("build/clocks.sdc"), clocks) << "another family's file is never touched";
  // The script leaves the netlist alone and the Loop is the same, so the family is all that
  // differs between the two runs.
  l.project.target.family = "gowin";
  controller.runLoop(l, {}, {});
  EXPECT_EQ(folder.read("build/clocks.sdc"), "create_clock -period 100 [get_pins {b/O}]\n");
}

// The conflict has to be found before the first tool starts; tool0 would give itself away with the
// file placed. The result still has the form of a placement report: the command line that would
// have run, a duration of 0 and no log path. The pack group after it gets no report.
TEST_F(BuildControllerLoop, BankConflictsRefuseThePlacementWithoutRunningAnyTool) {
  using P = BuildPlan::Phase;
  auto l = loop({P::placeAndRoute, P::pack});
  l.project.target = {"xilinx7", "xc7a35t", "csg324", "1"};
  l.plan.openXC7Part = "xc7a35tcsg324-1";
  l.plan.steps[0].arguments = {"--vopt", "xdc=build/top.xdc"};
  writeTool(folder, "tool0", "touch placed\n");
  PackagePins pins;
  // Each pin is paired with its bank: H5 and J5 are in bank 34, A1 and A2 in bank 15. The XDC file
  // below puts LVCMOS33 and LVCMOS18 into either bank, so there are two conflicts and two
  // diagnostics.
  pins.devices["xc7a35t"]["csg324"] = {{"H5", "34"}, {"J5", "34"}, {"A1", "15"}, {"A2", "15"}};
  controller.packagePins = pins;
  const auto pin = [](std::string port, std::string at, std::string standard) {
    return "set_property -dict {PACKAGE_PIN " + at + " IOSTANDARD " + standard + "} [get_ports " + port + "]\n";
  };
  folder.write("build/top.xdc", pin("a", "H5", "LVCMOS33") + pin("b", "J5", "LVCMOS18") + pin("c", "A1", "LVCMOS33") +
                                    pin("d", "A2", "LVCMOS18"));
  const auto result = controller.runLoop(l, log.handler(), {});
  EXPECT_FALSE(fs::exists(folder.path() / "placed"));
  ASSERT_EQ(result.reports.size(), 1u);
  const auto& report = result.reports[0];
  EXPECT_EQ(report.status, Status::failed);
  EXPECT_EQ(report.duration, 0);
  EXPECT_EQ(report.commandLine, (std::vector<std::string>{l.tools.at("tool0").string(), "--vopt", "xdc=build/top.xdc"}));
  ASSERT_EQ(report.diagnostics.size(), 2u);
  EXPECT_FALSE(report.logPath.has_value());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The diagnostics are sent as output lines too, with "ERROR: " in front, so a listener sees the
  // reason even though no tool printed anything.
  EXPECT_EQ(lines[0], "ERROR: " + report.diagnostics[0].message);
  EXPECT_EQ(log.all<BuildController::PhaseStarted>().size(), 1u);
}

// Asks openXC7Part who builds a project. The answer is a location when openXC7 does, an empty
// optional when the project belongs to another flow, and a Failure when openXC7 should build it
// but can't. The device list is changed in the controller's own database, so no test depends on
// what the shared one says about openXC7.
class BuildControllerOpenXC7 : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.database = *DeviceDatabase::shared();
    controller.database.hostRunsOpenXC7 = true;
    // The package is listed in lower case while the project's target says CPG236, so a match has
    // to ignore case.
    for (auto& device : controller.database.devices)
      if (device.id == "XC7A35T") device.openXC7Packages = {{"cpg236"}};
    project.target = {"xilinx7", "XC7A35T", "CPG236", "1"};
  }
  /// An openXC7 installation whose inventory (a hand-made fixture in the
  /// release's format) carries `parts`.
  OpenXC7Install installed(const std::string& parts) {
    // The argument lands between the braces of a JSON object, so it has to be members without
    // braces of their own, such as "name":{...}.
    folder.write("openxc7/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json", R"({"parts":{)" + parts + "}}");
    OpenXC7Install install;
    install.toolchain.folder = folder.path() / "openxc7";
    return install;
  }
  test::TempFolder folder;
  BuildController controller;
  Project project;
  // What a successful lookup should give for the XC7A35T. Tests that expect success fill in
  // prjxrayFamily first, because it depends on the folder of the installation they use.
  OpenXC7Install::PartLocation location{"xc7a35tcpg236-1", "artix7", std::nullopt, {}};
};

// The inventory's key is put together from the target in lower case: XC7A35T, CPG236 and speed 1
// become xc7a35tcpg236-1.
TEST_F(BuildControllerOpenXC7, AVivadoPartListedForOpenXC7InOtherLetterCaseBuildsWithIt) {
  controller.openXC7 =
      installed(R"("xc7a35tcpg236-1":{"family":"artix7","base-part":"xc7a35t","speed":"-1","generated":true})");
  location.prjxrayFamily = folder.path() / "openxc7/share/nextpnr/external/prjxray-db/artix7";
  EXPECT_EQ(controller.openXC7Part(project), Located{location});
  // From here on, one condition at a time speaks against openXC7: Vivado chosen in the project, a
  // package the device doesn't list, a computer that can't run openXC7. None of these is a
  // failure; the empty optional leaves the project to another flow. The setting tested before is
  // put back each time, so that the next one decides alone.
  project.flow.buildWith = BuildFlow::vivado;
  EXPECT_EQ(controller.openXC7Part(project), Located{std::nullopt});
  project.flow.buildWith = std::nullopt;
  project.target.package = "CSG324";
  EXPECT_EQ(controller.openXC7Part(project), Located{std::nullopt});
  controller.database.hostRunsOpenXC7 = false;
  project.target.package = "CPG236";
  EXPECT_EQ(controller.openXC7Part(project), Located{std::nullopt});
}

// Two refusals are kept apart: no installation at all, and an installation that can't build this
// part, which carries the part's full name and the reason.
TEST_F(BuildControllerOpenXC7, AMissingOrUnfitInstallationIsAFailure) {
  using F = BuildController::Failure;
  const auto missing = controller.openXC7Part(project);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<F::OpenXC7NotInstalled>(missing.error().value));
  controller.openXC7 = installed("");
  const auto refused = controller.openXC7Part(project);
  EXPECT_EQ(refused, Located{std::unexpected(F{F::OpenXC7CannotBuild{"xc7a35tcpg236-1", OpenXC7Install::Missing::notBuildable}})});
  // Listing a package for the XC7K325T makes openXC7 the flow for it. Otherwise the lookup would
  // give an empty optional and no advice.
  for (auto& device : controller.database.devices)
    if (device.id == "XC7K325T") device.openXC7Packages = {{"FFG900"}};
  project.target = {"xilinx7", "XC7K325T", "FFG900", "2"};
  const auto kintex = controller.openXC7Part(project);
  ASSERT_FALSE(kintex);
  EXPECT_EQ(kintex.error().message(),
            "The installed openXC7 can't build xc7k325tffg900-2 without Quarnel's openXC7 add-on. Install the add-on "
            "in Settings \u25B8 Toolchains \u25B8 openXC7, or choose Vivado in Project Settings \u25B8 General \u25B8 "
            "Build With.");
  // An iCE40 target isn't openXC7's concern, so it gets the empty optional although an
  // installation is set.
  project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  EXPECT_EQ(controller.openXC7Part(project), Located{std::nullopt});
}

// The package index offers no openXC7 release here: the advice names the
// remote Vivado as far as it is set up, and the two ways of bringing an
// openXC7 installation.
TEST_F(BuildControllerOpenXC7, WithoutOpenXC7TheAdviceNamesOnlyWhatExists) {
  // Asks anew at each use, so the same call shows how the advice follows the controller's
  // settings. The lookup has to fail each time, because error() is read without a check.
  const auto message = [&] { return controller.openXC7Part(project).error().message(); };
  // The end that the next three expected messages share. The folder in it is worked out from the
  // environment, as it differs from one user to the next.
  const std::string placement =
      " To build it on this computer, choose the nextpnr-xilinx of an openXC7 installation in Settings \u25B8 "
      "Toolchains \u25B8 openXC7 (its part data under share/nextpnr beside its bin folder), or place the installation "
      "in " + (UserFolders::fromEnvironment().data / "Toolchains/openxc7").string() +
      " as a folder named after its version, with its vintrop-toolchain.json record.";
  const std::string noHost =
      "This project builds with openXC7, which isn't installed. To build it with Vivado, choose Vivado in Project "
      "Settings \u25B8 General \u25B8 Build With and set up the remote host it runs on in Settings \u25B8 Toolchains "
      "\u25B8 Remote Host (none is set up yet)." + placement;
  EXPECT_EQ(message(), noHost);
  controller.remoteHost = RemoteHost{};  // stored settings without a host aren't set up
  EXPECT_EQ(message(), noHost);
  // The spaces around the name are left out of the sentence, so a host typed with blanks still
  // reads well.
  controller.remoteHost->host = " builder.example.com ";
  EXPECT_EQ(message(), "This project builds with openXC7, which isn't installed. To build it with Vivado on the remote "
                       "host builder.example.com, choose Vivado in Project Settings \u25B8 General \u25B8 Build With." +
                           placement);
  controller.openXC7Offered = true;
  // Once openXC7 is on offer, installing it from the settings comes before choosing an existing
  // placer. The sentence is matched up to the point where the new wording ends.
  EXPECT_NE(message().find(" To build it on this computer, install openXC7 in Settings \u25B8 Toolchains \u25B8 openXC7 "
                           "or choose the nextpnr-xilinx of an openXC7 installation there (its part data"),
            std::string::npos);

  // A placer chosen in the settings with no installation around it is named.
  const auto placer = folder.write("src/nextpnr-xilinx/build/nextpnr-xilinx", "#!/bin/sh\n");
  fs::permissions(placer, fs::perms::owner_all);
  controller.resolver.overrides["nextpnr-xilinx"] = placer;
  // The installation is looked for one level above the placer's own folder: for
  // src/nextpnr-xilinx/build/nextpnr-xilinx that is src/nextpnr-xilinx, and the message names the
  // inventory it expected under share there.
  EXPECT_TRUE(message().starts_with(
      "This project builds with openXC7, but the nextpnr-xilinx at " + placer.string() +
      " has no openXC7 installation around it: " +
      (folder.path() / "src/nextpnr-xilinx/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json").string() +
      " is missing. To build it with Vivado on the remote host builder.example.com,"))
      << message();
}

// An openXC7 placed by hand outside the store, its nextpnr-xilinx chosen in
// the settings, builds in place of the store's.
TEST_F(BuildControllerOpenXC7, AChosenNextpnrXilinxBuildsWithTheInstallationAroundIt) {
  const std::string parts = R"("xc7a35tcpg236-1":{"family":"artix7","base-part":"xc7a35t","speed":"-1","generated":true})";
  controller.openXC7 = installed(parts);
  // Two installations now list the same part with the same content. The prjxrayFamily path in the
  // result tells which of them was used.
  folder.write("opt/openxc7/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json", R"({"parts":{)" + parts + "}}");
  const auto placer = folder.write("opt/openxc7/bin/nextpnr-xilinx", "#!/bin/sh\n");
  fs::permissions(placer, fs::perms::owner_all);
  controller.resolver.overrides["nextpnr-xilinx"] = placer;
  location.prjxrayFamily = folder.path() / "opt/openxc7/share/nextpnr/external/prjxray-db/artix7";
  EXPECT_EQ(controller.openXC7Part(project), Located{location});
  // Taking the store's installation away changes nothing, so the chosen placer is enough by
  // itself.
  controller.openXC7.reset();
  EXPECT_EQ(controller.openXC7Part(project), Located{location});

  for (auto& device : controller.database.devices)
    if (device.id == "XC7K325T") device.openXC7Packages = {{"FFG900"}};
  project.target = {"xilinx7", "XC7K325T", "FFG900", "2"};
  const auto opt = folder.path() / "opt/openxc7";
  // For a placer chosen by hand the refusal names that installation and its inventory file. The
  // advice to install the add-on, which the store's installation gets for this part, isn't given
  // here.
  EXPECT_EQ(controller.openXC7Part(project).error().message(),
            "The openXC7 at " + opt.string() + " can't build xc7k325tffg900-2: its part inventory, " +
                (opt / "share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json").string() +
                ", doesn't list it as built. To build it with Vivado, choose Vivado in Project Settings \u25B8 General "
                "\u25B8 Build With and set up the remote host it runs on in Settings \u25B8 Toolchains \u25B8 Remote "
                "Host (none is set up yet).");
}

// A recorded command line that counts as a Vivado build on the remote host: ssh in front, Vivado's
// batch arguments behind it. It is the older run in each case and the newest one in two of them.
const std::vector<std::string> remoteVivado{"/usr/bin/ssh", "-mode", "batch", "-source", "build/vivado/build.tcl"};

// One case: the command of the newest run, the project's own choice of flow, and whether the
// refusal has to explain the change.
struct LastBuildCase {
  std::string name;
  std::vector<std::string> lastCommand;  ///< of the newest recorded run
  // Empty leaves the choice of the flow to the part.
  std::optional<BuildFlow> buildWith;
  // True where the refusal has to carry the sentence about the last build.
  bool told = false;
};

// Adds the case as a parameter to the fixture above, so its database and target hold for these
// tests too.
class BuildControllerOpenXC7LastBuild : public BuildControllerOpenXC7,
                                        public ::testing::WithParamInterface<LastBuildCase> {};

// Projects that left the flow to the part went to the remote Vivado before
// openXC7 took such parts; their refusal says why the build asks now.
TEST_P(BuildControllerOpenXC7LastBuild, AProjectThatBuiltWithVivadoIsToldWhyItsBuildAsks) {
  project = Project::newProject("Basys", project.target, ConstraintFormat::xdc, "top", std::nullopt);
  project.flow.buildWith = GetParam().buildWith;
  fs::create_directories(folder.path() / "basys");
  const auto file = ProjectFile::save(project, folder.path() / "basys/basys.quarnel");
  ASSERT_TRUE(file) << file.error().message();
  const std::vector<std::vector<std::string>> commands{remoteVivado, GetParam().lastCommand};
  // The remote run is stored first and the case's command one second later. In LocalLast a remote
  // run is therefore in the history without being the newest, and the sentence must not appear.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    BuildRun run;
    run.id = Uuid::random();
    run.started = Date(std::chrono::sys_seconds(std::chrono::seconds(1'800'000'000 + i)));
    run.reports = {BuildReport{}};
    run.reports.front().commandLine = commands[i];
    ASSERT_TRUE(RunHistory::forProject(folder.path() / "basys").save(run));
  }
  const auto sentence = "This project's last build ran with Vivado on the remote host; a 7-series part that openXC7 builds now "
                        "builds on this computer unless Project Settings \u25B8 General \u25B8 Build With says Vivado.";
  BuildController::Request request;
  request.project = *file;
  // The sentence is looked for in both refusals, the one without an installation and the one where
  // the installation can't build the part. prepare is enough for this, as both come before any
  // tool runs.
  const auto missing = controller.prepare(request);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message().find(sentence) != std::string::npos, GetParam().told) << missing.error().message();
  controller.openXC7 = installed("");
  const auto refused = controller.prepare(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().find(sentence) != std::string::npos, GetParam().told) << refused.error().message();
}

// Just the first case is told. An explicit choice of openXC7 means the user knows about the
// change, and a newest run with a local tool means it has already happened. The names become parts
// of the tests' names, so they have to be unique and may hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildControllerOpenXC7LastBuild,
    ::testing::Values(LastBuildCase{"RemoteVivadoLast", remoteVivado, std::nullopt, true},
                      LastBuildCase{"OpenXC7ChosenSince", remoteVivado, BuildFlow::openXC7, false},
                      LastBuildCase{"LocalLast", {"/usr/bin/yosys", "-p", "synth_xilinx"}, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

/// A whole iCE40 project whose tools are the scripts the test writes.
class BuildControllerRun : public ::testing::Test {
 protected:
  test::TempFolder folder;
  EventLog log;
  BuildController controller;
  BuildController::Request request;

  void SetUp() override {
    controller.database = *DeviceDatabase::shared();
    // With both search lists empty, tools are found through the overrides alone. A test that
    // erases an override thus gets a tool that isn't installed, whatever the machine has.
    controller.resolver.wellKnownFolders = {};
    controller.resolver.pathFolders = {};
    folder.write("src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\n");
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    auto file = ProjectFile::save(project, folder.path() / "blinky.quarnel");
    ASSERT_TRUE(file.has_value());
    request.project = *file;
    // Each script writes its result where the plan expects it, under build/blinky. A script that
    // left the file out would stand for a tool that succeeded without a result.
    tool("yosys", "echo synthesized\n" + test::writesNetlist("build/blinky.json"));
    tool("icepack", "echo packed\n" + test::writesBitstream("build/blinky.bin"));
    tool("nextpnr-ice40", "echo placed\n" + test::writesPlacement("build/blinky.asc"));
  }

  // Writes the script and makes it the resolver's override for that name. Calling it again with
  // the same name replaces the script, which is how tests change a tool between two builds.
  void tool(const std::string& name, const std::string& body) {
    controller.resolver.overrides[name] = writeTool(folder, name, body);
  }
  /// The analyzer on, probing led and read out through `transport` on a
  /// board of these signals.
  void withAnalyzer(std::vector<BoardSignal> signals, LogicAnalyzerSettings::Transport transport) {
    // The board copies the project's target, and its clock sits on pin 21 as in the constraint
    // file, so board and project agree except where a test's signals make them differ.
    BoardDefinition board;
    board.id = "stick";
    board.target = request.project.project.target;
    board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12}};
    board.signals = std::move(signals);
    auto project = request.project.project;
    project.logicAnalyzer = LogicAnalyzerSettings{.enabled = true, .probes = {{"led"}}, .transport = transport};
    // The changed project is saved under a second name and the request switched to it before bind,
    // because the instruments are built from the file the request holds.
    request.project = ProjectFile::save(project, folder.path() / "analyzer.quarnel").value();
    request.logicAnalyzer = true;
    request.instruments = InstrumentBuilders::bind(request.project, board, controller.database);
  }
  /// A run stopped once one of its tools prints `line`.
  std::expected<BuildRun, BuildController::Failure> runStoppedAt(const std::string& line) {
    // The build runs on its own thread, and its result is read after join. The wait is an EXPECT
    // because this function returns a value; it also means that the stop is requested and the
    // thread joined even if the line never came.
    std::stop_source stop;
    std::expected<BuildRun, BuildController::Failure> run = std::unexpected(BuildController::Failure{});
    std::jthread running([&] { run = controller.run(request, log.handler(), stop.get_token()); });
    EXPECT_TRUE(log.waitForLine(line));
    stop.request_stop();
    running.join();
    return run;
  }
};

TEST_F(BuildControllerRun, ARunWritesItsInputsRunsEveryPhaseAndIsRecorded) {
  folder.write("build/top.asc", "stale");
  const auto run = controller.run(request, log.handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  EXPECT_EQ(run->status(), Status::succeeded);
  EXPECT_EQ(run->project, "Blinky");
  for (const auto& report : run->reports)
    EXPECT_TRUE(fs::exists(folder.path() / BuildRun::logPath(run->id, report.phase)));
  const auto runs = RunHistory::forProject(folder.path()).loadRuns();
  ASSERT_EQ(runs.size(), 1u);
  // The stored run has to read back equal to the returned one, so a field that the history file
  // dropped would show here.
  EXPECT_EQ(runs[0], *run);
  EXPECT_TRUE(fs::is_directory(folder.path() / "build/.usage"));
  EXPECT_EQ(log.all<BuildController::PhaseFinished>().size(), 3u);
}

// A top with ten 65,536-bit ports makes yosys warn for every bit: the
// report keeps a few and says how many more the log holds, so that the
// build ends as soon as the tool does.
TEST_F(BuildControllerRun, AWarningForEveryBitOfWidePortsIsReportedAsAFewAndACount) {
  // The script prints 10 × 65,536 = 655,360 warnings that differ in their numbers only, then one
  // of another kind. To the report the first sort is a single shape.
  tool("yosys", R"(awk 'BEGIN { for (p = 0; p < 10; p++) for (b = 0; b < 65536; b++)
  printf "Warning: Wire top.\\out%d [%d] is used but has no driver.\n", p, b }'
printf '%s\n' 'Warning: Replacing memory \buffer with list of registers.'
)" + test::writesNetlist("build/blinky.json"));
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  const auto synthesis = run->reportForPhase(BuildReportPhase::synthesis);
  ASSERT_TRUE(synthesis);
  // The kept warnings, one line that counts the rest and the single memory warning make perShape +
  // 2. The numbers fit together: 655,360 less 655,350 leaves ten kept, bits 0 to 9 of out0, and
  // the counting line quotes the last of these, [9].
  ASSERT_EQ(synthesis->diagnostics.size(), DiagnosticList::perShape + 2);
  EXPECT_EQ(synthesis->diagnostics[DiagnosticList::perShape].message,
            "\u2026 and 655,350 more like \u201cWire top.\\out0 [9] is used but has no driver.\u201d, in the log.");
  EXPECT_EQ(synthesis->diagnostics.back().message, "Replacing memory \\buffer with list of registers.");
}

// A folder of more files than a scan lists, before the sources in display
// order: the design is read all the same, and Problems says where the scan stopped.
TEST_F(BuildControllerRun, SourcesPastTheFolderScansLimitAreBuiltAndTheStopIsAProblem) {
  // The loop includes nodeLimit itself, so assets alone holds one file more than the scan takes.
  // The folder sorts before constraints and src, so the scan ends before it gets to the sources.
  for (int i = 0; i <= FolderScanner::nodeLimit; ++i) folder.write("assets/f" + std::to_string(i) + ".dat", "");
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->status(), Status::succeeded);
  const auto synthesis = run->reportForPhase(BuildReportPhase::synthesis);
  ASSERT_TRUE(synthesis);
  const auto stopped = std::ranges::find(synthesis->diagnostics, BuildDiagnostic::Severity::warning, &BuildDiagnostic::severity);
  ASSERT_NE(stopped, synthesis->diagnostics.end());
  EXPECT_EQ(stopped->message,
            "The project folder holds more than 20,000 files and folders: its scan stopped in \u201cassets\u201d, so the "
            "file tree shows only part of it. The files the project's entries name are read all the same.");
}

TEST_F(BuildControllerRun, AStageCutRunsOnlyUpToThatPhase) {
  // The build ends after one report, and the run keeps the stage it was asked for, so the short
  // list can be told from a failure.
  request.through = BuildReportPhase::synthesis;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->through, BuildReportPhase::synthesis);
}

TEST_F(BuildControllerRun, AMissingToolStopsTheRunBeforeTheBuildFolderIsTouched) {
  // icepack would be the last tool to run. Its absence still has to be noticed before the first
  // one starts, or a long synthesis would be wasted and the earlier results disturbed.
  controller.resolver.overrides.erase("icepack");
  const auto run = controller.run(request, log.handler());
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), BuildController::Failure{BuildController::Failure::ToolNotFound{"icepack"}});
  EXPECT_EQ(run.error().message(), "icepack isn't installed. Install the toolchain in Settings \u25B8 Toolchains.");
  EXPECT_FALSE(fs::exists(folder.path() / "build"));
}

TEST_F(BuildControllerRun, ARunWithoutListenerLeavesTheSameReportsAndFiles) {
  const auto heard = controller.run(request, log.handler());
  const auto silent = controller.run(request);
  ASSERT_TRUE(heard && silent);
  ASSERT_EQ(heard->reports.size(), silent->reports.size());
  for (std::size_t i = 0; i < heard->reports.size(); ++i) {
    // Both reports are copied so that what differs between any two runs can be evened out: the
    // duration, the log's path, which depends on the run's id, and the artifacts of kind log. The
    // rest is compared as a whole, and the log texts after it.
    auto a = heard->reports[i], b = silent->reports[i];
    a.duration = b.duration = 0;
    a.logPath = b.logPath = std::nullopt;
    std::erase_if(a.artifacts, [](const auto& x) { return x.kind == BuildReport::Artifact::Kind::log; });
    std::erase_if(b.artifacts, [](const auto& x) { return x.kind == BuildReport::Artifact::Kind::log; });
    EXPECT_EQ(a, b);
    EXPECT_EQ(folder.read(BuildRun::logPath(heard->id, a.phase)), folder.read(BuildRun::logPath(silent->id, a.phase)));
  }
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns().size(), 2u);
}

TEST_F(BuildControllerRun, ASecondBuildInTheSameFolderIsRefusedWhileTheFirstRuns) {
  // The placer holds the first build, and with it the folder's lock, for up to 30 seconds. Waiting
  // for its line makes sure that the lock is taken when the second build asks.
  tool("nextpnr-ice40", "echo placing\nexec sleep 30\n");
  std::stop_source stop;
  std::expected<BuildRun, BuildController::Failure> first = std::unexpected(BuildController::Failure{});
  std::jthread running([&] { first = controller.run(request, log.handler(), stop.get_token()); });
  ASSERT_TRUE(log.waitForLine("placing"));
  const auto second = controller.run(request);
  // The first build is stopped and joined before the assertions. An assertion that left the test
  // earlier would have to wait in the thread's destructor until the placer had finished sleeping.
  stop.request_stop();
  running.join();
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<BuildController::Failure::Busy>(second.error().value));
  EXPECT_EQ(second.error().message(), "Another build of this project is running; wait for it to finish or stop it first.");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->reports.back().status, Status::cancelled);
  tool("nextpnr-ice40", "echo placed\n" + test::writesPlacement("build/blinky.asc"));
  EXPECT_TRUE(controller.run(request).has_value()) << "the lock goes with the first build";
}

TEST_F(BuildControllerRun, CancellingEndsTheWholeProcessGroupAndRecordsTheRunAsCancelled) {
  // The tool and the child it starts in the background both ignore TERM, so a stop that sent
  // nothing else, or that reached the tool alone, would leave something running. The pause of 0.3
  // seconds gives the child time to write its id before "placing" appears, as the test reads both
  // files right after that line.
  tool("nextpnr-ice40",
       "trap '' TERM\n"
       "echo $$ > build/tool.pid\n"
       "sh -c 'trap \"\" TERM; echo $$ > build/child.pid; while :; do sleep 0.1; done' &\n"
       "sleep 0.3\n"
       "echo placing\n"
       "while :; do sleep 0.1; done\n");
  std::stop_source stop;
  std::expected<BuildRun, BuildController::Failure> run = std::unexpected(BuildController::Failure{});
  std::jthread running([&] { run = controller.run(request, log.handler(), stop.get_token()); });
  ASSERT_TRUE(log.waitForLine("placing"));
  // The ids they gave are their own namespace's: a walled run has one.
  const int toolPid = test::idOutside(std::stoi(folder.read("build/tool.pid")));
  const int childPid = test::idOutside(std::stoi(folder.read("build/child.pid")));
  ASSERT_GT(toolPid, 0);
  ASSERT_GT(childPid, 0);
  const auto stopped = std::chrono::steady_clock::now();
  stop.request_stop();
  running.join();
  const auto waited = std::chrono::steady_clock::now() - stopped;
  // Since TERM is ignored, the processes end by a later signal they can't ignore. The lower bound
  // shows that they were given time before it, and the upper bound that the wait doesn't go on for
  // long.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_TRUE(processGone(toolPid));
  // The child isn't started by the controller itself and may disappear a little after the tool, so
  // it is polled for up to 50 × 20 ms, one second.
  for (int i = 0; i < 50 && !processGone(childPid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(processGone(childPid));
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 2u);
  EXPECT_EQ(run->reports.back().status, Status::cancelled);
  const auto stored = RunHistory::forProject(folder.path()).loadRuns();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].status(), Status::cancelled);
}

// A build that is stopped or fails leaves the last good build's files as they
// were, the netlist of its own successful synthesis included: the four files
// stay one build's. The tools write their outputs where the plan says.
TEST_F(BuildControllerRun, AFailedOrCancelledBuildLeavesTheLastGoodOutputsByteForByte) {
  const std::vector<std::string> outputs{"build/blinky.json", "build/blinky.asc", "build/blinky.bin", "build/report.json"};
  // Puts a build's name into the placement and the report, so comparing bytes tells which build a
  // file came from.
  const auto placer = [](const std::string& build) {
    return "echo placed\n" + test::writesFile("build/blinky.asc", ".comment " + build + "\n" + test::fakePlacementText()) +
           test::writesFile("build/report.json", "{\"utilization\": {}, \"fmax\": {}, \"build\": \"" + build + "\"}\n");
  };
  tool("nextpnr-ice40", placer("first"));
  ASSERT_TRUE(controller.run(request));
  std::map<std::string, std::string> first;
  for (const auto& path : outputs) first[path] = folder.read(path);
  // Compares the four files with the first build's and checks that the folder build/.previous
  // doesn't outlast the build.
  const auto unchanged = [&](const std::string& when) {
    for (const auto& path : outputs) EXPECT_EQ(folder.read(path), first[path]) << path << " after " << when;
    EXPECT_FALSE(fs::exists(folder.path() / "build/.previous")) << when;
  };

  // Leaves the netlist cut off in the middle and then sleeps, so the stop comes while the file on
  // disk is unusable.
  tool("yosys", "printf '{\"creator\": ' > build/blinky.json\necho synthesizing\nexec sleep 30\n");
  const auto cancelled = runStoppedAt("synthesizing");
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().message();
  EXPECT_EQ(cancelled->status(), Status::cancelled);
  unchanged("a cancelled synthesis");

  // This synthesis succeeds with a netlist of its own, and the placer below breaks both of its
  // files before it fails. The netlist has to go back together with them, or it would no longer
  // belong to the placement beside it.
  tool("yosys", test::writesFile("build/blinky.json", "{\"creator\": \"another yosys\", \"modules\": {}}\n"));
  tool("nextpnr-ice40", "printf '.device 1k' > build/blinky.asc\nprintf '{' > build/report.json\n"
                        "echo 'ERROR: Unable to place cell' >&2\nexit 1\n");
  const auto failed = controller.run(request);
  ASSERT_TRUE(failed.has_value()) << failed.error().message();
  EXPECT_EQ(failed->reportForPhase(BuildReportPhase::placeAndRoute)->status, Status::failed);
  EXPECT_FALSE(failed->reportForPhase(BuildReportPhase::placeAndRoute)->utilization) << "no earlier report read as its own";
  unchanged("a failed place and route");

  tool("nextpnr-ice40", placer("last"));
  // Writes 2 + 32,215 + 3 = 32,220 bytes that start with B4, unlike the bitstream from SetUp.
  // Together with the netlist of the other yosys and the placer's new name, each of the four files
  // now has to differ from the first build's.
  tool("icepack", "{ printf 'B4'; head -c 32215 /dev/zero; printf '\\001\\006\\000'; } > build/blinky.bin\n");
  const auto replaced = controller.run(request);
  ASSERT_TRUE(replaced.has_value()) << replaced.error().message();
  EXPECT_EQ(replaced->status(), Status::succeeded);
  for (const auto& path : outputs) EXPECT_NE(folder.read(path), first[path]) << path;
  EXPECT_TRUE(folder.read("build/blinky.bin").starts_with("B4"));
  EXPECT_FALSE(fs::exists(folder.path() / "build/.previous"));
  // The cancelled and the failed build are recorded like the two good ones, although their outputs
  // were taken back.
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns().size(), 4u);
}

// Packing another seed of a sweep puts that seed's placement in place; a
// pack that fails leaves the sweep's own placement, report and bitstream.
TEST_F(BuildControllerRun, AFailedPackOfAnotherSeedLeavesTheSweepsFiles) {
  // The script picks --seed, --asc and --report out of its arguments and writes the seed into both
  // files, so each file says which placement it belongs to. Without a seed it writes "default".
  // Every seed reaches the same 90 MHz.
  tool("nextpnr-ice40", "seed=default\nwhile [ $# -gt 0 ]; do case \"$1\" in --seed) seed=$2; shift ;; --asc) asc=$2; shift ;;"
                        " --report) report=$2; shift ;; esac; shift; done\necho \".comment seed $seed\" > \"$asc\"\n"
                        "cat >> \"$asc\" <<'END'\n" + test::fakePlacementText() + "END\n"
                        "printf '{\"utilization\": {}, \"fmax\": {\"clk\": {\"achieved\": 90, \"constraint\": 12}}, "
                        "\"seed\": \"%s\"}' \"$seed\" > \"$report\"\n");
  request.sweep = BuildController::Sweep{2, 1};
  const auto swept = controller.run(request);
  ASSERT_TRUE(swept && swept->sweep) << (swept ? "no sweep" : swept.error().message());
  ASSERT_EQ(swept->status(), Status::succeeded);
  const std::vector<std::string> outputs{"build/blinky.asc", "build/blinky.bin", "build/report.json"};
  std::map<std::string, std::string> kept;
  for (const auto& path : outputs) kept[path] = folder.read(path);
  // The seeds do equally well, so the test doesn't presume which one the sweep chose; it takes an
  // outcome that isn't the chosen one.
  const auto other = std::ranges::find_if(swept->sweep->outcomes,
                                          [&](const auto& outcome) { return outcome.candidate != swept->sweep->chosen; });
  ASSERT_NE(other, swept->sweep->outcomes.end());

  // Fails after writing part of a bitstream, so putting the files back has to cover the output of
  // the failing tool as well as the placement exchanged before it.
  tool("icepack", "printf 'half' > build/blinky.bin\nexit 1\n");
  // packSeed gets its seed from the candidate, so the request no longer asks for a sweep.
  request.sweep.reset();
  const auto packed = controller.packSeed(request, *swept, other->candidate);
  ASSERT_TRUE(packed) << packed.error().message();
  ASSERT_EQ(packed->reports.back().phase, BuildReportPhase::pack);
  EXPECT_EQ(packed->reports.back().status, Status::failed);
  for (const auto& path : outputs) EXPECT_EQ(folder.read(path), kept[path]) << path;
  EXPECT_FALSE(fs::exists(folder.path() / "build/.previous"));
}

TEST_F(BuildControllerRun, AMergeThatGivesOnePinToTwoPortsIsRefusedWithBothNames) {
  folder.write("src/blinky.v", "module blinky(input clk, output led, output dbg);\n  assign led = clk;\n"
                               "  assign dbg = clk;\nendmodule\n");
  // A board file's name for the pin is no port: only the design's ports clash.
  folder.write("constraints/debug.pcf", "set_io P1A1 99\nset_io dbg 98\n");
  const auto prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  ASSERT_TRUE(prepared->plan.constraintMerge.has_value());

  // dbg is a port of the design and now takes pin 99, which board.pcf gives to led. P1A1 on the
  // same pin still plays no part, and the refusal names the two ports.
  folder.write("constraints/debug.pcf", "set_io P1A1 99\nset_io dbg 99\n");
  const auto refused = controller.prepare(request);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (BuildController::Failure{BuildController::Failure::PinAssignedTwice{"99", "led", "dbg"}}));
  EXPECT_EQ(refused.error().message(), "Pin 99 would be assigned twice in the merged constraints, to “led” and to "
                                       "“dbg”: give one of them another pin.");
  // run refuses what prepare refuses, so the clash can't be passed by starting the build directly.
  EXPECT_FALSE(controller.run(request, log.handler()).has_value());
  EXPECT_FALSE(fs::exists(folder.path() / "build/constraints.pcf")) << "refused before anything is written";
}

// The analyzer's UART on a PMOD pin the project gives a port: its own
// constraints and the project's would put both on pin 99.
TEST_F(BuildControllerRun, TheAnalyzersPinsMayNotTakeAPinOfTheProjectsConstraints) {
  // The first pin of the PMOD group is 99, where the project has led. The failure names the
  // project's port first and then the analyzer's la_uart_tx, which shows that the readout's own
  // constraints are compared as well.
  withAnalyzer({BoardSignal{.name = "p1", .pin = "99", .group = "PMOD"}, BoardSignal{.name = "p2", .pin = "98", .group = "PMOD"}},
               LogicAnalyzerSettings::Transport::uartPins);
  const auto refused = controller.prepare(request);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            (BuildController::Failure{BuildController::Failure::PinAssignedTwice{"99", "led", "la_uart_tx"}}));
}

// A board's own constraint file (a new project's) lists its UART: the
// readout's lines for the same pins are left to it, and a line that puts
// the UART's signal elsewhere is refused at its file and line.
TEST_F(BuildControllerRun, TheReadoutsUARTMergesWithTheProjectsLinesForItsPins) {
  withAnalyzer({BoardSignal{.name = "uart_tx", .pin = "8", .group = "UART"},
                BoardSignal{.name = "uart_rx", .pin = "9", .group = "UART"}},
               LogicAnalyzerSettings::Transport::uart);
  folder.write("constraints/board.pcf",
               "set_io clk 21\nset_io led 99\nset_io -nowarn uart_tx 8  # to the FTDI\nset_io -nowarn uart_rx 9\n");
  const auto prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  const auto& readout = prepared->instrumented->files.at("build/la/la_uart.pcf");
  EXPECT_EQ(readout.find("set_io"), std::string::npos) << readout;
  EXPECT_NE(readout.find("# uart_tx: placed by constraints/board.pcf:3\n"), std::string::npos) << readout;
  EXPECT_NE(readout.find("# uart_rx: placed by constraints/board.pcf:4\n"), std::string::npos) << readout;

  folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\nset_io -nowarn uart_tx 8\nset_io -nowarn uart_rx 7\n");
  const auto refused = controller.prepare(request);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (BuildController::Failure{BuildController::Failure::ReadoutPinClash{
                                 "uart_rx", "9", "constraints/board.pcf", 4, "7"}}));
  EXPECT_EQ(refused.error().message(),
            "The logic analyzer's readout takes uart_rx on pin 9, the board's, but constraints/board.pcf:4 puts uart_rx "
            "on pin 7: give it pin 9 there, or read the analyzer out through other pins (uartPins or jtagPins).");
}

TEST_F(BuildControllerRun, PreparationLeavesOutInstrumentsThatAreOffAndMergesAConflictingFrequency) {
  // The request asks for both instruments, but the project has neither switched on. Both sides
  // have to agree, so nothing is built in and this isn't an error. One constraint file without a
  // frequency needs no merge either.
  request.logicAnalyzer = request.virtualInputs = true;
  auto prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  EXPECT_FALSE(prepared->instrumented.has_value());
  EXPECT_FALSE(prepared->plan.constraintMerge.has_value());

  // The file asks for 25 MHz and the setting below for 12. A single constraint file then still has
  // to be merged, because its frequency must be replaced, and the project's 12 wins.
  folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\nset_frequency clk 25\n");
  auto project = request.project.project;
  project.flow.nextpnr.freqMHz = 12.0;
  request.project = ProjectFile::save(project, folder.path() / "faster.quarnel").value();
  prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value());
  ASSERT_TRUE(prepared->plan.constraintMerge.has_value());
  EXPECT_EQ(prepared->plan.constraintMerge->frequencyMHz, 12.0);
}

TEST_F(BuildControllerRun, AnEnabledInstrumentWithoutItsBuilderFailsInWords) {
  auto project = request.project.project;
  project.logicAnalyzer = LogicAnalyzerSettings{};
  // The instruments are left unset, unlike in withAnalyzer. An analyzer that is on but can't be
  // built has to stop the build in words, since leaving it out in silence would give a design that
  // can't be probed.
  project.logicAnalyzer->enabled = true;
  request.project = ProjectFile::save(project, folder.path() / "analyzer.quarnel").value();
  request.logicAnalyzer = true;
  const auto prepared = controller.prepare(request);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message(),
            "The logic analyzer can't be built in: this build was started without the board and device database it "
            "is built from; turn it off to build.");
}

TEST_F(BuildControllerRun, AConstraintFileTooLargeToReadIsNamed) {
  // 2 shifted left by 40 is 2 TiB. The file has that size without taking up the space, so the
  // refusal has to come from the size and not from an attempt to read it all.
  fs::resize_file(folder.path() / "constraints/board.pcf", std::uintmax_t{2} << 40);  // sparse
  auto project = request.project.project;
  // A clock setting has to be compared with the frequencies in the constraint file, so prepare
  // needs the file's text here.
  project.flow.nextpnr.freqMHz = 12.0;
  request.project = ProjectFile::save(project, folder.path() / "faster.quarnel").value();
  const auto prepared = controller.prepare(request);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_NE(prepared.error().message().find("board.pcf"), std::string::npos) << prepared.error().message();
  EXPECT_NE(prepared.error().message().find("too large"), std::string::npos) << prepared.error().message();
}

TEST_F(BuildControllerRun, AProjectWithoutConstraintsIsRefusedWithThePlanSentence) {
  // The file goes away after the project was saved, so the refusal rests on what the folder holds
  // when the build starts. It comes before the build folder is created.
  fs::remove(folder.path() / "constraints/board.pcf");
  const auto run = controller.run(request);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "The project has no constraints file, so no pins are assigned.");
  EXPECT_FALSE(fs::exists(folder.path() / "build"));
}

TEST_F(BuildControllerRun, AGowinProjectGetsItsBoardClocksFileAndTheBuildWritesIt) {
  folder.write("src/blinky.v", "module blinky(input clk, input slow, output led);\n  assign led = clk;\nendmodule\n");
  // The comment line in the CST file is the source of the frequency: 1000 / 27 gives the period of
  // 37.037 ns expected below. The input slow has neither pin nor frequency, so no clock is written
  // for it.
  folder.write("constraints/board.cst", "IO_LOC \"clk\" 52;\n// clk: 27 MHz\nIO_LOC \"led\" 10;\n");
  fs::remove(folder.path() / "constraints/board.pcf");
  auto project = Project::newProject("Tang", {"gowin", "GW1NR-9", std::nullopt, std::nullopt}, ConstraintFormat::cst, "blinky",
                                     std::nullopt);
  request.project = ProjectFile::save(project, folder.path() / "tang.quarnel").value();
  auto prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  ASSERT_TRUE(prepared->clockConstraints.has_value());
  EXPECT_EQ(prepared->clockConstraints->first, "build/clocks.sdc");
  EXPECT_EQ(prepared->clockConstraints->second,
            "# Generated by Quarnel: board clocks on pins at their own frequency (nextpnr checks the rest at "
            "--freq).\ncreate_clock -period 37.037 [get_pins clk_IBUF_I/O]\n");
  // The scripts succeed but write no results. The test therefore asks for a run and for the clock
  // file, which is written from the prepared text, and not for a status.
  for (const auto& step : prepared->plan.steps) tool(step.tool, "exit 0\n");
  ASSERT_TRUE(controller.run(request).has_value());
  EXPECT_EQ(folder.read("build/clocks.sdc"), prepared->clockConstraints->second);

  // Without the frequency in the CST file the board's definition gives it.
  folder.write("constraints/board.cst", "IO_LOC \"clk\" 52;\nIO_LOC \"led\" 10;\n");
  // Name, pin 52 and 27 MHz say the same as the comment did, so the file has to come out the same,
  // path and text.
  request.boardClocks = {{"clk", "52", 27, std::nullopt, std::nullopt}};
  const auto fromTheBoard = controller.prepare(request);
  ASSERT_TRUE(fromTheBoard.has_value()) << fromTheBoard.error().message();
  EXPECT_EQ(fromTheBoard->clockConstraints, prepared->clockConstraints);

  // No module has this name, so there are no ports to match the clocks with. That costs the clock
  // file, but preparation still succeeds.
  project.top = "missing";
  request.project = ProjectFile::save(project, folder.path() / "missing.quarnel").value();
  prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  EXPECT_FALSE(prepared->clockConstraints.has_value());
}

TEST_F(BuildControllerRun, AGeneratedGowinClockPutsItsOutputsBeforeTheBoardClocks) {
  folder.write("src/blinky.v",
               "module blinky(input clk, output led);\n  wire a, b, l;\n"
               "  pll_48m u_pll (.clock_in(clk), .clock_out(a), .clock_out1(b), .locked(l));\n"
               "  assign led = b;\nendmodule\n");
  folder.write("src/clocks/pll_48m.v", "module pll_48m(input clock_in, output clock_out, output clock_out1, "
                                       "output locked);\nendmodule\n");
  folder.write("constraints/board.cst", "IO_LOC \"clk\" 52;\n// clk: 27 MHz\n");
  fs::remove(folder.path() / "constraints/board.pcf");
  auto project = Project::newProject("Tang", {"gowin", "GW1NR-9", std::nullopt, std::nullopt}, ConstraintFormat::cst,
                                     "blinky", std::nullopt);
  // The request names the module pll_48m, and the design uses it as u_pll, so the constraints have
  // to go by the instance. It has a 27 MHz input and two outputs, 48 and 24 MHz.
  project.clocks = std::vector{ClockRequest{"pll_48m", 27, std::nullopt, std::nullopt,
                                            {{48, std::nullopt, std::nullopt}, {24, std::nullopt, 24.0}}, std::nullopt}};
  request.project = ProjectFile::save(project, folder.path() / "tang.quarnel").value();
  auto prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  ASSERT_TRUE(prepared->clockConstraints.has_value());
  // The periods are 1000 / 48 = 20.833 and 1000 / 24 = 41.667 for the outputs, then 1000 / 27 =
  // 37.037 for the board clock. The first output is the PLL's own CLKOUT and the second comes from
  // the divider behind it; both paths start with the instance u_pll.
  EXPECT_EQ(prepared->clockConstraints->second,
            "# Generated by Quarnel from Project Settings ▸ Blocks ▸ Clocks: the PLL outputs nextpnr doesn't derive.\n"
            "create_clock -period 20.833 [get_pins u_pll.u_rpll.pll/CLKOUT]\n"
            "create_clock -period 41.667 [get_pins u_pll.u_clkdiv/CLKOUT]\n\n"
            "# Generated by Quarnel: board clocks on pins at their own frequency (nextpnr checks the rest at "
            "--freq).\ncreate_clock -period 37.037 [get_pins clk_IBUF_I/O]\n");
  EXPECT_EQ(prepared->plan.steps.empty(), false);

  project.target = {"ice40", "up5k", std::string("sg48"), std::nullopt};
  request.project = ProjectFile::save(project, folder.path() / "ice.quarnel").value();
  prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  EXPECT_FALSE(prepared->clockConstraints.has_value()) << "nextpnr-ice40 derives its PLL outputs itself";
}

/// A yosys that logs its runs: its scope run ("-q") writes the design as a
/// yosys without scope cells writes it, and its synthesis waits for that
/// file before it writes a netlist of one LUT, which only a scope run
/// beside it lets it do.
std::string yosysWithScopes(std::string_view cells = R"({"l": {"type": "SB_LUT4", )"
                                                     R"("attributes": {"src": "src/blinky.v:2"}, "connections": {}}})") {
  // A call with -h is answered before anything is logged, so it doesn't count as a run in
  // build/yosys-runs. The synthesis branch waits up to 600 × 0.1 s, one minute, for the scope file
  // and then fails with an error line.
  return "[ \"$1\" = -h ] && exit 0\n"
         "echo \"$*\" >> build/yosys-runs\n"
         "if [ \"$1\" = -q ]; then\n" +
         test::writesFile("build/.usage/scopes.json",
                          R"({"modules": {"blinky": {"attributes": {"top": 1}, "cells": {}}}})"
                          "\n") +
         "exit 0\nfi\n"
         "i=0; while [ ! -e build/.usage/scopes.json ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
         "[ -e build/.usage/scopes.json ] || { echo 'ERROR: no scope run beside synthesis'; exit 1; }\n" +
         test::writesFile("build/blinky.json",
                          R"({"modules": {"blinky": {"attributes": {"top": 1}, "cells": )" + std::string(cells) +
                              "}}}\n");
}

TEST_F(BuildControllerRun, UsageIsCountedFromThePlainSynthesisWithScopesFromARunBesideIt) {
  tool("yosys", yosysWithScopes());
  const auto run = controller.run(request, log.handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_TRUE(run->reports.front().instances.has_value());
  // The netlist holds one SB_LUT4 and the scope file no cells at all, so a total of 1 can only
  // have been counted from the plain synthesis.
  EXPECT_EQ(InstanceUsage::rowForPath("", *run->reports.front().instances)->total.lut, 1);
  const auto runs = folder.read("build/yosys-runs");
  // One line for the synthesis and one for the scope run. The two run side by side, so their order
  // in the file isn't fixed and the lines are looked up by content.
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 2) << runs;
  EXPECT_NE(runs.find("-p read_verilog src/blinky.v; synth_ice40 -top blinky"), std::string::npos) << runs;
  EXPECT_NE(runs.find("-q -p read_verilog src/blinky.v; hierarchy -top blinky; "), std::string::npos) << runs;
  EXPECT_EQ(run->reports.front().commandLine.back().find("hierarchy"), std::string::npos)
      << "the synthesis reported is the plain one";
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns().front(), *run);

  // Now the scope run fails at once and the synthesis doesn't wait for it.
  tool("yosys", "[ \"$1\" = -q ] && exit 1\necho synthesized\n" + test::writesNetlist("build/blinky.json"));
  const auto withoutScopes = controller.run(request);
  ASSERT_TRUE(withoutScopes.has_value());
  EXPECT_EQ(withoutScopes->status(), Status::succeeded) << "a failed scope run costs the usage only";
  EXPECT_FALSE(withoutScopes->reports.front().instances.has_value());
}

// A design whose logic synthesis took away still places and packs; the
// build says so rather than succeed in silence.
TEST_F(BuildControllerRun, ASynthesisThatLeftNoCellWarnsThatTheDesignHasNoLogic) {
  // Counts the warning by its text in the first report, which is the synthesis. Counting, and not
  // just finding, would show a warning that was added twice.
  const auto warnings = [](const BuildRun& run) {
    return std::ranges::count(run.reports.front().diagnostics, BuildController::noLogicLeftText,
                              &BuildDiagnostic::message);
  };
  tool("yosys", yosysWithScopes("{}"));
  const auto empty = controller.run(request, log.handler());
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  EXPECT_EQ(empty->status(), Status::succeeded);
  // The usage is there, only with nothing in it. That tells a design without logic from one whose
  // usage couldn't be taken, which the scope test above allows without a warning.
  ASSERT_TRUE(empty->reports.front().instances.has_value());
  EXPECT_EQ(warnings(*empty), 1);
  ASSERT_FALSE(empty->reports.front().diagnostics.empty());
  EXPECT_EQ(empty->reports.front().diagnostics.back().severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(empty->reports.front().diagnostics.back().code, BuildDiagnostic::Code::noLogicLeft);

  tool("yosys", yosysWithScopes());
  const auto built = controller.run(request, log.handler());
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(warnings(*built), 0);
}

// yosys names a missing include, or a memory image it can't open, by its
// name alone: the problem says which file names it and that the folder's
// own build names or makes it, from that build as Set Up reads it. In a
// folder whose Makefile's board variable has several values that reading
// once aborted the application, here in every shape and number of values.
TEST_F(BuildControllerRun, AMissingFileOfAFolderWhoseBoardVariableHasSeveralValuesIsExplainedFromItsBuild) {
  folder.write("src/blinky.v", "`include \"version.vh\"\nmodule blinky(input clk, output led);\n  reg [4:0] rom [0:3];\n"
                               "  initial $readmemh(\"rom.hex\", rom);\n  assign led = rom[0][0];\nendmodule\n");
  // The quotes around LOG keep the shell from running the text between backquotes as a command, so
  // yosys's own way of quoting names comes out unchanged.
  tool("yosys", "cat <<'LOG'\nsrc/blinky.v:1: ERROR: Can't open include file `version.vh'!\n"
                "src/blinky.v:4: ERROR: Can not open file `rom.hex` for $readmemh.\nLOG\nexit 1\n");
  // Gives a description instead of a message when the report or the line isn't there, so a failed
  // comparison says what was found.
  const auto message = [](const BuildRun& run, std::int64_t line) {
    const auto synthesis = run.reportForPhase(BuildReportPhase::synthesis);
    if (!synthesis) return std::string("no synthesis");
    const auto found = std::ranges::find_if(synthesis->diagnostics, [&](const BuildDiagnostic& diagnostic) {
      return diagnostic.file == "src/blinky.v" && diagnostic.line == line;
    });
    return found == synthesis->diagnostics.end() ? std::string("none at line ") + std::to_string(line) : found->message;
  };
  for (const auto& shape : test::boardVariableFolders()) {
    SCOPED_TRACE(shape.name);
    // The shapes share one project folder. What the last one left is removed first, or its
    // Makefile could explain the file in place of the shape being tested.
    for (const auto* gone : {"Makefile", "boards", "top"}) fs::remove_all(folder.path() / gone);
    shape.writeTo(folder);
    const auto run = controller.run(request);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(message(*run, 1),
              "yosys can't find version.vh, which src/blinky.v includes (line 1): the Makefile names it, so the "
              "folder's own build makes it, as Set Up's notes said. Make it first, then build again.");
    // The sentence puts an article before Makefile, while any other file is named as it is.
    const auto by = shape.rom.by == "Makefile" ? "the Makefile" : shape.rom.by;
    EXPECT_EQ(message(*run, 4), "yosys can't open rom.hex, which src/blinky.v reads with $readmemh (line 4): " + by +
                                    " makes it (\u201c" + shape.romCommand +
                                    "\u201d), as Set Up's notes said. Make it first, then build again.");
  }
}

TEST_F(BuildControllerRun, AStoppedBuildKeepsNoUsage) {
  tool("yosys", yosysWithScopes());
  // The stop comes in placement, when synthesis has already finished with a netlist that could be
  // counted. The run is still recorded, but its synthesis report has to stay without usage.
  tool("nextpnr-ice40", "echo placing\nexec sleep 30\n");
  const auto run = runStoppedAt("placing");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->reports.back().status, Status::cancelled);
  EXPECT_FALSE(run->reports.front().instances.has_value());
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns().size(), 1u);
}

TEST_F(BuildControllerRun, ANoteThatEveryStepRepeatsIsSentOnce) {
  auto project = request.project.project;
  // The project asks for a toolchain that isn't installed, which concerns each of the three tools
  // alike. The notes still go out as one event in which this one appears once, at the front.
  project.toolchain = "9.9";
  request.project = ProjectFile::save(project, folder.path() / "pinned.quarnel").value();
  ASSERT_TRUE(controller.run(request, log.handler()).has_value());
  const auto notes = log.all<BuildController::Notes>();
  ASSERT_EQ(notes.size(), 1u);
  using N = BuildController::Note;
  const N pinned{N::Tool{{ToolResolver::Note::PinnedNotInstalled{"9.9"}}}};
  EXPECT_EQ(std::ranges::count(notes[0], pinned), 1);
  EXPECT_EQ(notes[0].front(), pinned);
}

// A second acquire answers Busy at once instead of waiting, even within the same process.
TEST(BuildFolderLock, OneHolderAtATime) {
  test::TempFolder folder;
  const fs::path file = "build/.build.lock";
  auto first = BuildFolderLock::acquire(folder.path(), file);
  ASSERT_TRUE(first.has_value());
  auto second = BuildFolderLock::acquire(folder.path(), file);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<BuildFolderLock::Busy>(second.error()));
  { auto moved = std::move(*first); }
  // The lock was moved into a variable that has ended by now. first still exists, but it no longer
  // owns the lock, so it doesn't keep the folder busy.
  EXPECT_TRUE(BuildFolderLock::acquire(folder.path(), file).has_value());
}

TEST(BuildControllerFailure, FilesAndFileSystemShowTheSameSentenceAndNotesCompareByPayload) {
  using F = BuildController::Failure;
  // Two different alternatives share one sentence, so callers can tell them apart by type while
  // the user reads the same text.
  EXPECT_EQ(F{F::Files{"x"}}.message(), F{F::FileSystem{"x"}}.message());
  using N = BuildController::Note;
  const N pinned{N::Tool{{ToolResolver::Note::PinnedNotInstalled{"1.2"}}}};
  EXPECT_EQ(pinned, (N{N::Tool{{ToolResolver::Note::PinnedNotInstalled{"1.2"}}}}));
  EXPECT_NE(pinned, (N{N::Tool{{ToolResolver::Note::PinnedNotInstalled{"1.3"}}}}));
  EXPECT_EQ(pinned.message(), "The project uses toolchain 1.2, which isn't installed; another one is used.");
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST_F(BuildControllerRun, AClockFrequencyTheProjectsReplacesIsAPlacementWarningWithBoth) {
  folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\nset_frequency clk 12\n");
  // Numbers the project files, so each call below saves under a name of its own: clock1.quarnel,
  // clock2.quarnel and so on.
  int saved = 0;
  // Prepares the project with the given clock setting, empty meaning none, and returns the notes
  // for placement. It also leaves the changed project in the request, so the last call decides
  // what a later run builds.
  const auto notes = [&](std::optional<double> megahertz) {
    auto project = request.project.project;
    project.flow.nextpnr.freqMHz = megahertz;
    const auto name = "clock" + std::to_string(++saved) + ".quarnel";
    request.project = ProjectFile::save(project, folder.path() / name).value();
    const auto prepared = controller.prepare(request);
    EXPECT_TRUE(prepared.has_value()) << prepared.error().message();
    // A failed preparation has been reported by the line above; the empty list lets the test go on
    // without reading a value that isn't there.
    return prepared ? prepared->placementNotes : std::vector<BuildDiagnostic>{};
  };
  const BuildDiagnostic replaced{BuildDiagnostic::Severity::warning,
                                 "Project Settings ▸ Build ▸ Clock (16 MHz) replaces the 12 MHz that "
                                 "constraints/board.pcf gives clk: nextpnr times clk, and any clock derived from "
                                 "it, at 16 MHz. Empty the setting to keep 12 MHz.",
                                 "constraints/board.pcf",
                                 3,
                                 std::nullopt,
                                 "nextpnr-ice40",
                                 BuildDiagnostic::Code::clockReplaced};
  // 16 MHz against the file's 12 is worth a warning. A setting of 12 changes nothing, and an empty
  // one leaves the file's value in force, so neither says anything.
  EXPECT_EQ(notes(16.0), std::vector{replaced});
  EXPECT_TRUE(notes(12.0).empty());
  EXPECT_TRUE(notes(std::nullopt).empty());
  folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\nset_frequency clk 16.0\n");
  EXPECT_TRUE(notes(16.0).empty()) << "the same frequency written otherwise";

  folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\nset_frequency clk 12\n");
  // Besides checking the count, this call puts the 16 MHz project back into the request, which the
  // run below builds. Without it the run would depend on whichever call came last.
  EXPECT_EQ(notes(16.0).size(), 1u);
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  const auto placement = run->reportForPhase(BuildReportPhase::placeAndRoute);
  ASSERT_TRUE(placement);
  EXPECT_NE(std::ranges::find(placement->diagnostics, replaced), placement->diagnostics.end());
  // The frequency is replaced where it stood and the pin lines are kept, so the merged file holds
  // one set_frequency for clk and not two that disagree.
  EXPECT_EQ(folder.read("build/constraints.pcf"), "set_io clk 21\nset_io led 99\nset_frequency clk 16\n");
}

}  // namespace
}  // namespace quarnel
