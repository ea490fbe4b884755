/*
 * Runs RemoteVendorBuild against small shell scripts in place of ssh and rsync, then reads the
 * argument files they leave to see which commands a build sends and in what order. A build checks
 * its inputs, prepares the remote folder, uploads, runs the tool and copies results back, and the
 * tests stop it at different points. What the local project and the run history hold afterwards is
 * checked as well. The later tests call the building blocks directly: runStep, handOver, the host
 * commands and takeResults.
 */
#include "flow/RemoteVendorBuild.hpp"

#include "flow/RunHistory.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using RemoteVendorBuildFailure = RemoteVendorBuild::Failure;
using HostFailure = RemoteHost::Failure;

// Returns only lines that end in a line break; text after the last one is dropped. That suits the
// scripts, which print each argument with a break after it.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
    out.push_back(text.substr(start, end - start));
  return out;
}

class RemoteVendorBuildTest : public ::testing::Test {
 protected:
  /// ssh and rsync stand-ins that log their arguments; the build command
  /// fails after one phase, the copy back fails silently.
  void SetUp() override {
    auto log = tools.path().string();
    // The file name carries the number of arguments, which keeps the two ssh calls apart.
    // Preparation has 8 option words, "--", the host and a command, so it writes ssh-11.txt; the
    // build adds -q and -tt and writes ssh-13.txt. Only a call with -tt prints a marker and fails.
    executable("ssh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + log + "/ssh-$#.txt\n"
                      "for a; do [ \"$a\" = -tt ] && { echo 'QUARNEL-PHASE synthesis 1'; echo 'ERROR: broken'; "
                      "exit 1; }; done\nexit 0\n");
    // The two rsync calls are told apart by --no-links, which only the copy back passes. That call
    // exits with 23 and prints nothing, so the build has no error text of its own to show.
    executable("rsync", "#!/bin/sh\nfor a; do [ \"$a\" = --no-links ] && { printf '%s\\n' \"$@\" > " + log +
                            "/copy.txt; exit 23; }; done\nprintf '%s\\n' \"$@\" > " + log + "/upload.txt\n");
    project.write("src/top.v", "module top; endmodule\n");
    // An earlier bitstream: its content tells whether a build touched it.
    project.write("build/top.bit", "old");
    // The two empty entries must be skipped when stale outputs are removed, and so must the build
    // folder itself; the expected rm command in a later test shows this.
    plan.artifacts = {"build", "", "", "build/top.bit", "build/report.json"};
    plan.vivado = VivadoInputs{"xc7a35t", "top", {"src/top.v"}, {"inc"}, {"pins.xdc"}, {}, false};
    // The work root holds an apostrophe to exercise shell quoting, and the Vivado folder ends in a
    // slash that must not be doubled in the command.
    in.host = RemoteHost{"box", "/opt/Vivado/", "/opt/quartus", "/w/it's"};
    in.ssh = tools.path() / "ssh";
    in.rsync = tools.path() / "rsync";
    in.projectName = "blink";
    in.projectFolder = project.path();
    in.plan = plan;
    // The result is used unchecked, which works because the plan already has its Vivado inputs.
    // They must be set before this line.
    in.generatedFiles = RemoteVendorBuild::handOver(plan, BuildPlan::Phase::pack, project.path())->generatedFiles;
  }

  // Overwrites a script of the same name, so a test can replace the ssh set up by the fixture.
  void executable(std::string_view name, const std::string& text) {
    fs::permissions(tools.write(name, text), fs::perms::owner_all);
  }

  test::TempFolder tools;
  test::TempFolder project;
  BuildPlan plan;
  RemoteVendorBuild::Inputs in;
};

TEST_F(RemoteVendorBuildTest, RefusalsComeBeforeAnythingIsTouched) {
  // One way to make valid inputs invalid, with the exact failure it must lead to.
  struct Case {
    std::string name;
    std::function<void(RemoteVendorBuild::Inputs&)> change;
    RemoteVendorBuildFailure failure;
  };
  // Covers a missing host, a blank in the host name, a work root that starts like a command
  // option, an absolute source path and an include folder above the project.
  const std::vector<Case> cases{
      {"noHost", [](auto& i) { i.host.reset(); }, RemoteVendorBuildFailure{RemoteVendorBuildFailure::NoRemoteHost{}}},
      {"blankInHost", [](auto& i) { i.host->host = "build box"; },
       RemoteVendorBuildFailure{RemoteVendorBuildFailure::HostSettings{{RemoteHost::Issue::InvalidHost{"build box"}}}}},
      {"workRootAsOption", [](auto& i) { i.host->workRoot = "-oProxyCommand=x"; },
       RemoteVendorBuildFailure{RemoteVendorBuildFailure::HostSettings{{RemoteHost::Issue::InvalidWorkRoot{"-oProxyCommand=x"}}}}},
      {"absoluteSource", [](auto& i) { i.plan.vivado->sources.push_back("/home/me/shared.v"); },
       RemoteVendorBuildFailure{RemoteVendorBuildFailure::OutsideProject{"/home/me/shared.v"}}},
      {"includeAbove", [](auto& i) { i.plan.vivado->includeDirectories = {"../common"}; },
       RemoteVendorBuildFailure{RemoteVendorBuildFailure::OutsideProject{"../common"}}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so a change made by one cannot cause the failure of the
    // next.
    auto changed = in;
    c.change(changed);
    auto run = RemoteVendorBuild::run(changed);
    ASSERT_FALSE(run) << c.name;
    EXPECT_EQ(run.error(), c.failure) << c.name;
    EXPECT_FALSE(run.error().message().empty());
    // A refusal leaves no trace: the old bitstream is kept, no script is generated, nothing is
    // uploaded and the host is not contacted.
    EXPECT_EQ(project.read("build/top.bit"), "old") << c.name;
    EXPECT_FALSE(fs::exists(project.path() / "build/vivado/build.tcl")) << c.name;
    EXPECT_FALSE(fs::exists(tools.path() / "upload.txt")) << c.name;
    EXPECT_FALSE(fs::exists(tools.path() / "ssh-11.txt")) << c.name;
  }
  EXPECT_NE(RemoteVendorBuildFailure{RemoteVendorBuildFailure::OutsideProject{"/home/me/shared.v"}}.message().find("outside the project folder"), std::string::npos);
}

TEST_F(RemoteVendorBuildTest, FailedBuildAndCopyBackAreRecordedNotThrown) {
  auto run = RemoteVendorBuild::run(in);
  // A failing tool is a result and not an error: run returns a value whose reports carry the
  // failure.
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(project.read("build/top.bit"), "old") << "a failed build leaves the last bitstream";
  // No backup folder may remain in the project after the build has ended.
  EXPECT_FALSE(fs::exists(project.path() / "build/.previous"));
  EXPECT_TRUE(fs::exists(project.path() / "build/vivado/build.tcl"));

  const std::string folder = in.host->remoteFolder("blink", project.path());
  // "/w/it's/" is 8 characters long, so substr(8) below gives the folder name without the work
  // root.
  EXPECT_TRUE(folder.starts_with("/w/it's/blink-"));
  const std::vector<std::string> options{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o",
                                         "ServerAliveInterval=15", "-o", "ServerAliveCountMax=4"};
  auto preparation = options;
  // Inside single quotes an apostrophe is written as '\'', so it's becomes 'it'\''s'. The rm list
  // holds the bitstream, the report and also build/instances.json, which the plan does not name as
  // an artifact.
  preparation.insert(preparation.end(), {"--", "box", "mkdir -p '/w/it'\\''s/" + folder.substr(8) + "' && cd '/w/it'\\''s/" +
                                                          folder.substr(8) +
                                                          "' && rm -f 'build/top.bit' 'build/report.json' "
                                                          "'build/instances.json'"});
  EXPECT_EQ(lines(tools.read("ssh-11.txt")), preparation);
  auto build = lines(tools.read("ssh-13.txt"));
  ASSERT_EQ(build.size(), 13u);
  EXPECT_EQ(build[0], "-q");
  EXPECT_EQ(build[1], "-tt");
  // The tool's paths are relative, so the cd has to come first; && keeps the tool from starting if
  // it fails. The folder "/opt/Vivado/" loses its slash before /bin/vivado is added.
  EXPECT_EQ(build[12], "cd '/w/it'\\''s/" + folder.substr(8) +
                           "' && exec '/opt/Vivado/bin/vivado' -mode batch -notrace -nojournal -log "
                           "build/vivado/vivado.log -source build/vivado/build.tcl");

  // rsync takes its remote shell as one string, so the ssh path and its options are joined by
  // blanks here, unlike in the direct ssh calls.
  auto shell = (tools.path() / "ssh").string() + " -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=15 -o "
                                                  "ServerAliveCountMax=4";
  EXPECT_EQ(lines(tools.read("upload.txt")),
            (std::vector<std::string>{"-a", "--delete", "--include", "/build/vivado/", "--include", "/build/vivado/**",
                                      "--include", "/build/quartus/", "--include", "/build/quartus/**", "--include",
                                      "/build/memories/", "--include", "/build/memories/**", "--exclude", "/build/*",
                                      "--exclude", ".git/", "--exclude", ".vintrop/", "--exclude", ".quarnel/", "-e",
                                      shell, "./", "box:" + folder + "/"}));
  auto copy = lines(tools.read("copy.txt"));
  ASSERT_GE(copy.size(), 2u);
  // The last two arguments are source and destination. Results go to a separate folder inside
  // build and not straight over the local files.
  EXPECT_EQ(copy[copy.size() - 2], "box:" + folder + "/build/");
  EXPECT_TRUE(copy.back().starts_with("build/.remote-results-"));

  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->reports[0].status, BuildReport::Status::failed);
  EXPECT_FALSE(run->reports[0].instances);
  auto log = project.read(BuildRun::logPath(run->id, BuildReport::Phase::synthesis));
  // The failed copy back is noted at the end of the phase log. As the script printed no error, the
  // text falls back to "rsync failed".
  EXPECT_TRUE(log.ends_with("The results couldn't be copied back: rsync failed\n")) << log;
  // The failed build is stored once and reads back equal to the returned run.
  EXPECT_EQ(RunHistory::forProject(project.path()).loadRuns(), std::vector<BuildRun>{*run});
}

