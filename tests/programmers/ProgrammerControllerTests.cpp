/*
 * Runs the programming controller on shell scripts in a temporary project folder and checks what
 * it leaves behind: the returned run, its report, the log file, the programming history and the
 * lines streamed to the caller. The fixture sets up a project that icesprog can write, and tests
 * swap the settings or the script before calling run. A refused request comes back as an error
 * before the tool starts, whereas a command that fails or is stopped still yields a run whose
 * report tells the outcome.
 */
#include "programmers/ProgrammerController.hpp"
#include "programmers/ProgrammerStub.hpp"
#include "flow/RunHistory.hpp"
#include "support/Regex.hpp"
#include "support/ShellQuoted.hpp"
#include "tools/NoChildLeft.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Failure = ProgrammerController::Failure;
using Status = BuildReport::Status;

// State lasts for a whole test: lines keeps growing over several runs, so a test that counts
// output after an earlier run has to clear it first.
class ProgrammerRun : public testing::Test {
 protected:
  ProgrammerRun() {
    file.project.name = "blinky";
    file.project.target.family = "ice40";
    file.project.target.device = "up5k";
    file.project.programmer = ProgrammerSettings{"icesprog", {"-v"}};
    // icesprog refuses configuration memory, so without this target the default request would end
    // in an error instead of a run.
    file.project.programmer->target = ProgrammingTarget::flash;
    file.file.url = folder.path() / "blinky.quarnel";
    folder.write("build/top.bin", "bits");
    folder.write("data/font.bin", "font");
    stub("icesprog", "echo \"writing $*\"; echo 'progress 100%'");
  }
  void TearDown() override { test::expectNoChildLeft(); }

  // The override ties the tool name to the script's path. Calling this again with the same name
  // replaces the script, and the next run uses the new body.
  void stub(std::string_view tool, std::string_view body) {
    controller.resolver.overrides[std::string(tool)] = test::writeStub(folder, tool, body);
  }
  // The request points at the fixture's project instead of copying it, so changes to file.project
  // made after this call still reach the run.
  ProgrammerController::Request request(std::string bitstream = "build/top.bin") {
    ProgrammerController::Request r;
    r.project = &file;
    r.bitstream = std::move(bitstream);
    return r;
  }
  std::expected<BuildRun, Failure> run(const ProgrammerController::Request& r, std::stop_token stop = {},
                                       const ProgrammerController::Confirmation& confirm = {}) {
    // The lock allows the handler to be called from another thread; tests look at lines after run
    // has returned.
    return controller.run(r, [&](const Runner::Line& line) {
      std::scoped_lock lock(mutex);
      lines.push_back(line.text);
    }, stop, confirm);
  }
  // Logs and history both live below this folder, so its absence shows that neither was written.
  bool nothingWritten() const { return !std::filesystem::exists(folder.path() / "build/.reports"); }

