// Whole remote builds over a real loopback ssh host and the real rsync:
// fake Vivado and Quartus tools on the host print the phase markers and
// write the files the generated scripts promise.

#include "flow/QuartusFakes.hpp"
#include "flow/RemoteVendorBuild.hpp"
#include "flow/RunHistory.hpp"
#include "flow/VivadoStubs.hpp"
#include "support/Files.hpp"
#include "tools/LoopbackSshHost.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using ReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;

// Keeps a loopback ssh host and a local project folder for each test. The host's work folder lies
// inside the ssh host's own temporary folder, so a test can inspect both ends of a build through
// the file system.
class RemoteVendorBuildRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("/usr/bin/rsync");
    if (auto why = sshHost.start()) QUARNEL_MISSING_TOOL(*why);
    // The Vivado folder ends in a slash and the Quartus folder holds an apostrophe and a blank, so
    // path joining and shell quoting are exercised by each build that uses them.
    host = RemoteHost{"127.0.0.1", (sshHost.folder.path() / "host/Vivado/").string(),
                      (sshHost.folder.path() / "host/it's quartus").string(),
                      (sshHost.folder.path() / "work").string()};
  }

  // Fills the inputs from handOver for the given plan. The result is used without a check, so the
  // plan must carry Vivado or Quartus inputs; handOver returns nothing for a plan with neither.
  RemoteVendorBuild::Inputs inputs(const BuildPlan& plan, BuildPlan::Phase through = BuildPlan::Phase::pack) {
    auto handOver = RemoteVendorBuild::handOver(plan, through, project.path());
    RemoteVendorBuild::Inputs in;
    in.host = host;
    in.ssh = sshHost.sshWrapper("ssh");
    in.projectName = "my 'odd' [project]";
    in.projectFolder = project.path();
    in.plan = plan;
    in.flow = handOver->flow;
    in.generatedFiles = handOver->generatedFiles;
    in.extraStaleOutputs = handOver->extraStaleOutputs;
    // Cut to whole seconds because the history stores dates without fractions. With a fraction
    // left in, the run read back would not equal the one returned.
    in.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Keeps just the order in which phases start; the tests read it once run has returned.
    in.events = [this](const RemoteRun::Event& event) {
      std::lock_guard lock(mutex);
      if (auto* started = std::get_if<RemoteRun::PhaseStarted>(&event)) phases.push_back(started->phase);
    };
    return in;
  }

  // Asks the host settings for the folder, so it follows the same naming as the build instead of
  // repeating it here.
  fs::path hostFolder(const RemoteVendorBuild::Inputs& in) const {
    return in.host->remoteFolder(in.projectName, in.projectFolder);
  }

  void writeExecutable(const std::string& relative, const std::string& text) {
    auto path = sshHost.folder.write(relative, text);
    fs::permissions(path, fs::perms::owner_all);
  }

  test::LoopbackSshHost sshHost;
  RemoteHost host;
  test::TempFolder project;
  std::mutex mutex;
  std::vector<ReportPhase> phases;
};

// The plan has a single step although the tests expect up to three phases: the later ones come
// from the markers in the tool's output. The include folder's name holds a blank and braces, which
// Tcl would treat as syntax if it were not quoted.
BuildPlan vivadoPlan(const std::string& top, std::vector<std::string> sources) {
  BuildPlan plan;
  plan.steps = {{BuildPlan::Phase::synthesis, "vivado", {}}};
  plan.artifacts = {"build", "build/vivado/synth.dcp", "build/vivado/routed.dcp", "build/" + top + ".bit",
                    "build/report.json"};
  plan.vivado = VivadoInputs{"xc7a35t", top, std::move(sources), {"inc {x}"}, {"pins.xdc"}, {}, true};
  return plan;
}

