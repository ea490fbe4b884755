// Vivado builds of a whole project handed to the remote host, with ssh and
// rsync stand-ins that act out the host.

#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"

#include "BuildFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using BuildReportPhase = BuildReport::Phase;
using BuildControllerFailure = BuildController::Failure;

// Runs whole-project builds against shell scripts in place of ssh and rsync, and checks the
// events, files, history and refusals that come out. SetUp writes the scripts, points the
// controller at them and saves a project for a 7-series part; a test then changes the request, the
// folder or a script and calls run. Events are collected under a mutex and read after run has
// returned. The members are public because the case table's functions reach them through a
// reference to this class.
class BuildControllerRemote : public ::testing::Test {

 public:
  /// The build command prints a marker per phase and one line in each;
  /// the preparation, upload and copy back succeed without effect.
  void SetUp() override {
    // The script looks through its arguments for -tt, which marks the call that runs the build.
    // Any other call falls out of the loop and exits 0 without output.
    executable("ssh", "#!/bin/sh\nfor a; do [ \"$a\" = -tt ] && { for p in synthesis placeAndRoute pack; do "
                      "echo \"QUARNEL-PHASE $p 1\"; echo \"in $p\"; done; echo 'QUARNEL-PHASE done 1'; exit 0; }; "
                      "done\nexit 0\n");
    executable("rsync", "#!/bin/sh\nexit 0\n");
    controller.database = *DeviceDatabase::shared();
    controller.database.hostRunsOpenXC7 = false;
    // With both search lists empty, the resolver can't pick up tools that happen to be installed
    // on the testing machine.
    controller.resolver.wellKnownFolders = {};
    controller.resolver.pathFolders = {};
    controller.remoteHost = RemoteHost{"box", "/opt/Vivado", "/opt/quartus", "/w"};
    controller.ssh = tools.path() / "ssh";
    controller.rsync = tools.path() / "rsync";
    folder.write("src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    folder.write("constraints/board.xdc", "set_property PACKAGE_PIN W5 [get_ports clk]\n");
    auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "CPG236", "1"}, ConstraintFormat::xdc,
                                       "blinky", std::nullopt);
    auto file = ProjectFile::save(project, folder.path() / "blinky.quarnel");
    ASSERT_TRUE(file.has_value());
    request.project = *file;
  }

  // Writing a name that exists replaces the script, which is how a case swaps ssh after SetUp. The
  // permissions are set on each write, since the script has to be executable.
  void executable(std::string_view name, const std::string& text) {
    fs::permissions(tools.write(name, text), fs::perms::owner_all);
  }

  BuildController::EventHandler handler() {
    return [this](const BuildController::Event& event) {
      // The callback may come from another thread than the test's, so the vector is guarded.
      std::lock_guard guard(mutex);
      events.push_back(event);
    };
  }

  test::TempFolder tools;
  test::TempFolder folder;
  BuildController controller;
  BuildController::Request request;
  std::mutex mutex;
  std::vector<BuildController::Event> events;
};

TEST_F(BuildControllerRemote, AVivadoBuildRunsOnTheHostWithLocalEventsAndIsRecorded) {
  folder.write("build/blinky.bit", "an earlier build's");
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_FALSE(fs::exists(folder.path() / "build/blinky.bit")) << "the host's build wrote none, and the earlier one isn't it";
  ASSERT_EQ(run->reports.size(), 3u);
  EXPECT_EQ(run->project, "Blinky");
  EXPECT_EQ(run->target.family, "xilinx7");
  EXPECT_TRUE(fs::exists(folder.path() / "build/vivado/build.tcl"));

  // One string per event, in order of arrival. The marker lines aren't among the outputs:
  // "QUARNEL-PHASE synthesis 1" turns into a start event and the following marker ends that phase,
  // so three phases with one line each give nine entries.
  std::vector<std::string> shape;
  for (const auto& event : events) {
    if (auto* started = std::get_if<BuildController::PhaseStarted>(&event))
      shape.push_back("start " + std::string(jsonName(started->phase)));
    else if (auto* output = std::get_if<BuildController::Output>(&event))
      shape.push_back(output->line.text);
    else if (auto* finished = std::get_if<BuildController::PhaseFinished>(&event))
      shape.push_back("end " + std::string(jsonName(finished->report.phase)));
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"start synthesis", "in synthesis", "end synthesis", "start placeAndRoute",
                                             "in placeAndRoute", "end placeAndRoute", "start pack", "in pack",
                                             "end pack"}));
  EXPECT_EQ(RunHistory::forProject(folder.path()).loadRuns(), std::vector<BuildRun>{*run});
}