  test::TempFolder folder;
  ProjectFile file;
  ProgrammerController controller;
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(ProgrammerRun, RecordsReportLogAndHistory) {
  auto r = request();
  r.flashData = {{"data/font.bin", 4096, std::nullopt}};
  file.project.programmer = ProgrammerSettings{"openFPGALoader", {"-b", "ice"}};
  stub("openFPGALoader", "echo \"loading $*\"");
  // The earlier run already holds a program report. Programming must neither append to it nor
  // reuse its id.
  BuildRun earlier;
  earlier.id = Uuid::random();
  earlier.reports = {BuildReport{.phase = BuildReport::Phase::synthesis}, BuildReport{.phase = BuildReport::Phase::program}};
  r.run = earlier;
  auto result = run(r);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(result->reports.size(), 1u) << "the programming's own record holds its report alone";
  EXPECT_NE(result->id, earlier.id);
  const auto& report = result->reports.back();
  EXPECT_EQ(report.phase, BuildReport::Phase::program);
  EXPECT_EQ(report.status, Status::succeeded);
  EXPECT_EQ(report.exitStatus, 0);
  const auto executable = controller.resolver.overrides["openFPGALoader"].string();
  // The run has two commands, but the report keeps the command line of the first, the bitstream
  // load. The image's command appears in the log.
  EXPECT_EQ(report.commandLine, (std::vector<std::string>{executable, "-b", "ice", "build/top.bin"}));
  const auto logPath = "build/.reports/program/" + result->id.lowerText() + "/program.log";
  EXPECT_EQ(report.logPath, logPath);
  EXPECT_EQ(report.artifacts, (std::vector<BuildReport::Artifact>{{BuildReport::Artifact::Kind::log, logPath}}));
  // Each command is logged with a leading "$ " directly before its own output, and the bitstream
  // comes before the image at offset 4096.
  EXPECT_EQ(folder.read(logPath),
            "$ " + executable + " -b ice build/top.bin\nloading -b ice build/top.bin\n"
            "$ " + executable + " -b ice -f --file-type raw -o 4096 data/font.bin\n"
            "loading -b ice -f --file-type raw -o 4096 data/font.bin\n");
  // One echoed line per command: the "$ " lines go to the log and aren't streamed.
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(RunHistory::forProgramming(folder.path()).loadRuns(), std::vector{*result});
  EXPECT_TRUE(RunHistory::forProject(folder.path()).loadRuns().empty())
      << "the builds' history, which readers of builds list, gets no programming";
}

TEST_F(ProgrammerRun, APathThatLooksLikeAnOptionStaysAPath) {
  folder.write("-c.bin", "bits");
  auto result = run(request("-c.bin"));
  ASSERT_TRUE(result);
  // The "./" prefix keeps the tool from reading the file name as its -c option.
  EXPECT_EQ(result->reports.at(0).commandLine.back(), "./-c.bin");
  EXPECT_EQ(lines.at(0), "writing -v ./-c.bin");
}

TEST_F(ProgrammerRun, NewRecordsAndTheTwentyKept) {
  // With the run after the loop, 23 runs are made; the history ends up with 20.
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(run(request()));
  auto result = run(request());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->project, "blinky");
  EXPECT_EQ(result->target, file.project.target);
  EXPECT_EQ(result->started, std::chrono::floor<std::chrono::seconds>(result->started));
  static const Regex logName(R"(build/\.reports/program/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/program\.log)");
  EXPECT_TRUE(logName.matchWhole(result->reports.at(0).logPath.value()));
  EXPECT_EQ(RunHistory::forProgramming(folder.path()).loadRuns().size(), 20u);
}