TEST_F(RemoteVendorBuildRealTools, VivadoBuildCompletesAndNamesRunNothing) {
  QUARNEL_NEEDS_PROGRAMS("tclsh");
  auto stubs = sshHost.folder.write("host/stubs.tcl", test::vivadoStubs);
  // The wrapper takes no notice of the arguments it gets; the stubs script decides what runs.
  writeExecutable("host/Vivado/bin/vivado", "#!/bin/sh\nexec tclsh " + stubs.string() + "\n");
  // Quotes and brackets are syntax in Tcl, and $( ) in the source name below runs a command in a
  // shell. Each name has to come through the scripts and command lines as plain text.
  const std::string top = "top\"[pwned]";
  const std::string source = "src/odd {b} [pwned] 'q\" $(touch PWNED).v";
  project.write(source, "module m; endmodule\n");
  project.write("pins.xdc", "");
  // The stale report has to be replaced by the build, while the file in build/.reports has to
  // survive the copy back.
  project.write("build/report.json", "stale");
  project.write("build/.reports/keep.txt", "mine");

  auto in = inputs(vivadoPlan(top, {source}));
  auto run = RemoteVendorBuild::run(in);
  ASSERT_TRUE(run) << run.error().message();

  EXPECT_EQ(phases, (std::vector<ReportPhase>{ReportPhase::synthesis, ReportPhase::placeAndRoute, ReportPhase::pack}));
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded);
  ASSERT_TRUE(run->reports[1].timing);
  // The clock name mixes a quote, a backslash, brackets, a brace, a dollar sign and a line break.
  // It must reach the timing report unchanged.
  EXPECT_EQ(run->reports[1].timing->clocks.at(0).name, "c\"l\\k[pwned]{ $x\nnext");
  const auto& found = run->reports[1].diagnostics;
  // The clock's name holds a line break, so the timing line reaches the
  // reader cut in two: a warning, but not a coded timing failure.
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const BuildDiagnostic& d) {
    return d.tool == "vivado" && d.severity == BuildDiagnostic::Severity::warning &&
           d.message.starts_with("[Quarnel 1-1] Max frequency for clock 'c\"l");
  })) << found.size();
  ASSERT_TRUE(run->reports[0].instances);
  EXPECT_EQ(run->reports[0].instances->totals.lut, 2);
  EXPECT_EQ(run->project, in.projectName);
  EXPECT_FALSE(run->toolchain);

  const auto remote = hostFolder(in);
  EXPECT_EQ(remote.parent_path(), sshHost.folder.path() / "work");
  // Characters such as blanks, quotes and brackets become one dash each: "my 'odd' [project]"
  // turns into "my--odd---project-", and one more dash joins the suffix.
  EXPECT_TRUE(remote.filename().string().starts_with("my--odd---project--"));
  auto calls = readFile(remote / "calls.txt").value_or("");
  // The stub logs arguments one by one, so this shows that the whole path arrived as a single
  // argument.
  EXPECT_NE(calls.find("CALL read_verilog\nARG " + source + "\n"), std::string::npos) << calls;
  // If any layer had run the text inside $( ), a file called PWNED would lie in one of these
  // folders.
  for (const auto& folder : {project.path(), remote, remote / "src"}) EXPECT_FALSE(fs::exists(folder / "PWNED"));
  EXPECT_NE(project.read("build/report.json"), "stale");
  EXPECT_TRUE(fs::exists(project.path() / "build/instances.json"));
  EXPECT_EQ(project.read("build/.reports/keep.txt"), "mine");

  auto stored = RunHistory::forProject(project.path()).loadRuns();
  ASSERT_EQ(stored.size(), 1u);
  // The stored record must give back the whole run, its diagnostics, timing and odd names
  // included.
  EXPECT_EQ(stored[0], *run);
  for (auto phase : {ReportPhase::synthesis, ReportPhase::placeAndRoute, ReportPhase::pack})
    EXPECT_TRUE(fs::exists(project.path() / BuildRun::logPath(run->id, phase)));
  // Results are first copied into a folder with this prefix; none may be left once the build is
  // over.
  for (const auto& entry : fs::directory_iterator(project.path() / "build"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".remote-results")) << entry.path();
}

TEST_F(RemoteVendorBuildRealTools, QuartusBuildCompletesWithItsFlashImage) {
  test::writeFakeQuartusTools(sshHost.folder.path() / "host/it's quartus/bin");
  // The name goes into file names, shell commands and generated scripts, so it holds syntax for
  // each of them.
  const std::string top = "bl'ink [x] {y} $(touch PWNED)";
  project.write("src/a.v", "module m; endmodule\n");
  // The comment with 50 MHz is the only clock rate in these inputs; the check for create_clock
  // further down looks at the constraints file made for the build.
  project.write("pins.qsf", "set_location_assignment PIN_1 -to clk\n# clk: 50 MHz\n");
  // The assembler's image, which the fake quartus_asm does not write; a
  // stale one at the destination must be gone before the build.
  project.write("build/quartus/output/" + top + ".pof", "pof");
  project.write("build/" + top + ".pof", "stale");

  BuildPlan plan;
  plan.steps = {{BuildPlan::Phase::synthesis, "quartus", {}}};
  plan.artifacts = {"build", "build/quartus/output/x.map.rpt", "build/quartus/output/x.sof", "build/" + top + ".svf",
                    "build/report.json"};
  plan.quartus = QuartusInputs{"MAX 10", "10M08", top, {"src/a.v"}, {}, {"pins.qsf"}, false};
  auto in = inputs(plan);
  // The flash image is not among the plan's artifacts, so handOver has to name it separately for
  // it to be removed beforehand.
  ASSERT_EQ(in.extraStaleOutputs, std::vector<std::string>{"build/" + top + ".pof"});
  auto run = RemoteVendorBuild::run(in);
  ASSERT_TRUE(run) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded);
  EXPECT_EQ(phases, (std::vector<ReportPhase>{ReportPhase::synthesis, ReportPhase::placeAndRoute, ReportPhase::pack}));
  // Neither "stale" nor a missing file would do: the content proves that the image came from the
  // output folder during this build.
  EXPECT_EQ(project.read("build/" + top + ".pof"), "pof");
  EXPECT_TRUE(fs::exists(project.path() / ("build/" + top + ".svf")));
  EXPECT_NE(project.read("build/quartus/" + top + ".sdc").find("create_clock"), std::string::npos);
  EXPECT_EQ(RunHistory::forProject(project.path()).loadRuns().size(), 1u);
  const auto remote = hostFolder(in);
  for (const auto& folder : {project.path(), remote, remote / "build", remote / "build/quartus"})
    EXPECT_FALSE(fs::exists(folder / "PWNED")) << folder;
}

