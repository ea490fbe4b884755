// Vivado- and Quartus-style builds over a real loopback ssh host: the
// generated scripts run behind fake vendor tools (the Vivado script under
// tclsh with stub commands), and the remote run follows their phase markers
// through ssh.

#include "flow/QuartusFakes.hpp"
#include "flow/QuartusScript.hpp"
#include "flow/RemoteRun.hpp"
#include "flow/VivadoScript.hpp"
#include "flow/VivadoStubs.hpp"
#include "support/Files.hpp"
#include "tools/LoopbackSshHost.hpp"
#include "tools/RemoteHost.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using ReportPhase = BuildReport::Phase;

// What one remote build left behind. result stays empty when the runner itself returned no result,
// and reports is then empty as well.
struct RemoteOutcome {
  std::optional<Runner::Result> result;
  std::vector<ReportPhase> started;
  std::vector<BuildReport> reports;
};

/// Runs the build command the way the remote build does: a remote run that
/// begins with synthesis and reads every output line.
RemoteOutcome runRemotely(const BuildPlan& plan, const Runner::Request& request, const fs::path& root,
                          std::optional<std::string> reportFile) {
  RemoteOutcome outcome;
  std::mutex mutex;
  // Declared after outcome and mutex because its callback holds both by reference; it is destroyed
  // before them.
  RemoteRun run({plan, request, root, Uuid::random(), root.string(),
                 [&](const RemoteRun::Event& event) {
                   // Appending under the lock keeps the vector whole if events arrive on different
                   // threads.
                   std::lock_guard lock(mutex);
                   if (auto* s = std::get_if<RemoteRun::PhaseStarted>(&event)) outcome.started.push_back(s->phase);
                 },
                 {}});
  // Synthesis is started by hand, before any output is read; the phases after it have to come from
  // the lines passed to handleLine.
  run.beginPhase(BuildPlan::Phase::synthesis);
  auto result = Runner::run(request, [&](const Runner::Line& line) { run.handleLine(line.stream, line.text); });
  if (!result) return outcome;
  outcome.result = *result;
  std::optional<std::string> reportData;
  // A report that can't be read leaves reportData empty, and the final reports are then made from
  // the result and the lines alone.
  if (reportFile)
    if (auto bytes = readFile(root / *reportFile)) reportData = *bytes;
  outcome.reports = run.finalReports(*result, reportData);
  return outcome;
}

TEST(RemoteVivadoRealTools, PhasesFollowTheMarkersThroughSsh) {
  QUARNEL_NEEDS_PROGRAMS("tclsh");
  test::LoopbackSshHost sshHost;
  if (auto why = sshHost.start()) QUARNEL_MISSING_TOOL(*why);
  auto stubs = sshHost.folder.write("host/stubs.tcl", test::vivadoStubs);
  // The fake vivado hands tclsh only the stub file, not its own arguments, so options on the
  // remote command line do not reach the stubs.
  auto vivado = sshHost.folder.write("host/Vivado/bin/vivado", "#!/bin/sh\nexec tclsh " + stubs.string() + "\n");
  fs::permissions(vivado, fs::perms::owner_all);
  RemoteHost host{"127.0.0.1", (sshHost.folder.path() / "host/Vivado").string()};

  test::TempFolder project;
  // In Tcl an unescaped quote ends a string and [pwned] runs a command, so this name shows whether
  // the script quotes the top.
  const std::string top = "top\"[pwned]";
  fs::create_directories(project.path() / "build/vivado");
  project.write("build/vivado/build.tcl",
                VivadoScript::buildTcl({"xc7a35t", top, {"src/a b.v"}, {}, {}, {}, true}, BuildPlan::Phase::pack));
  auto request = host.sshRequest(sshHost.sshWrapper("ssh"),
                                 VivadoScript::remoteCommand(host.vivadoExecutable(), project.path().string()),
                                 std::chrono::minutes(1));

  BuildPlan plan;
  // The plan has a single step although three phases are expected: one vivado call covers them
  // all, and the markers split it.
  plan.steps = {{BuildPlan::Phase::synthesis, "vivado", {}}};
  plan.vivado = VivadoInputs{"xc7a35t", top};
  auto remote = runRemotely(plan, request, project.path(), "build/report.json");
  ASSERT_TRUE(remote.result);
  auto& [result, started, reports] = remote;
  EXPECT_TRUE(result->succeeded()) << result->commandLine;
  EXPECT_FALSE(fs::exists(project.path() / "PWNED"));
  EXPECT_EQ(started, (std::vector<ReportPhase>{ReportPhase::synthesis, ReportPhase::placeAndRoute, ReportPhase::pack}));
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& report : reports) EXPECT_EQ(report.status, BuildReport::Status::succeeded);
  ASSERT_TRUE(reports[1].timing);
  ASSERT_EQ(reports[1].timing->clocks.size(), 1u);
  // Quote, backslash, brackets, brace, dollar sign and newline all have to come back unchanged in
  // the clock's name.
  EXPECT_EQ(reports[1].timing->clocks[0].name, "c\"l\\k[pwned]{ $x\nnext");
  // The log puts each argument on a line of its own, so a match proves that the file name arrived
  // as one argument.
  EXPECT_NE(project.read("calls.txt").find("CALL write_bitstream\nARG -force\nARG build/" + top + ".bit\n"),
            std::string::npos);
}

TEST(RemoteQuartusRealTools, PhasesFollowTheMarkersThroughSsh) {
  test::LoopbackSshHost sshHost;
  if (auto why = sshHost.start()) QUARNEL_MISSING_TOOL(*why);
  // The blank and the apostrophe in the folder name test the shell quoting of the tool path.
  auto bin = sshHost.folder.path() / "host/it's quartus/bin";
  test::writeFakeQuartusTools(bin);
  RemoteHost host{"127.0.0.1"};

  test::TempFolder project;
  // The top's name would end a single-quoted string early and then run touch if it reached a shell
  // unquoted.
  QuartusInputs target{"MAX 10", "10M08", "bl'ink $(touch pwned)", {"src/a.v"}};
  for (const auto& [path, contents] : QuartusScript::projectFiles(target, {}, BuildPlan::Phase::pack))
    project.write(path, contents);
  // The assembler's image, which the fake quartus_asm does not write.
  project.write("build/quartus/output/" + target.top + ".pof", "pof");
  auto request = host.sshRequest(sshHost.sshWrapper("ssh"),
                                 QuartusScript::remoteCommand(bin.string(), project.path().string()),
                                 std::chrono::minutes(1));
  BuildPlan plan;
  plan.steps = {{BuildPlan::Phase::synthesis, "quartus_map", {}}};
  plan.quartus = target;
  // There is no report file here, so the three statuses rest on the output lines and the exit of
  // the command.
  auto remote = runRemotely(plan, request, project.path(), std::nullopt);
  ASSERT_TRUE(remote.result);
  auto& [result, started, reports] = remote;
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(started, (std::vector<ReportPhase>{ReportPhase::synthesis, ReportPhase::placeAndRoute, ReportPhase::pack}));
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& report : reports) EXPECT_EQ(report.status, BuildReport::Status::succeeded);
  // The script runs in build/quartus, so that is where a touch run by mistake would leave its
  // file.
  EXPECT_FALSE(fs::exists(project.path() / "build/quartus/pwned"));
  EXPECT_TRUE(fs::exists(project.path() / "build" / (target.top + ".svf")));
  // The content matches the image written above, so the .pof was carried over to the flash image
  // path.
  EXPECT_EQ(project.read(target.flashImagePath()), "pof");
}

}  // namespace
}  // namespace quarnel