TEST_F(ProgrammerRun, RefusalsBeforeAnythingRuns) {
  folder.write("outside.bin", "x");
  std::filesystem::create_symlink(folder.path() / "outside.bin", folder.path() / "build/link.bin");
  std::filesystem::create_directories(folder.path() / "sub/proj");
  // Another project folder with a link out of it.
  auto inner = request("escape.bin");
  // A copy with its own url makes sub/proj the project folder. The link lies inside it but leads
  // out, so a link has to be judged by where it ends.
  ProjectFile innerFile = file;
  innerFile.file.url = folder.path() / "sub/proj/p.quarnel";
  std::filesystem::create_symlink(folder.path() / "outside.bin", folder.path() / "sub/proj/escape.bin");
  inner.project = &innerFile;
  EXPECT_EQ(run(inner).error(), (Failure{Failure::NoBitstream{"escape.bin"}}));
  // In turn: a missing file, a folder, a path that climbs out, an absolute path outside the
  // project and an empty path.
  for (auto path : {"build/missing.bin", "build", "../outside.bin", "/etc/passwd", ""})
    EXPECT_EQ(run(request(path)).error(), (Failure{Failure::NoBitstream{path}})) << path;
  EXPECT_TRUE(run(request("build/link.bin")));  // a link inside the folder is fine
  // The accepted link really ran. Its records and output are removed so that the last two checks
  // speak for the refusals alone.
  std::filesystem::remove_all(folder.path() / "build/.reports");
  lines.clear();

  auto images = request();
  images.flashData = {{"../outside.bin", 0, std::nullopt}};
  EXPECT_EQ(run(images).error(), (Failure{Failure::NoFlashData{"../outside.bin"}}));

  // Writing data alone doesn't waive the bitstream check. Once the file exists, the same request
  // gets as far as planning and fails there, as no image is given and the tool is icesprog.
  auto dataOnly = request("build/missing.bin");
  dataOnly.dataOnly = true;
  EXPECT_EQ(run(dataOnly).error(), (Failure{Failure::NoBitstream{"build/missing.bin"}}));
  dataOnly.bitstream = "build/top.bin";
  EXPECT_EQ(run(dataOnly).error(), (Failure{Failure::Plan{{Programmer::Failure::NoProgrammer{}}}}));

  auto sram = request();
  sram.target = ProgrammingTarget::sram;
  EXPECT_EQ(run(sram).error().message(),
            "icesprog can only write the configuration flash. Choose Flash in Project Settings ▸ Programmer.");

  // The second command's tool is missing: the first does not run either.
  file.project.programmer = ProgrammerSettings{"openFPGALoader", {}};
  // No stub named openFPGALoader is registered in this test, so resolving the tool fails before
  // the first command can start.
  auto withImage = request();
  withImage.flashData = {{"data/font.bin", 0, std::nullopt}};
  EXPECT_EQ(run(withImage).error(), (Failure{Failure::ToolNotFound{"openFPGALoader"}}));
  EXPECT_EQ(run(withImage).error().message(), "openFPGALoader isn't installed. Install the toolchain in Settings ▸ Toolchains.");
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(nothingWritten());
}

// The project file names the program, so a tool such as bash needs consent to its exact command
// line. A missing callback counts as a refusal, just like one that returns false.
TEST_F(ProgrammerRun, OtherToolsRunOnlyWhenTheUserConfirmsTheirLine) {
  file.project.programmer = ProgrammerSettings{"bash", {"-c", "touch pwned"}};
  stub("bash", "touch pwned");
  // The line is shell-quoted: 'touch pwned' is visibly one argument. The callback and the error
  // must carry the same text.
  const auto line = shellQuoted(controller.resolver.overrides["bash"].string()) + " -c 'touch pwned' build/top.bin";
  EXPECT_EQ(run(request()).error(), (Failure{Failure::NotConfirmed{line}}));
  std::string asked;
  EXPECT_EQ(run(request(), {}, [&](const std::string& shown) { asked = shown; return false; }).error(),
            (Failure{Failure::NotConfirmed{line}}));
  EXPECT_EQ(asked, line);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
  EXPECT_TRUE(run(request(), {}, [](const std::string&) { return true; }));
  // The script creates a relative path, so finding it here also shows that tools run with the
  // project folder as working directory.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "pwned"));
}

TEST_F(ProgrammerRun, StepOutcomesReachTheReport) {
  file.project.programmer = ProgrammerSettings{"openFPGALoader", {}};
  auto withImage = request();
  withImage.flashData = {{"data/font.bin", 0, std::nullopt}};
  // The bitstream load fails: the image is not written.
  stub("openFPGALoader", "echo \"run $*\"; case \"$*\" in *font*) exit 3;; esac; exit 1");
  auto first = run(withImage);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->reports[0].status, Status::failed);
  EXPECT_EQ(first->reports[0].exitStatus, 1);
  // A single echoed line proves that the image's command, which would have printed its own, was
  // not started.
  EXPECT_EQ(lines.size(), 1u);
  // The load succeeds and the image fails: the image's status, the load's line.
  stub("openFPGALoader", "echo \"run $*\"; case \"$*\" in *font*) exit 3;; esac; exit 0");
  auto second = run(withImage);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->reports[0].exitStatus, 3);
  EXPECT_EQ(second->reports[0].commandLine.back(), "build/top.bin");
  EXPECT_EQ(second->reports[0].diagnostics.at(0).message, "openFPGALoader ended with exit status 3.");
}