TEST_F(BuildControllerRemote, AStageCutStopsTheVendorScriptThereAndTheHistoryKeepsTwenty) {
  const auto history = RunHistory::forProject(folder.path());
  // Twenty runs, one hour apart, fill the history up. The build below is the 21st, so recording it
  // has to push one out, and loadRuns must give it first.
  for (int i = 0; i < 20; ++i) {
    BuildRun old;
    old.id = Uuid::random();
    old.started = Date{} + std::chrono::hours(i);
    old.project = "Blinky";
    ASSERT_TRUE(history.save(old));
  }
  request.through = BuildReportPhase::synthesis;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->through, BuildReportPhase::synthesis);
  const auto script = folder.read("build/vivado/build.tcl");
  // The cut shows in the script that is sent: with synthesis as the last stage it holds no routing
  // command.
  EXPECT_EQ(script.find("route_design"), std::string::npos) << script;
  const auto runs = history.loadRuns();
  ASSERT_EQ(runs.size(), 20u);
  EXPECT_EQ(runs.front(), *run);
}

TEST_F(BuildControllerRemote, RemoteRefusalsBecomeTheControllersFailures) {
  struct Case {
    std::string name;
    std::function<void(BuildControllerRemote&)> change;
    BuildControllerFailure failure;
  };
  const std::vector<Case> cases{
      {"noHost", [](auto& t) { t.controller.remoteHost.reset(); }, BuildControllerFailure{BuildControllerFailure::NoRemoteHost{}}},
      {"badHost", [](auto& t) { t.controller.remoteHost->host = "build box"; },
       BuildControllerFailure{BuildControllerFailure::RemoteHost{{RemoteHost::Issue::InvalidHost{"build box"}}}}},
      {"notAuthorized",
       [](auto& t) { t.executable("ssh", "#!/bin/sh\necho 'Permission denied (publickey).' >&2\nexit 255\n"); },
       BuildControllerFailure{BuildControllerFailure::Remote{{RemoteHost::Failure::NotAuthorized{}, "box"}}}},
  };
  for (const auto& c : cases) {
    // The cases edit the shared controller, so a copy is put back right after the run, before an
    // assertion can leave the test. The copy doesn't cover the ssh script on disk: the case that
    // overwrites it has to stay last, or the ones after it would be refused too.
    auto original = controller;
    c.change(*this);
    events.clear();
    const auto run = controller.run(request, handler());
    controller = original;
    ASSERT_FALSE(run.has_value()) << c.name;
    EXPECT_EQ(run.error(), c.failure) << c.name;
    EXPECT_EQ(run.error().message(), c.failure.message()) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
    EXPECT_TRUE(RunHistory::forProject(folder.path()).loadRuns().empty()) << c.name;
  }
  // A plan the host can't take is refused as such, not as a missing host.
  const auto local = controller.runRemote(request, BuildPlan{}, Date{}, handler(), {});
  ASSERT_FALSE(local.has_value());
  EXPECT_EQ(local.error(), BuildControllerFailure{BuildControllerFailure::NoVendorPlan{}});
  // The two refusals must differ in their wording as well, since the message is what the user
  // sees.
  EXPECT_NE(local.error().message(), BuildControllerFailure{BuildControllerFailure::NoRemoteHost{}}.message());
  EXPECT_EQ(BuildControllerFailure{BuildControllerFailure::NoRemoteHost{}}.message(),
            "This project builds with Vivado or Quartus on another machine. Set up the remote host in Settings "
            "\u25B8 Toolchains.");
  EXPECT_NE(BuildControllerFailure{BuildControllerFailure::OutsideProject{"/home/me/a.v"}}.message().find("\u201c/home/me/a.v\u201d lies outside the project"),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel
