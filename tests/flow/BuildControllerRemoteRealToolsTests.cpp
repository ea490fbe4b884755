// A Vivado project built end to end through the controller over a real
// loopback ssh host and the real rsync, with fake Vivado tools on the host.

#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"
#include "flow/LoopbackVivadoHost.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using BuildReportPhase = BuildReport::Phase;

// Builds a Vivado project through BuildController::run on the host that LoopbackVivadoHost starts,
// and checks that the outcome looks like a local build's: events for three phases in order, a log
// for each, a report file and one history entry. The host has to be started before its address and
// ssh are handed to the controller. The event handler fills the vectors under a mutex, and the
// assertions read them once run has returned.
TEST(BuildControllerRemoteRealTools, AVivadoProjectBuildsOnTheHostLikeALocalOne) {
  QUARNEL_NEEDS_PROGRAMS("/usr/bin/rsync", "tclsh");
  test::LoopbackVivadoHost vivadoHost;
  if (auto why = vivadoHost.start()) QUARNEL_MISSING_TOOL(*why);
  test::TempFolder folder;
  auto file = test::writeVivadoProject(folder);
  ASSERT_TRUE(file.has_value());

  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  // A 7-series part can be taken by openXC7 on this computer when the database allows it;
  // switching that off leaves the project to the remote Vivado.
  controller.database.hostRunsOpenXC7 = false;
  controller.remoteHost = vivadoHost.host();
  controller.ssh = vivadoHost.ssh;
  std::mutex mutex;
  std::vector<BuildReportPhase> started, finished;
  std::size_t lines = 0;
  const auto run = controller.run({*file}, [&](const BuildController::Event& event) {
    std::lock_guard guard(mutex);
    if (auto* s = std::get_if<BuildController::PhaseStarted>(&event)) started.push_back(s->phase);
    if (auto* f = std::get_if<BuildController::PhaseFinished>(&event)) finished.push_back(f->report.phase);
    if (std::holds_alternative<BuildController::Output>(event)) ++lines;
  });
  ASSERT_TRUE(run.has_value()) << run.error().message();

  const std::vector<BuildReportPhase> all{BuildReportPhase::synthesis, BuildReportPhase::placeAndRoute, BuildReportPhase::pack};
  EXPECT_EQ(started, all);
  EXPECT_EQ(finished, all);
  EXPECT_GT(lines, 0u);
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) {
    EXPECT_EQ(report.status, BuildReport::Status::succeeded) << jsonName(report.phase);
    EXPECT_TRUE(fs::exists(folder.path() / BuildRun::logPath(run->id, report.phase)));
  }
  // Reports keep the phase order, so index 0 is synthesis, the phase that carries the usage by
  // instance.
  EXPECT_TRUE(run->reports[0].instances);
  EXPECT_TRUE(fs::exists(folder.path() / "build/report.json"));
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns(), std::vector<BuildRun>{*run});
}

}  // namespace
}  // namespace quarnel
