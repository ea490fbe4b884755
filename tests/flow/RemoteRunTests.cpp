/*
 * Feeds RemoteRun the output lines of a pretend remote build and checks three things it produces
 * from them: the events it sends, the log file of each phase and the final reports. A phase is
 * opened by beginPhase or by a marker line, collects the lines that follow, and is closed by the
 * next marker or by finalReports. The fixture's events vector and temporary folder are shared by
 * the runs a test makes, so counts of events add up across them.
 */
#include "flow/RemoteRun.hpp"

#include "flow/BuildRun.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Stream = Runner::Stream;
using PlanPhase = BuildPlan::Phase;
using ReportPhase = BuildReport::Phase;

class RemoteRunTest : public ::testing::Test {
 protected:
  // The settings hold a callback that captures the fixture, so a run must not outlive the test
  // that made it. The run ID is the one log() uses, which is how a test finds the files the run
  // wrote.
  RemoteRun makeRun(BuildPlan plan) {
    RemoteRun::Settings settings;
    settings.plan = std::move(plan);
    settings.request = {.executable = "/usr/bin/ssh", .arguments = {"--", "box", "cd 'w' && exec vivado"}};
    settings.root = folder.path();
    settings.runID = id;
    settings.folder = "w";
    settings.events = [this](const RemoteRun::Event& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
    };
    return RemoteRun(std::move(settings));
  }

  static BuildPlan vivadoPlan() {
    BuildPlan plan;
    plan.steps = {{PlanPhase::synthesis, "vivado", {"-mode", "batch"}}};
    plan.vivado = VivadoInputs{"xc7a35t", "top"};
    return plan;
  }

  std::string log(ReportPhase phase) { return folder.read(BuildRun::logPath(id, phase)); }

  // Stands in for the result of the ssh process; only the exit status varies between tests.
  Runner::Result exited(int status) {
    Runner::Result result;
    result.commandLine = "ssh -- box build";
    result.termination = Runner::Exited{status};
    return result;
  }

  test::TempFolder folder;
  Uuid id = Uuid::random();
  std::mutex mutex;
  std::vector<RemoteRun::Event> events;
  // Built from the same executable and arguments as the request in makeRun. The expected
  // PhaseStarted events and the first line of each log compare against it, so both places have to
  // change together.
  const std::string commandLine = Runner::Request{.executable = "/usr/bin/ssh",
                                                  .arguments = {"--", "box", "cd 'w' && exec vivado"}}
                                      .commandLine();
};