// A stop before the run or during a step ends the run before the next
// program starts: the flash image after the bitstream is a write to the
// board the user called off.
TEST_F(ProgrammerRun, AStopEndsTheRunBeforeTheNextProgramStarts) {
  file.project.programmer = ProgrammerSettings{"openFPGALoader", {}};
  auto withImage = request();
  withImage.flashData = {{"data/font.bin", 0, std::nullopt}};
  // The bitstream's load ignores SIGTERM and ends well all the same; the
  // probes of what the tool accepts do nothing.
  stub("openFPGALoader", "case \"$*\" in\n*font*) touch image-written ;;\n"
                         "*top.bin) trap '' TERM; touch bitstream-loaded; echo loading; sleep 0.3 ;;\nesac");
  const auto marker = [&](const char* name) { return std::filesystem::exists(folder.path() / name); };

  // A stop that is already requested is no refusal: the run is still returned and saved, with a
  // cancelled report, no exit status and an empty log.
  std::stop_source before;
  before.request_stop();
  auto cancelled = run(withImage, before.get_token());
  ASSERT_TRUE(cancelled);
  const auto& report = cancelled->reports.at(0);
  EXPECT_EQ(report.status, Status::cancelled);
  EXPECT_FALSE(report.exitStatus);
  EXPECT_FALSE(marker("bitstream-loaded") || marker("image-written"));
  EXPECT_EQ(folder.read(*report.logPath), "") << "no command started";
  EXPECT_EQ(RunHistory::forProgramming(folder.path()).loadRuns(), std::vector{*cancelled});

  std::stop_source during;
  // Stopping from the output handler gives a sure point in time: "loading" is printed after the
  // signal is ignored and the marker file is made, and the sleep keeps the step alive meanwhile.
  // The step then ends with status 0, yet the report must say cancelled.
  auto duringLoad = controller.run(withImage, [&](const Runner::Line& line) {
    if (line.text == "loading") during.request_stop();
  }, during.get_token());
  ASSERT_TRUE(duringLoad);
  EXPECT_EQ(duringLoad->reports.at(0).status, Status::cancelled);
  EXPECT_TRUE(marker("bitstream-loaded"));
  EXPECT_FALSE(marker("image-written"));
}

TEST_F(ProgrammerRun, UnwritableLogAndHistoryAreReportedNotLost) {
  // A plain file at this path keeps the folder from being created, so the log and the history both
  // fail to save.
  folder.write("build/.reports", "a file where the folder belongs");
  auto result = run(request());
  ASSERT_TRUE(result);
  const auto& report = result->reports.at(0);
  // The board was written, so bookkeeping failures are added as diagnostics and don't change the
  // status.
  EXPECT_EQ(report.status, Status::succeeded);
  ASSERT_EQ(report.diagnostics.size(), 2u);
  EXPECT_EQ(report.diagnostics[0].severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(report.diagnostics[0].message, "Quarnel couldn't write the programming log " + *report.logPath + ".");
  EXPECT_EQ(report.diagnostics[1].message,
            "Quarnel couldn't save this programming run in the run history build/.reports/program.");
  EXPECT_EQ(lines.back(), report.diagnostics[1].message);
}

// Flash gets 30 minutes and configuration memory 5. A request without a target takes the one in
// the project's settings, an explicit target overrides that, and dataOnly brings back the flash
// limit even with sram set. Without any programmer the shorter limit applies.
TEST_F(ProgrammerRun, TimeLimitFollowsTheMemory) {
  auto r = request();
  EXPECT_EQ(controller.timeLimit(r), 30min);
  r.target = ProgrammingTarget::sram;
  EXPECT_EQ(controller.timeLimit(r), 5min);
  r.dataOnly = true;
  EXPECT_EQ(controller.timeLimit(r), 30min);
  file.project.programmer.reset();
  EXPECT_EQ(controller.timeLimit(request()), 5min);
}

}  // namespace
}  // namespace quarnel