TEST_F(RemoteVendorBuildRealTools, PlantedLinksCannotWriteOutsideTheBuildFolder) {
  // Stands for files elsewhere on this machine. The script below gets its path so that links made
  // on the host point at something that really exists here.
  test::TempFolder outside;
  outside.write("secret.txt", "untouched");
  fs::create_directories(outside.path() / "dir");
  const auto o = outside.path().string();
  // A hostile host: links into this machine's files, a link where a local
  // link already points outside, and a failing exit status.
  writeExecutable("host/Vivado/bin/vivado",
                  "#!/bin/sh\necho 'QUARNEL-PHASE synthesis 1'\nmkdir -p build/linked build/vivado\n"
                  "ln -sfn " + o + "/secret.txt build/report.json\nln -sfn " + o + " build/escape\n"
                  "ln -sfn " + o + "/secret.txt build/vivado/utilization.rpt\n"
                  "echo overwritten > build/linked/secret.txt\necho overwritten > build/escaped.txt\n"
                  "mkdir -p build/.reports\necho forged > build/.reports/forged.json\n"
                  "echo 'ERROR: [Synth 8-1] broken'\nexit 1\n");
  project.write("src/top.v", "module top; endmodule\n");
  project.write("pins.xdc", "");
  fs::create_directories(project.path() / "build");
  // Two local links that lead out of the project. The host sends a regular file below the first
  // and a regular file with the name of the second, so one tests a linked parent folder and the
  // other a linked target.
  fs::create_directory_symlink(outside.path(), project.path() / "build/linked");
  fs::create_symlink(outside.path() / "secret.txt", project.path() / "build/escaped.txt");

  auto run = RemoteVendorBuild::run(inputs(vivadoPlan("top", {"src/top.v"})));
  ASSERT_TRUE(run) << run.error().message();
  // The script prints one marker and exits with 1, so there is a single failed report. Results are
  // copied back all the same, which is what puts the checks below to work.
  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->reports[0].status, Status::failed);

  EXPECT_EQ(outside.read("secret.txt"), "untouched");
  EXPECT_FALSE(fs::exists(outside.path() / "escaped.txt"));
  // Links from the host are not recreated in the project, whether they point to a file or to a
  // folder.
  for (auto link : {"build/report.json", "build/escape", "build/vivado/utilization.rpt"})
    EXPECT_FALSE(fs::is_symlink(project.path() / link)) << link;
  // The regular file replaced the local link itself, not what it pointed to.
  EXPECT_FALSE(fs::is_symlink(project.path() / "build/escaped.txt"));
  EXPECT_EQ(project.read("build/escaped.txt"), "overwritten\n");
  auto log = project.read(BuildRun::logPath(run->id, ReportPhase::synthesis));
  // A file that would have landed behind a local folder link is refused, and the phase log names
  // it for the user.
  EXPECT_NE(log.find("\u201cbuild/linked/secret.txt\u201d wasn't copied back"), std::string::npos) << log;
  // The run records are kept locally, so nothing the host puts in build/.reports may arrive here.
  EXPECT_FALSE(fs::exists(project.path() / "build/.reports/forged.json"));
  EXPECT_EQ(RunHistory::forProject(project.path()).loadRuns().size(), 1u);
}

TEST_F(RemoteVendorBuildRealTools, PreparationFailuresAreClassified) {
  auto in = inputs(vivadoPlan("top", {"src/top.v"}));
  // Only the ssh wrapper changes between the two attempts: first a key the host does not accept,
  // then an empty list of known hosts. Each must give its own failure and not a general one.
  in.ssh = sshHost.sshWrapper("ssh-other-key", "otherkey");
  auto run = RemoteVendorBuild::run(in);
  ASSERT_FALSE(run);
  using F = RemoteVendorBuild::Failure;
  EXPECT_EQ(run.error(), (F{F::Remote{{RemoteHost::Failure::NotAuthorized{}, "127.0.0.1"}}}));

  in.ssh = sshHost.sshWrapper("ssh-no-known-host", "userkey", "empty_known_hosts");
  run = RemoteVendorBuild::run(in);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), (F{F::Remote{{RemoteHost::Failure::UnknownHostKey{}, "127.0.0.1"}}}));
  // Both attempts end before the build command, so no phase was ever started.
  EXPECT_TRUE(phases.empty());
}

}  // namespace
}  // namespace quarnel