TEST_F(RemoteRunTest, MarkersOpenAndClosePhases) {
  auto run = makeRun(vivadoPlan());
  run.beginPhase(PlanPhase::synthesis);
  run.handleLine(Stream::standardOutput, "starting\r");
  // Synthesis is already open through beginPhase, so this marker adds no event and no log line.
  run.handleLine(Stream::standardOutput, "QUARNEL-PHASE synthesis 1");
  run.handleLine(Stream::standardError, "warn");
  // Terminal colour codes and the trailing carriage return must be stripped before the marker is
  // recognised.
  run.handleLine(Stream::standardOutput, "\x1b[1mQUARNEL-PHASE placeAndRoute 2\x1b[0m\r");
  // An unknown phase name is no marker, so the line counts as ordinary output of the open phase.
  run.handleLine(Stream::standardOutput, "QUARNEL-PHASE route 3");
  run.handleLine(Stream::standardOutput, "QUARNEL-PHASE done 4");

  // Seven events: synthesis started, two output lines, synthesis finished, placeAndRoute started,
  // one output line, placeAndRoute finished.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0], RemoteRun::Event(RemoteRun::PhaseStarted{ReportPhase::synthesis, commandLine}));
  EXPECT_EQ(events[1], RemoteRun::Event(RemoteRun::Output{ReportPhase::synthesis, {Stream::standardOutput, "starting"}}));
  EXPECT_EQ(events[2], RemoteRun::Event(RemoteRun::Output{ReportPhase::synthesis, {Stream::standardError, "warn"}}));
  auto* finished = std::get_if<RemoteRun::PhaseFinished>(&events[3]);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->report.phase, ReportPhase::synthesis);
  EXPECT_EQ(finished->report.status, BuildReport::Status::succeeded);
  // The ssh process has not ended yet at this point; a phase closed by a marker is reported with
  // exit status 0.
  EXPECT_EQ(finished->report.exitStatus, 0);
  EXPECT_EQ(events[4], RemoteRun::Event(RemoteRun::PhaseStarted{ReportPhase::placeAndRoute, commandLine}));
  EXPECT_EQ(events[5],
            RemoteRun::Event(RemoteRun::Output{ReportPhase::placeAndRoute, {Stream::standardOutput, "QUARNEL-PHASE route 3"}}));
  EXPECT_TRUE(std::holds_alternative<RemoteRun::PhaseFinished>(events[6]));
  // Both streams go to one log in order of arrival, below a line with the command. Recognised
  // markers are left out of it.
  EXPECT_EQ(log(ReportPhase::synthesis), "$ " + commandLine + "\nstarting\nwarn\n");

  auto reports = run.finalReports(exited(0), std::nullopt);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(events.size(), 7u) << "phases closed by markers are not announced again";
  EXPECT_EQ(reports[1].phase, ReportPhase::placeAndRoute);
  EXPECT_EQ(log(ReportPhase::placeAndRoute), "$ " + commandLine + "\nQUARNEL-PHASE route 3\n");
}

TEST_F(RemoteRunTest, OpenPhaseAtTheEndCarriesTheRealResult) {
  auto run = makeRun(vivadoPlan());
  run.beginPhase(PlanPhase::synthesis);
  // Closes synthesis as succeeded, so the exit status 1 that follows can only count against
  // placeAndRoute.
  run.handleLine(Stream::standardOutput, "QUARNEL-PHASE placeAndRoute 2");
  run.handleLine(Stream::standardOutput, "ERROR: routing failed");
  auto reports = run.finalReports(exited(1), std::nullopt);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].exitStatus, 0);
  EXPECT_EQ(reports[0].status, BuildReport::Status::succeeded);
  EXPECT_EQ(reports[1].exitStatus, 1);
  EXPECT_EQ(reports[1].status, BuildReport::Status::failed);
  // A phase still open when the process ends is announced by finalReports itself, with the very
  // report it returns.
  ASSERT_TRUE(std::holds_alternative<RemoteRun::PhaseFinished>(events.back()));
  EXPECT_EQ(std::get<RemoteRun::PhaseFinished>(events.back()).report, reports[1]);
  EXPECT_FALSE(run.phases().back().end) << "the run's own phases still show it open";
}

TEST_F(RemoteRunTest, DoneWithoutPhaseAndRunsWithoutMarkers) {
  auto idle = makeRun({});
  // Done with no open phase is ignored, and a line outside any phase is dropped without an event.
  idle.handleLine(Stream::standardOutput, "QUARNEL-PHASE done 1");
  idle.handleLine(Stream::standardOutput, "dropped");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(idle.finalReports(exited(0), std::nullopt).empty());

  // Without markers everything stays in the phase given to beginPhase, which finalReports then
  // closes.
  auto run = makeRun({});
  run.beginPhase(PlanPhase::synthesis);
  run.handleLine(Stream::standardOutput, "a");
  run.handleLine(Stream::standardOutput, "b");
  auto reports = run.finalReports(exited(0), std::nullopt);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(log(ReportPhase::synthesis), "$ " + commandLine + "\na\nb\n");
  ASSERT_FALSE(reports[0].commandLine.empty());
  // Started, two output lines and finished. The idle run above shares this vector but added
  // nothing to it.
  EXPECT_EQ(events.size(), 4u);
}

}  // namespace
}  // namespace quarnel
