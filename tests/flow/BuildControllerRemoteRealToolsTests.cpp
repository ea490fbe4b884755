// A Vivado project built end to end through the controller over a real
// loopback ssh host and the real rsync, with fake Vivado tools on the host.

#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"
#include "flow/VivadoStubs.hpp"
#include "tools/LoopbackSshHost.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Phase = BuildReport::Phase;

TEST(BuildControllerRemoteRealTools, AVivadoProjectBuildsOnTheHostLikeALocalOne) {
  QUARNEL_NEEDS_PROGRAMS("/usr/bin/rsync", "tclsh");
  test::LoopbackSshHost sshHost;
  if (auto why = sshHost.start()) QUARNEL_MISSING_TOOL(*why);
  auto stubs = sshHost.folder.write("host/Vivado/stubs.tcl", test::vivadoStubs);
  auto vivado = sshHost.folder.write("host/Vivado/bin/vivado", "#!/bin/sh\nexec tclsh " + stubs.string() + "\n");
  fs::permissions(vivado, fs::perms::owner_all);

  test::TempFolder folder;
  folder.write("src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
  folder.write("constraints/board.xdc", "set_property PACKAGE_PIN W5 [get_ports clk]\n");
  auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "CPG236", "1"}, ConstraintFormat::xdc, "blinky",
                                     std::nullopt);
  // The stub's timing never meets its odd clock.
  project.flow.nextpnr.timingAllowFail = true;
  auto file = ProjectFile::save(project, folder.path() / "blinky.quarnel");
  ASSERT_TRUE(file.has_value());

  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.database.hostRunsOpenXC7 = false;
  controller.remoteHost = RemoteHost{"127.0.0.1", (sshHost.folder.path() / "host/Vivado").string(), "/opt/quartus",
                                     (sshHost.folder.path() / "work").string()};
  controller.ssh = sshHost.sshWrapper("ssh");
  std::mutex mutex;
  std::vector<Phase> started, finished;
  std::size_t lines = 0;
  const auto run = controller.run({*file}, [&](const BuildController::Event& event) {
    std::lock_guard guard(mutex);
    if (auto* s = std::get_if<BuildController::PhaseStarted>(&event)) started.push_back(s->phase);
    if (auto* f = std::get_if<BuildController::PhaseFinished>(&event)) finished.push_back(f->report.phase);
    if (std::holds_alternative<BuildController::Output>(event)) ++lines;
  });
  ASSERT_TRUE(run.has_value()) << run.error().message();

  const std::vector<Phase> all{Phase::synthesis, Phase::placeAndRoute, Phase::pack};
  EXPECT_EQ(started, all);
  EXPECT_EQ(finished, all);
  EXPECT_GT(lines, 0u);
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) {
    EXPECT_EQ(report.status, BuildReport::Status::succeeded) << jsonName(report.phase);
    EXPECT_TRUE(fs::exists(folder.path() / BuildRun::logPath(run->id, report.phase)));
  }
  EXPECT_TRUE(run->reports[0].instances);
  EXPECT_TRUE(fs::exists(folder.path() / "build/report.json"));
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns(), std::vector<BuildRun>{*run});
}

}  // namespace
}  // namespace quarnel