TEST_F(RemoteVendorBuildTest, CancelledBuildIsRecordedWithoutCopyBack) {
  // exec replaces the shell with sleep, so ending that one process ends the whole step and nothing
  // waits out the 20 seconds.
  executable("ssh", "#!/bin/sh\nfor a; do [ \"$a\" = -tt ] && { echo 'QUARNEL-PHASE synthesis 1'; echo started; "
                    "exec sleep 20; }; done\nexit 0\n");
  std::stop_source stop;
  // Waits for the upload, for at most 500 times 10 ms or 5 seconds, then another 300 ms so that
  // the build command can start and print its first lines. A stop sent before that would not
  // exercise a running phase. The stop source is declared first because the thread refers to it
  // until it is joined.
  std::jthread canceller([&] {
    for (int i = 0; i < 500 && !fs::exists(tools.path() / "upload.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  auto run = RemoteVendorBuild::run(in, stop.get_token());
  ASSERT_TRUE(run) << run.error().message();
  // After a cancel no copy back is attempted, yet the run is recorded along with the output
  // received so far.
  EXPECT_FALSE(fs::exists(tools.path() / "copy.txt"));
  EXPECT_EQ(project.read("build/top.bit"), "old");
  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->reports[0].status, BuildReport::Status::cancelled);
  EXPECT_NE(project.read(BuildRun::logPath(run->id, BuildReport::Phase::synthesis)).find("started"), std::string::npos);
  EXPECT_EQ(RunHistory::forProject(project.path()).loadRuns().size(), 1u);
}

TEST_F(RemoteVendorBuildTest, StepOutcomesBecomeRemoteFailures) {
  using V = decltype(HostFailure::value);
  // The variant of all host failure kinds, so the table can hold any one of them.
  struct Case {
    std::string name;
    std::string script;
    std::chrono::milliseconds timeout;
    V expected;
  };
  // Three cases exit with 255 and still give different failures, so the text decides the kind and
  // not the status. The first case's expected value is never compared. In the rsync case the
  // reason is taken from standard error although standard output has text too.
  const std::vector<Case> cases{
      {"succeeds", "exit 0", std::chrono::seconds(10), HostFailure::Failed{"none"}},
      {"refused", "echo 'ssh: connect to host box port 22: Connection refused' >&2; exit 255", std::chrono::seconds(10),
       HostFailure::Unreachable{"ssh: connect to host box port 22: Connection refused"}},
      {"unknownHost", "echo 'ssh: Could not resolve hostname box: Name or service not known' >&2; exit 255",
       std::chrono::seconds(10), HostFailure::UnknownHost{"ssh: Could not resolve hostname box: Name or service not known"}},
      {"notAuthorized", "echo 'me@box: Permission denied (publickey).' >&2; exit 255", std::chrono::seconds(10),
       HostFailure::NotAuthorized{}},
      {"rsyncOnStandardOutput", "echo 'rsync: connection unexpectedly closed'; echo 'No route to host' >&2; exit 12",
       std::chrono::seconds(10), HostFailure::Unreachable{"No route to host"}},
      {"slow", "sleep 5", std::chrono::milliseconds(200), HostFailure::Unreachable{"no answer in time"}},
  };
  for (const auto& c : cases) {
    executable("step", "#!/bin/sh\n" + c.script + "\n");
    Runner::Request request{.executable = tools.path() / "step"};
    // The slow case allows 200 ms for a 5 second sleep and must come back as unreachable, with a
    // fixed text in place of tool output.
    request.timeout = c.timeout;
    auto outcome = RemoteVendorBuild::runStep(request, "box");
    if (c.name == "succeeds") {
      EXPECT_TRUE(outcome) << outcome.error().message();
      continue;
    }
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error(), (RemoteVendorBuildFailure{RemoteVendorBuildFailure::Remote{{c.expected, "box"}}})) << c.name << ": " << outcome.error().message();
  }
  // A program that can't be started gives a failure like any other step; only its kind is checked,
  // not its wording.
  auto missing = RemoteVendorBuild::runStep({.executable = tools.path() / "absent"}, "box");
  ASSERT_FALSE(missing);
  auto* remote = std::get_if<RemoteVendorBuildFailure::Remote>(&missing.error().value);
  ASSERT_TRUE(remote);
  EXPECT_TRUE(std::holds_alternative<HostFailure::Failed>(remote->failure.value));

  std::stop_source stop;
  // The stop is requested before the step begins, which must still be reported as cancelled
  // instead of as a timeout.
  stop.request_stop();
  executable("step", "#!/bin/sh\nsleep 5\n");
  auto cancelled = RemoteVendorBuild::runStep({.executable = tools.path() / "step"}, "box", stop.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), (RemoteVendorBuildFailure{RemoteVendorBuildFailure::Remote{{HostFailure::Failed{"cancelled"}, "box"}}}));
}

TEST(RemoteVendorBuild, HostCommandsAndHandOver) {
  RemoteHost host{"box", "/opt/Vivado/", "/opt/q//"};
  RemoteHost plain{"box", "/opt/Vivado", "/opt/q"};
  // Exactly one trailing slash is removed: "/opt/Vivado/" gives the same command as "/opt/Vivado",
  // while "/opt/Vivado//" keeps one slash and yields "//bin". The Quartus folder "/opt/q//"
  // follows the same rule.
  EXPECT_EQ(RemoteVendorBuild::vivadoCommand(host, "w"), RemoteVendorBuild::vivadoCommand(plain, "w"));
  host.vivadoFolder = "/opt/Vivado//";
  EXPECT_NE(RemoteVendorBuild::vivadoCommand(host, "w").find("'/opt/Vivado//bin/vivado'"), std::string::npos);
  EXPECT_EQ(RemoteVendorBuild::quartusCommand(host, "w"), "cd 'w' && exec /bin/sh build/quartus/build.sh '/opt/q//bin'");

  BuildPlan plan;
  // A plan without vendor inputs has nothing to hand over. The folder in these calls does not need
  // to exist.
  EXPECT_FALSE(RemoteVendorBuild::handOver(plan, BuildPlan::Phase::pack, "/nowhere"));
  plan.quartus = QuartusInputs{"Cyclone IV E", "EP4CE6", "blink"};
  auto quartus = RemoteVendorBuild::handOver(plan, BuildPlan::Phase::pack, "/nowhere");
  ASSERT_TRUE(quartus);
  EXPECT_EQ(quartus->flow, RemoteVendorBuild::Flow::quartus);
  EXPECT_EQ(quartus->generatedFiles.size(), 5u);
  // The extra output depends on the device family: .rpd for this one, while the MAX 10 build
  // elsewhere in these tests gets .pof.
  EXPECT_EQ(quartus->extraStaleOutputs, std::vector<std::string>{"build/blink.rpd"});
  // The Quartus inputs are still set, so this also shows that Vivado takes precedence when a plan
  // has both.
  plan.vivado = VivadoInputs{"xc7a35t", "top"};
  auto vivado = RemoteVendorBuild::handOver(plan, BuildPlan::Phase::synthesis, "/nowhere");
  ASSERT_TRUE(vivado);
  EXPECT_EQ(vivado->flow, RemoteVendorBuild::Flow::vivado);
  ASSERT_EQ(vivado->generatedFiles.size(), 1u);
  EXPECT_EQ(vivado->generatedFiles[0].first, "build/vivado/build.tcl");
  EXPECT_TRUE(vivado->extraStaleOutputs.empty());
}

TEST(RemoteVendorBuild, ResultsMoveOnlyAsRegularFilesIntoRealFolders) {
  test::TempFolder project;
  test::TempFolder outside;
  // The incoming folder lies inside the destination, so takeResults has to remove it as well as
  // empty it.
  const auto incoming = project.path() / "build/.incoming";
  const auto build = project.path() / "build";
  project.write("build/.incoming/report.json", "new");
  project.write("build/.incoming/deep/er/file.txt", "deep");
  project.write("build/.incoming/linked/file.txt", "evil");
  // A file whose name is already taken by a local folder; it must be refused, not replace the
  // folder.
  project.write("build/.incoming/folder", "not a folder");
  fs::create_symlink(outside.path(), incoming / "link");
  fs::create_directory_symlink(outside.path(), build / "linked");
  fs::create_directories(build / "folder");
  outside.write("target.txt", "mine");
  fs::create_symlink(outside.path() / "target.txt", build / "report.json");

  auto refused = RemoteVendorBuild::takeResults(FolderBoundary(project.path()), incoming, build);
  // Sorted because the order of refusals is not part of the check. Paths are relative to the
  // incoming folder.
  std::sort(refused.begin(), refused.end());
  // The incoming link is missing from this list: it is left out without being reported, while
  // regular files that cannot be placed are named.
  EXPECT_EQ(refused, (std::vector<std::string>{"folder", "linked/file.txt"}));
  EXPECT_FALSE(fs::is_symlink(build / "report.json"));
  // The local link itself is replaced by the new file, so the text it pointed to stays as it was.
  EXPECT_EQ(project.read("build/report.json"), "new");
  EXPECT_EQ(outside.read("target.txt"), "mine");
  // Folders missing at the destination are created on the way.
  EXPECT_EQ(project.read("build/deep/er/file.txt"), "deep");
  EXPECT_FALSE(fs::exists(outside.path() / "file.txt"));
  EXPECT_FALSE(fs::exists(build / "link"));
  EXPECT_FALSE(fs::exists(incoming));
}

TEST(RemoteVendorBuild, ResultsNeverMoveIntoABuildFolderThatLinksOut) {
  test::TempFolder project;
  test::TempFolder outside;
  project.write(".incoming/report.json", "new");
  project.write(".incoming/deep/file.txt", "deep");
  // Here the destination itself is a link out of the project, so even a file directly below it has
  // to be refused.
  fs::create_directory_symlink(outside.path(), project.path() / "build");
  auto refused = RemoteVendorBuild::takeResults(FolderBoundary(project.path()), project.path() / ".incoming",
                                                project.path() / "build");
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{"deep/file.txt", "report.json"}));
  EXPECT_TRUE(test::folderContents(outside.path()).empty());
  // The incoming folder is cleaned up even when nothing could be moved.
  EXPECT_FALSE(fs::exists(project.path() / ".incoming"));
}

}  // namespace
}  // namespace quarnel
