// Whole local builds of a small iCE40 project through the installed yosys,
// nextpnr-ice40 and icepack.

#include "boards/BoardDefinition.hpp"
#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"
#include "flow/BuildUsage.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/fifos/FifoGenerator.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"

#include "BuildFixtures.hpp"
#include "common/ManySources.hpp"
#include "common/SoCFolder.hpp"
#include "common/TestSupport.hpp"
#include "common/WalledFolders.hpp"
#include "rtl/YosysNetlist.hpp"
#include "support/DecimalText.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;

// The top module's name also names the outputs, so the tests look for build/blinky.bin. The LEDs
// show the top five bits of the counter, which keeps the whole carry chain in the netlist.
const char* blinky =
    "module blinky(input clk, output [4:0] led);\n"
    "  reg [23:0] count;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  assign led = count[23:19];\n"
    "endmodule\n";

// Gives each test a project of its own in a temporary folder, with the controller and request
// ready to run. Tests change the sources or the request first and then call run. The mutex guards
// the events that the handler collects, and a test reads them once run has returned.
class BuildControllerRealTools : public ::testing::Test {
 protected:
  // Installs the smallest project that goes through the whole flow: one source, one pin file and a
  // saved project file for the iCEstick's HX1K. The request holds the ProjectFile that save
  // returned, so a test that changes settings must put its updated project back into the request.
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    controller.database = *DeviceDatabase::shared();
    // Fixed folders keep the lookup away from the PATH of whoever runs the tests.
    controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    folder.write("src/blinky.v", blinky);
    folder.write("constraints/icestick.pcf", test::icestickPins);
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    project.flow.nextpnr.freqMHz = 12.0;
    auto file = ProjectFile::save(project, folder.path() / "blinky.quarnel");
    ASSERT_TRUE(file.has_value());
    request.project = *file;
  }

  /// The problems of a build through synthesis alone, the first of them
  /// checked to be there.
  std::vector<BuildDiagnostic> synthesisProblems() {
    // This stays set on the request after the call, so later runs in the same test also stop after
    // synthesis.
    request.through = BuildReportPhase::synthesis;
    const auto run = controller.run(request);
    EXPECT_TRUE(run.has_value()) << run.error().message();
    // A run that failed to start has no reports to index, so it gives an empty list, and the
    // expectation above has already recorded the error.
    auto problems = run ? run->reports.at(0).diagnostics : std::vector<BuildDiagnostic>{};
    EXPECT_FALSE(problems.empty());
    // A default problem stands in for a missing one, so callers can read problems[0] and fail on
    // its contents instead of reading past the end.
    if (problems.empty()) problems.emplace_back();
    return problems;
  }

  // The returned function keeps a pointer to the fixture and appends under its mutex, so it must
  // not be called after the test has ended. Events pile up over several runs unless the test
  // clears them.
  BuildController::EventHandler handler() {
    return [this](const BuildController::Event& event) {
      std::lock_guard guard(mutex);
      events.push_back(event);
    };
  }

  test::TempFolder folder;
  BuildController controller;
  BuildController::Request request;
  std::mutex mutex;
  std::vector<BuildController::Event> events;
};

TEST_F(BuildControllerRealTools, IcestickProjectBuildsToABitstreamWithEventsLogsAndRecord) {
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  // Each phase's log says first where its tools could write and what held them.
  const std::string start =
      WriteWall::enforced() ? "Write wall: " + std::string(WriteWall::whereRunsWrite(request.trusted)) + "; " +
                                  WriteWall::Hold::now().text() + ".\n$ "
                            : "$ ";
  // Without an enforced wall the log opens directly with the "$ " of the first command. With one,
  // the wall's line must come before it.
  for (const auto& report : run->reports) {
    EXPECT_EQ(report.status, Status::succeeded) << folder.read(*report.logPath);
    EXPECT_TRUE(folder.read(*report.logPath).starts_with(start)) << *report.logPath;
  }
  EXPECT_GT(fs::file_size(folder.path() / "build/blinky.bin"), 30000u);
  const auto placement = run->reportForPhase(BuildReportPhase::placeAndRoute);
  ASSERT_TRUE(placement && placement->utilization);
  // Starts and finishes are gathered apart, so a phase that started without finishing, or the
  // reverse, shows up as two different lists.
  std::vector<BuildReportPhase> started, finished;
  bool sawOutput = false;
  for (const auto& event : events) {
    if (auto* s = std::get_if<BuildController::PhaseStarted>(&event)) started.push_back(s->phase);
    if (auto* f = std::get_if<BuildController::PhaseFinished>(&event)) finished.push_back(f->report.phase);
    sawOutput = sawOutput || std::holds_alternative<BuildController::Output>(event);
  }
  // Vector equality checks the order as well as the set: synthesis, then placement, then packing,
  // with no phase repeated.
  const std::vector<BuildReportPhase> all{BuildReportPhase::synthesis, BuildReportPhase::placeAndRoute, BuildReportPhase::pack};
  EXPECT_EQ(started, all);
  EXPECT_EQ(finished, all);
  EXPECT_TRUE(sawOutput);
  // Usage per instance with or without scope cells in the installed yosys.
  ASSERT_TRUE(run->reports[0].instances.has_value());
  EXPECT_GT(run->reports[0].instances->totals.lut, 0);
  // The history is read back from the project folder, so this equality also requires that storing
  // a run and loading it loses none of the fields it compares.
  const auto stored = RunHistory::forProject(folder.path()).loadRuns();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], *run);
}

// The wall changes nothing a build of the project's own makes: the
// bitstream is the one a build without it gives. Without Landlock the
// build runs as before and says that nothing walls the tools in.
TEST_F(BuildControllerRealTools, AWalledBuildGivesTheBitstreamOfOneWithoutTheWall) {
  QUARNEL_NEEDS_WRITE_WALL();
  const auto missing = "WARNING: " + std::string(WriteWall::missingNote);
  const auto saidMissing = [&] {
    return std::ranges::any_of(events, [&](const BuildController::Event& event) {
      const auto* output = std::get_if<BuildController::Output>(&event);
      return output && output->line.text == missing;
    });
  };
  std::optional<std::string> unwalledBitstream;
  {
    // The pretended kernel lasts until the end of this block. The second build must come after the
    // closing brace, or it too would run without the wall.
    test::PretendedKernel kernel(0);
    const auto run = controller.run(request, handler());
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->status(), Status::succeeded);
    EXPECT_TRUE(saidMissing());
    EXPECT_TRUE(std::ranges::any_of(run->reports.front().diagnostics, [](const BuildDiagnostic& d) {
      return d.severity == BuildDiagnostic::Severity::warning && d.message == WriteWall::missingNote;
    }));
    // The bytes are kept here because the second build writes to the same path.
    unwalledBitstream = readFile(folder.path() / "build/blinky.bin").value_or("");
  }
  // saidMissing searches the collected events, so the first build's warning would otherwise be
  // found again after the second build.
  events.clear();
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status(), Status::succeeded);
  EXPECT_FALSE(saidMissing());
  for (const auto& report : run->reports) EXPECT_TRUE(report.diagnostics.empty()) << folder.read(*report.logPath);
  const auto bitstream = readFile(folder.path() / "build/blinky.bin").value_or("");
  EXPECT_GT(bitstream.size(), 30000u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files of more than
  // 30000 bytes each.
  EXPECT_TRUE(bitstream == *unwalledBitstream);
}

// A project's own place-and-route hook writes outside its folder: the write
// stops at the wall, nothing lands there, and the problem says why instead
// of an unexplained failure of nextpnr.
TEST_F(BuildControllerRealTools, AHookWritingOutsideTheProjectStopsAtTheWallAndTheProblemSaysWhy) {
  QUARNEL_NEEDS_WRITE_WALL();
  const test::WalledFolders walled;
  // The hook tries to create this file outside the project. Its full path appears again in the
  // expected message, which ties the reported problem to this one write.
  const auto mark = (walled.outside / "hook-ran").string();
  folder.write("hook.py", "open('" + mark + "', 'w').write('x')\n");
  auto project = request.project.project;
  // nextpnr runs the Python file before it packs the design, so the blocked write happens inside
  // the nextpnr process itself and fails the placement phase.
  project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  auto updated = request.project.update(project, true);
  ASSERT_TRUE(updated);
  request.project = *updated;
  request.trusted = WriteWall::Trusted::yes;  // as a hook runs only once the user trusted it
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_TRUE(walled.outsideFiles().empty());
  const auto placement = run->reportForPhase(BuildReportPhase::placeAndRoute);
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->status, Status::failed);
  const auto stopped = std::ranges::find_if(placement->diagnostics, [](const BuildDiagnostic& d) {
    return d.code == BuildDiagnostic::Code::writeOutsideProject;
  });
  ASSERT_NE(stopped, placement->diagnostics.end()) << folder.read(*placement->logPath);
  EXPECT_EQ(stopped->message,
            "The write wall stopped nextpnr-ice40 writing “" + mark + "”: " +
                std::string(WriteWall::whereRunsWrite(WriteWall::Trusted::yes)) + ".");
  // The blocked write accounts for the failure, so a general tool failure beside it would report
  // the same event twice.
  EXPECT_FALSE(std::ranges::any_of(placement->diagnostics, [](const BuildDiagnostic& d) {
    return d.code == BuildDiagnostic::Code::toolFailed;
  }));
}

// The tools open their outputs in place: with every file a first build
// made, one the user's own placer argument names included,
// turned into a second name of a file outside (as anyone who can write the
// folder may do), a second build writes nothing outside and builds the
// same bitstream.
TEST_F(BuildControllerRealTools, HardLinksAtTheOutputsLeadNowhere) {
  auto project = request.project.project;
  // The extra argument makes nextpnr write one more file, whose name comes from the project's
  // settings and not from the controller's own list of outputs.
  project.flow.nextpnr.extraArgs = {"--sdf", "build/blinky.sdf"};
  auto updated = request.project.update(project, true);
  ASSERT_TRUE(updated);
  request.project = *updated;
  const auto first = controller.run(request);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(first->status(), Status::succeeded);
  const auto bitstream = readFile(folder.path() / "build/blinky.bin").value_or("");
  const test::TempFolder outside;
  std::size_t linked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path() / "build")) {
    // The build's lock file is left alone. Each other regular file under build is replaced by a
    // hard link to a numbered file in the outside folder.
    if (!entry.is_regular_file() || entry.path().filename() == ".build.lock") continue;
    const auto victim = outside.path() / std::to_string(linked++);
    // Through a hard link, writing in place would change this text. A second build that removes
    // the name first, or puts a new file there, leaves it as it is.
    test::writeFile(victim, "theirs");
    fs::remove(entry.path());
    fs::create_hard_link(victim, entry.path());
  }
  // Guards the test itself: had the loop found few or no files, the checks on the outside folder
  // would pass without showing anything.
  ASSERT_GT(linked, 4u);
  ASSERT_TRUE(fs::exists(folder.path() / "build/blinky.sdf"));
  const auto second = controller.run(request);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->status(), Status::succeeded);
  // The outside files were numbered from 0 in the order they were linked, so counting up to linked
  // visits every one of them.
  for (std::size_t i = 0; i < linked; ++i)
    EXPECT_TRUE(readFile(outside.path() / std::to_string(i)).value_or("") == "theirs") << "outside file " << i;
  EXPECT_EQ(readFile(folder.path() / "build/blinky.bin").value_or(""), bitstream);
}

TEST_F(BuildControllerRealTools, ThousandsOfSourcesAreSynthesizedThroughAScriptOfTheirReads) {
  test::writeManySources(folder);
  request.through = BuildReportPhase::synthesis;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  const auto& synthesis = run->reports.front();
  EXPECT_EQ(synthesis.status, Status::succeeded) << folder.read(*synthesis.logPath);
  // The last argument holds the yosys commands. It starts by running a script file, so the
  // thousands of read commands are in that file and not on the command line.
  EXPECT_TRUE(synthesis.commandLine.back().starts_with("script build/quarnel_read.ys;"));
  ASSERT_TRUE(synthesis.instances.has_value()) << "the scope run reads them the same way";
  EXPECT_GT(synthesis.instances->totals.ff, 0);
}

TEST_F(BuildControllerRealTools, ASweptPlacementRecordsItsSeedsAndPacksTheChosenOne) {
  // Asks for four seeds with two placements at a time, which the recorded outcomes and the
  // parallel figure below repeat.
  request.sweep = BuildController::Sweep{4, 2};
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_TRUE(run->sweep.has_value());
  EXPECT_EQ(run->sweep->outcomes.size(), 4u);
  EXPECT_EQ(run->sweep->parallel, 2);
  EXPECT_EQ(run->status(), Status::succeeded);
  // Packing follows the sweep, so a bitstream under the usual name shows that a chosen placement
  // was handed on.
  EXPECT_TRUE(fs::exists(folder.path() / "build/blinky.bin"));
  std::size_t seeds = 0;
  for (const auto& event : events) seeds += std::holds_alternative<BuildController::SeedFinished>(event);
  EXPECT_EQ(seeds, 4u);
}

// Two constraint files merge into the one nextpnr reads: its messages name
// the merged file's lines, the problems the user's file and line.
TEST_F(BuildControllerRealTools, PlacerMessagesOnMergedConstraintsNameTheUsersFileAndLine) {
  const std::string extra = "# The board's serial port.\n#\n#\n#\n#\n\nset_io RX 9\n";
  folder.write("constraints/serial.pcf", extra);
  request.through = BuildReportPhase::placeAndRoute;
  auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  auto placement = run->reportForPhase(BuildReportPhase::placeAndRoute);
  ASSERT_TRUE(placement);
  // A pin constraint for a port that the design lacks leaves the placement succeeded. The message
  // is looked for among the diagnostics of a good run.
  ASSERT_EQ(placement->status, Status::succeeded) << folder.read(*placement->logPath);
  // Without a real merge the line numbers would need no translation and the checks below would
  // show little.
  ASSERT_TRUE(folder.read("build/constraints.pcf").contains("set_io RX 9")) << "the files were merged";
  const auto unmatched = std::ranges::find_if(placement->diagnostics, [](const BuildDiagnostic& problem) {
    return problem.message.starts_with("unmatched constraint 'RX'");
  });
  ASSERT_NE(unmatched, placement->diagnostics.end()) << folder.read(*placement->logPath);
  EXPECT_EQ(unmatched->message, "unmatched constraint 'RX' (on line 7)");
  EXPECT_EQ(unmatched->file, "constraints/serial.pcf");
  EXPECT_EQ(unmatched->line, 7);

  // The HX1K has no pull-up strengths: nextpnr refuses the line.
  folder.write("constraints/serial.pcf", extra + "set_io -pullup yes -pullup_resistor 3P3K led[0] 99\n");
  run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  placement = run->reportForPhase(BuildReportPhase::placeAndRoute);
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->status, Status::failed);
  const auto refused = std::ranges::find_if(placement->diagnostics, [](const BuildDiagnostic& problem) {
    return problem.severity == BuildDiagnostic::Severity::error && problem.line.has_value();
  });
  ASSERT_NE(refused, placement->diagnostics.end()) << folder.read(*placement->logPath);
  // The number inside the message text must be translated as well as the line field, or the two
  // would contradict each other.
  EXPECT_TRUE(refused->message.contains("(on line 8)")) << refused->message;
  EXPECT_EQ(refused->file, "constraints/serial.pcf");
  EXPECT_EQ(refused->line, 8);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A design that shows a ROM's words on the LEDs, so that the ROM's contents
// reach the netlist.
const char* romBlinky =
    "module blinky(input clk, output [4:0] led);\n"
    "  reg [7:0] count;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  wire [7:0] word;\n"
    "  pattern u_pattern (.clk(clk), .addr(count), .dout(word));\n"
    "  assign led = word[4:0];\n"
    "endmodule\n";

// Builds twice with different contents and compares both the generated hex file and the netlist,
// then gives contents that can't fit. The init file is changed behind the generator's back between
// runs, so only a step within the build itself can bring the new words in.
TEST_F(BuildControllerRealTools, MemoryContentsAreMadeAgainBeforeEveryBuild) {
  folder.write("src/blinky.v", romBlinky);
  folder.write("fw/pattern.hex", "01 02 03");
  MemoryRequest rom;
  rom.name = "pattern";
  rom.width = 8;
  rom.depth = 256;
  rom.initFile = "fw/pattern.hex";
  auto added = MemoryGenerator::add(rom, request.project, {"blinky"});
  ASSERT_TRUE(added) << added.error().message();
  request.project = *added;
  request.through = BuildReportPhase::synthesis;
  // Asks prepare for the plan to learn where the netlist lies. A plan that can't be made gives an
  // empty string, which would also differ from the first netlist, so the run's success is checked
  // separately.
  const auto netlist = [&] {
    const auto plan = controller.prepare(request);
    return plan ? folder.read(plan->plan.artifacts.netlist) : std::string();
  };

  ASSERT_TRUE(controller.run(request)) << "first build";
  // Three words are given for a memory of 256, and the rest are filled with zeros. The fourth line
  // is the first of that filling.
  EXPECT_TRUE(folder.read("build/memories/pattern.hex").starts_with("01\n02\n03\n00\n"));
  const auto first = netlist();
  folder.write("fw/pattern.hex", "1f 1e 1d 1c");
  const auto second = controller.run(request);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->reports.back().status, Status::succeeded);
  EXPECT_TRUE(folder.read("build/memories/pattern.hex").starts_with("1f\n1e\n1d\n1c\n00\n"));
  // The file alone could be fresh while synthesis still used old words. A different netlist shows
  // that the new contents reached the design, whose LEDs show the ROM's output.
  EXPECT_NE(netlist(), first);

  // An init file that no longer fits stops the build before any tool runs,
  // with the memory's name and the problem.
  folder.write("fw/pattern.hex", "@100 1");
  // The address after @ is hexadecimal, so @100 is 256. The memory's last address is 255, which
  // puts it one past the end, and a base address of 256 would bring it down to 0.
  const auto refused = controller.run(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (BuildController::Failure{BuildController::Failure::Memory{
                                 "pattern", "fw/pattern.hex",
                                 {MemoryInitFile::Problem::AddressOutOfRange{1, 256, 256, 256}}}}));
  EXPECT_EQ(refused.error().message(),
            "The contents of the memory “pattern” from fw/pattern.hex couldn't be made: The address 256 on line 1 is "
            "past the memory's 256 words. A base address of 256 would fit every value.");
}

// A font ROM is made again from its font before the build; a font that
// is gone stops the build before any tool runs.
TEST_F(BuildControllerRealTools, FontROMsAreMadeAgainBeforeTheBuild) {
  folder.write("src/blinky.v", "module blinky(input clk, output [4:0] led); assign led = 0; endmodule\n");
  // 0041 is the code point of the letter A, and the sixteen hex digits after the colon are eight
  // bytes, one for each row of the character.
  folder.write("assets/f.hex", "0041:00183C66667E6666\n");
  auto added = FontROMGenerator::add({"letters", "assets/f.hex", FontROMRequest::Characters::custom, "A"},
                                     request.project, {"blinky"});
  ASSERT_TRUE(added) << added.error().message();
  request.project = *added;
  request.through = BuildReportPhase::synthesis;
  // Adding the ROM may already have made this file. With it gone, finding it after the run shows
  // that the build made it.
  std::filesystem::remove(folder.path() / "build/fonts/letters.hex");
  ASSERT_TRUE(controller.run(request));
  // One line for each row, from the top: 00, 18, 3C and so on, written in lower case.
  EXPECT_EQ(folder.read("build/fonts/letters.hex"), "00\n18\n3c\n66\n66\n7e\n66\n66\n");

  std::filesystem::remove(folder.path() / "assets/f.hex");
  const auto refused = controller.run(request);
  ASSERT_FALSE(refused);
  // A missing font file is reported through the same message as one whose text can't be decoded.
  EXPECT_EQ(refused.error().message(),
            "The font ROM “letters” couldn't be made from assets/f.hex: The font “assets/f.hex” can't be read as "
            "UTF-8 text.");
}

// A system on chip of the kind published with its sources in a folder: one
// file guards the read order with `error, and a macro defined in one file
// is used in another, which name order reads first.
const char* guardedSoC =
    "`ifndef SOC_DEFS\n"
    "`error \"z_defs.v must be read before soc.v!\"\n"
    "`endif\n"
    "module soc(input clk, output [`LED_COUNT-1:0] led);\n"
    "  counter #(.WIDTH(24)) u_count(.clk(clk), .top_bits(led));\n"
    "endmodule\n";
// LED_COUNT is used here but defined in z_defs.v. With WIDTH at 24 and LED_COUNT at 5, the part
// select takes bits 23 down to 19.
const char* socCounter =
    "module counter #(parameter WIDTH = 8) (input clk, output [`LED_COUNT-1:0] top_bits);\n"
    "  reg [WIDTH-1:0] count;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  assign top_bits = count[WIDTH-1 -: `LED_COUNT];\n"
    "endmodule\n";
// Carries both the guard's macro and the value the other two files need, so this file has to be
// read before both of them, although its name sorts last.
const char* socDefinitions = "`define SOC_DEFS\n`define LED_COUNT 5\n";

TEST_F(BuildControllerRealTools, ASystemOnChipThatGuardsItsReadOrderBuildsFromThePatternsAlone) {
  // The default source patterns would pick this file up too, and its module has no place in the
  // new design.
  fs::remove(folder.path() / "src/blinky.v");
  folder.write("src/soc.v", guardedSoC);
  folder.write("src/cpu/counter.v", socCounter);
  folder.write("src/z_defs.v", socDefinitions);
  request.project.project.top = "soc";
  // Makes sure the project still lists only patterns. An explicit list of files could supply the
  // right order by itself and the test would show nothing about finding it.
  ASSERT_EQ(request.project.project.sources, Project::defaultSources());
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded) << folder.read(*report.logPath);
  EXPECT_TRUE(fs::exists(folder.path() / "build/soc.bin"));
}

TEST_F(BuildControllerRealTools, AMacroNothingDefinesIsAProblemOnItsLine) {
  fs::remove(folder.path() / "src/blinky.v");
  folder.write("src/soc.v", guardedSoC);
  folder.write("src/z_counter.v", socCounter);
  request.project.project.top = "soc";
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 1u);
  const auto& problems = run->reports[0].diagnostics;
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].file, "src/soc.v");
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_EQ(problems[0].code, BuildDiagnostic::Code::undefinedMacro);
}

// A macro that the folder's own build gives with -D: no order of the
// sources would define it, and the problem says so.
TEST_F(BuildControllerRealTools, AMacroNoFileDefinesIsSaidAsThatNotAsAReadingOrder) {
  folder.write("src/blinky.v",
               "module blinky(input clk, output [4:0] led);\n"
               "  reg [4:0] rom [0:3];\n"
               "  initial $readmemh(`__def_fw_img, rom);\n"
               "  assign led = rom[0];\n"
               "endmodule\n");
  auto problems = synthesisProblems();
  EXPECT_EQ(problems[0].code, BuildDiagnostic::Code::macroDefinedNowhere);
  EXPECT_EQ(problems[0].message, "No file in the project folder defines `__def_fw_img.");
  EXPECT_EQ(problems[0].file, "src/blinky.v");
  EXPECT_EQ(problems[0].line, 3);

  // One that only a file the build doesn't read defines needs that file
  // read: the sources' order can't help.
  folder.write("inc/firmware.vh", "`define __def_fw_img \"fw.hex\"\n");
  // The new header is neither among the sources nor included by one. The problem moves from a
  // macro defined nowhere to one in a file the build leaves unread, still at the line of its use.
  problems = synthesisProblems();
  EXPECT_EQ(problems[0].code, BuildDiagnostic::Code::macroInUnreadFile);
  EXPECT_EQ(problems[0].message, "The build doesn't read inc/firmware.vh, which defines `__def_fw_img.");
  EXPECT_EQ(problems[0].line, 3);

  // A source that defines it is a matter of order, which the project's reading puts right.
  folder.write("src/z_firmware.v", "`define __def_fw_img \"fw.hex\"\n");
  // Here the definition is in a source, so both earlier codes must be gone. Nothing in the test
  // writes fw.hex, so the build still has a problem to return, and the check is on which codes it
  // does not have.
  problems = synthesisProblems();
  EXPECT_NE(problems[0].code, BuildDiagnostic::Code::macroDefinedNowhere) << problems[0].message;
  EXPECT_NE(problems[0].code, BuildDiagnostic::Code::macroInUnreadFile) << problems[0].message;
}

// yosys names a missing include, or a memory's contents it can't open, by
// its name alone; the problem says which file names it and what to do, with
// the rule of the folder's own build that makes it, or without one.
TEST_F(BuildControllerRealTools, AMissingFileIsSaidAtTheFileNamingItWithWhatToDo) {
  // Each case is built twice from the same source. The field missing is the expected message
  // without a Makefile, and made is the one when the Makefile mentions the file.
  const struct {
    std::string source, makefile, missing, made;
    std::int64_t line;
  } cases[] = {
      {"`include \"version.vh\"\nmodule blinky(input clk, output [4:0] led);\n  assign led = `VERSION;\nendmodule\n",
       "src/version.vh:\n\techo '`define VERSION 5' > $@\n",
       "yosys can't find version.vh, which src/blinky.v includes (line 1), in any folder the tools look in: add it to "
       "the project folder, then build again.",
       "yosys can't find version.vh, which src/blinky.v includes (line 1): the Makefile names it, so the folder's own "
       "build makes it, as Set Up's notes said. Make it first, then build again.",
       1},
      {"module blinky(input clk, output [4:0] led);\n  reg [4:0] rom [0:3];\n  initial $readmemh(\"rom.hex\", rom);\n"
       "  assign led = rom[0];\nendmodule\n",
       "all: rom.hex\n\nrom.hex: tools/rom.py\n\tpython3 tools/rom.py > $@\n",
       "yosys can't open rom.hex, which src/blinky.v reads with $readmemh (line 3): add it to the project folder, then "
       "build again.",
       "yosys can't open rom.hex, which src/blinky.v reads with $readmemh (line 3): the Makefile makes it "
       "(\u201cpython3 tools/rom.py > rom.hex\u201d), as Set Up's notes said. Make it first, then build again.",
       3},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.missing);
    // Clears the Makefile left by the case before, so the first build sees none. On the first pass
    // there is nothing to remove, and fs::remove then just returns false.
    fs::remove(folder.path() / "Makefile");
    folder.write("src/blinky.v", each.source);
    auto problems = synthesisProblems();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].message, each.missing);
    EXPECT_EQ(problems[0].file, "src/blinky.v");
    EXPECT_EQ(problems[0].line, each.line);
    folder.write("Makefile", each.makefile);
    // For rom.hex the recipe is quoted with $@ replaced by the target's name. The version.vh
    // recipe is not quoted, and the message says just that the Makefile names the file.
    problems = synthesisProblems();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].message, each.made);
  }
}

// Two files that guard and define macros in both directions: a_top.v
// refuses z_unit.v's macro, and z_unit.v requires a_top.v's. One order
// suits both guards.
const char* guardedTop =
    "`ifdef UNIT_READ `error \"a_top.v must be read before z_unit.v\" `endif\n"
    "`define TOP_READ\n"
    "`define LED_COUNT 5\n"
    "module soc(input clk, output [`LED_COUNT-1:0] led);\n"
    "  counter u_count(.clk(clk), .top_bits(led));\n"
    "endmodule\n";
// Reading a_top.v first defines TOP_READ and LED_COUNT while UNIT_READ is still undefined, so both
// guards pass. Reading this file first trips its own guard, as TOP_READ is not defined yet.
const char* guardedUnit =
    "`ifndef TOP_READ\n"
    "`error \"z_unit.v must be read after a_top.v\"\n"
    "`endif\n"
    "`define UNIT_READ\n"
    "module counter(input clk, output [`LED_COUNT-1:0] top_bits);\n"
    "  reg [23:0] count;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  assign top_bits = count[23 -: `LED_COUNT];\n"
    "endmodule\n";

TEST_F(BuildControllerRealTools, FilesGuardingTheirMacrosBothWaysBuildInTheOrderTheirGuardsAllow) {
  fs::remove(folder.path() / "src/blinky.v");
  folder.write("src/a_top.v", guardedTop);
  folder.write("src/z_unit.v", guardedUnit);
  request.project.project.top = "soc";
  // The order must come from the guards, so the project may name its sources by the default
  // patterns alone.
  ASSERT_EQ(request.project.project.sources, Project::defaultSources());
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded) << folder.read(*report.logPath);
  EXPECT_TRUE(fs::exists(folder.path() / "build/soc.bin"));
}

// Turns the top's guard around, so a_top.v waits for UNIT_READ from z_unit.v while z_unit.v waits
// for TOP_READ from a_top.v. No order satisfies both. The build must say so once, for the pair,
// and not pass on whichever `error the chosen order happened to reach.
TEST_F(BuildControllerRealTools, FilesWhoseGuardsEachWantTheOtherFirstAreOneProblemNamingThemAndTheirMacros) {
  fs::remove(folder.path() / "src/blinky.v");
  // a_top.v now requires z_unit.v's macro, so each file waits for the other.
  folder.write("src/a_top.v", std::string("`ifndef UNIT_READ `error \"z_unit.v first\" `endif\n") +
                                  std::string(guardedTop).substr(std::string(guardedTop).find('\n') + 1));
  // The a_top.v written above keeps the shared text from its second line on, because the first
  // line holds the opposite guard and is replaced. This file is unchanged from the test before.
  folder.write("src/z_unit.v", guardedUnit);
  request.project.project.top = "soc";
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 1u);
  const auto& synthesis = run->reports[0];
  EXPECT_EQ(synthesis.phase, BuildReportPhase::synthesis);
  EXPECT_EQ(synthesis.status, Status::failed);
  // Exactly one problem is expected. An `error message from yosys beside it would name just one
  // side of the conflict.
  ASSERT_EQ(synthesis.diagnostics.size(), 1u);
  const auto& problem = synthesis.diagnostics[0];
  EXPECT_EQ(problem.message,
            "src/a_top.v and src/z_unit.v can't be read in any order that suits their uses and guards of the macros "
            "LED_COUNT, TOP_READ, and UNIT_READ.");
  EXPECT_EQ(problem.file, "src/a_top.v");
  EXPECT_EQ(problem.code, BuildDiagnostic::Code::macroConflict);
  EXPECT_EQ(problem.severity, BuildDiagnostic::Severity::error);
  EXPECT_EQ(problem.tool, "yosys");
  // No netlist may exist after a failed order, since a later step could take it for this build's
  // result.
  EXPECT_FALSE(fs::exists(folder.path() / "build/soc.json"));
}

TEST_F(BuildControllerRealTools, ASourceThatAnotherIncludesIsOneProblemNamingBoth) {
  fs::remove(folder.path() / "src/blinky.v");
  folder.write("src/soc.v", "`include \"alu.v\"\nmodule soc(input clk, output [4:0] led);\n"
                            "  alu u_alu(.a(clk), .y(led));\nendmodule\n");
  // The file matches the source patterns and is also pulled in by soc.v's include, so its module
  // would be defined twice. The problem is placed on this file, as it is the one to leave out of
  // the sources.
  folder.write("src/alu.v", "module alu(input a, output [4:0] y); assign y = {5{a}}; endmodule\n");
  request.project.project.top = "soc";
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->reports[0].status, Status::failed);
  ASSERT_EQ(run->reports[0].diagnostics.size(), 1u);
  const auto& problem = run->reports[0].diagnostics[0];
  EXPECT_EQ(problem.message, "src/alu.v is a source and is also included by src/soc.v, so its modules would be read "
                             "twice; leave it out of the sources.");
  EXPECT_EQ(problem.file, "src/alu.v");
  EXPECT_EQ(problem.code, BuildDiagnostic::Code::includedSource);
  EXPECT_FALSE(fs::exists(folder.path() / "build/soc.json"));
}

}  // namespace
}  // namespace quarnel


namespace quarnel {
namespace {

/// A real design on the iCEBreaker: its top, its sources and one of its
/// instances whose usage the build reports.
struct PlainSynthesisRow {
  const char* name;
  const char* top;
  std::vector<std::string> sources;
  // The instance's path below the top, as InstanceUsage::rowForPath takes it. It must contain at
  // least one flip-flop, because the test requires a count above zero.
  const char* instance;
};

// Parameterized modules, each used twice with other parameters: any command
// before the synthesis command (a "hierarchy" of its own) changes the LUTs
// that synthesis makes of them.
const char* parameterizedCounters =
    "module counter #(parameter WIDTH = 8, parameter STEP = 1) (input clk, input en, output reg [WIDTH-1:0] q = 0);\n"
    "  always @(posedge clk) if (en) q <= q + STEP;\n"
    "endmodule\n"
    "module pwm #(parameter BITS = 6) (input clk, input [BITS-1:0] duty, output reg out);\n"
    "  reg [BITS-1:0] c = 0;\n"
    "  always @(posedge clk) begin c <= c + 1; out <= c < duty; end\n"
    "endmodule\n"
    "module lights(input clk, input btn_n, output [4:0] led, output uart_tx);\n"
    "  wire [23:0] slow; wire [5:0] fast;\n"
    "  counter #(.WIDTH(24)) c0(.clk(clk), .en(1'b1), .q(slow));\n"
    "  counter #(.WIDTH(6), .STEP(3)) c1(.clk(clk), .en(btn_n), .q(fast));\n"
    "  pwm #(.BITS(6)) p0(.clk(clk), .duty(slow[23:18]), .out(led[0]));\n"
    "  pwm #(.BITS(6)) p1(.clk(clk), .duty(fast ^ slow[17:12]), .out(led[1]));\n"
    "  assign led[4:2] = slow[23:21] ^ fast[2:0];\n"
    "  assign uart_tx = ^slow;\n"
    "endmodule\n";

// Two instances of one module without parameters, differing in the signal they receive. Both hits
// reach the outputs, so synthesis can't drop either matcher as unused.
const char* shiftAndMatch =
    "module matcher(input clk, input bit_in, output reg hit = 0);\n"
    "  reg [15:0] window = 0;\n"
    "  always @(posedge clk) begin window <= {window[14:0], bit_in}; hit <= window == 16'hA5C3; end\n"
    "endmodule\n"
    "module scanner(input clk, input btn_n, output [4:0] led, output uart_tx);\n"
    "  reg [7:0] lfsr = 8'h01;\n"
    "  always @(posedge clk) lfsr <= {lfsr[6:0], lfsr[7] ^ lfsr[5] ^ lfsr[4] ^ lfsr[3]};\n"
    "  wire a, b;\n"
    "  matcher m0(.clk(clk), .bit_in(lfsr[0] ^ btn_n), .hit(a));\n"
    "  matcher m1(.clk(clk), .bit_in(lfsr[7]), .hit(b));\n"
    "  assign led = {lfsr[4:2], a, b};\n"
    "  assign uart_tx = a & b;\n"
    "endmodule\n";

// Counts the cells of the module marked as top by their type, leaving names and connections out.
// Text that can't be decoded gives an empty map, so a caller must check for that before it
// compares two results, as two unreadable netlists would come out equal.
std::map<std::string, std::int64_t> topCellsByType(std::string_view netlist) {
  std::map<std::string, std::int64_t> cells;
  const auto decoded = YosysNetlist::decode(netlist);
  if (!decoded) return cells;
  // Netlists also list library modules beside the design. The attribute's value is tested as well
  // as its presence, so a module with top set to 0 is not counted.
  for (const auto& [name, module] : decoded->modules)
    if (const auto top = module.attributes.find("top"); top != module.attributes.end() && top->second.integerValue() == 1)
      for (const auto& [cellName, cell] : module.cells) ++cells[cell.type];
  return cells;
}

// Has no base fixture with a ready project. The test body makes its own folder, controller and
// request from the row it is given.
class BuildPlainSynthesisRealTools : public ::testing::TestWithParam<PlainSynthesisRow> {};

// Synthesizes the same sources twice, once through the controller and once with a bare yosys
// command, and requires equal cell counts by type. Whatever the controller adds to gather usage
// for each instance must therefore leave the design as it was.
TEST_P(BuildPlainSynthesisRealTools, TheBuiltNetlistHasTheCellsOfThePlainSynthesisAndUsagePerInstance) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  const auto& row = GetParam();
  test::TempFolder folder;
  test::writeSoCFolder(folder, ".");
  folder.write("rtl/lights.v", parameterizedCounters);
  folder.write("rtl/scanner.v", shiftAndMatch);
  auto project = Project::newProject(row.name, {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf,
                                     row.top, std::nullopt);
  // All rows share one folder with every design's sources in it. The explicit list keeps the other
  // designs out of the build.
  project.sources = row.sources;
  project.constraints = {"icebreaker.pcf"};
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  BuildController::Request request{ProjectFile::save(project, folder.path() / "design.quarnel").value()};
  request.through = BuildReport::Phase::synthesis;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->status(), Status::succeeded) << folder.read(*run->reports.front().logPath);

  std::string reads;
  // The sources are read in the row's order, the same list that the project was given.
  for (const auto& source : row.sources) reads += "read_verilog " + source + "; ";
  const auto yosys = controller.resolver.resolve("yosys").tool;
  ASSERT_TRUE(yosys);
  Collector lines;
  // Runs in the project folder, so the relative source names resolve there and plain.json lands
  // beside them, apart from the build's own netlist.
  const auto plain = Runner::run(
      {yosys->path, {"-q", "-p", reads + "synth_ice40 -top " + row.top + " -dsp -json plain.json"}, folder.path()},
      lines.handler());
  ASSERT_TRUE(plain && plain->succeeded()) << lines.text(Runner::Stream::standardError);
  const auto built = topCellsByType(folder.read("build/" + std::string(row.top) + ".json"));
  // An empty map on both sides would satisfy the equality below, so the built netlist must have
  // cells first.
  EXPECT_FALSE(built.empty());
  EXPECT_EQ(built, topCellsByType(folder.read("plain.json")));

  const auto& usage = run->reports.front().instances;
  ASSERT_TRUE(usage.has_value());
  const auto instance = InstanceUsage::rowForPath(row.instance, *usage);
  ASSERT_TRUE(instance) << row.instance;
  EXPECT_GT(instance->total.ff, 0);
}

// The last argument turns each row's name into the suffix of its test name. GoogleTest accepts
// just letters, digits and underscores there, so a row's name can't contain spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Designs, BuildPlainSynthesisRealTools,
    ::testing::Values(
        PlainSynthesisRow{"SoC", "soc", {"rtl/soc.v", "rtl/flash_reader.v", "rtl/uart_sender.v"}, "reader"},
        PlainSynthesisRow{"Lights", "lights", {"rtl/lights.v"}, "c0"},
        PlainSynthesisRow{"Scanner", "scanner", {"rtl/scanner.v"}, "m1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

/// A FIFO, a memory and a clock of the project on the iCEstick: one of each
/// left unconnected or fed by a net nothing declares, beside a FIFO and a
/// clock that the LEDs show.
const char* looseBlocks =
    "module blinky(input clk, output [4:0] led);\n"
    "  wire fast, spare;\n"
    "  pll16 u_clock (.clock_in(clk), .clock_out(fast), .locked());\n"
    "  pll16 u_pll (.clock_in(clk_pll), .clock_out(spare), .locked());\n"
    "  reg [23:0] count = 0;\n"
    "  always @(posedge fast) count <= count + 1;\n"
    "  buffer u_fifo (.clk(clk));\n"
    "  scratchpad u_ram (.clk(clk), .we(count[0]), .addr(count[10:0]), .din(count[15:0]), .dout());\n"
    "  wire [7:0] word;\n"
    "  buffer u_used (.clk(fast), .reset(1'b0), .wr_en(count[1]), .wr_data(count[9:2]), .full(), .almost_full(),\n"
    "                 .rd_en(count[0]), .rd_data(word), .empty(), .almost_empty());\n"
    "  assign led = word[4:0] ^ count[23:19];\n"
    "endmodule\n";

// Adds the three generated modules to the project. Each step starts from the project file the
// previous one returned, because starting again from the original would lose the blocks added
// before. The list of module names grows along with it. The first failure ends the chain and is
// returned as text.
std::expected<ProjectFile, std::string> withLooseBlocks(const ProjectFile& project) {
  const FifoRequest fifo{"buffer", 8, 512, std::nullopt, std::nullopt, std::nullopt};
  auto withFifo = FifoGenerator::add(fifo, project, {"blinky"});
  if (!withFifo) return std::unexpected(withFifo.error().message());
  MemoryRequest ram;
  ram.name = "scratchpad";
  ram.kind = MemoryRequest::Kind::singlePort;
  ram.width = 16;
  ram.depth = 2048;
  auto withRam = MemoryGenerator::add(ram, *withFifo, {"blinky", "buffer"});
  if (!withRam) return std::unexpected(withRam.error().message());
  const ClockRequest clock{"pll16", 12, "clk", std::nullopt, {{16, std::nullopt, std::nullopt}}, std::nullopt};
  // The planner is given a path in /usr/bin for whatever tool it asks for, without a check that it
  // exists. Tests that use this helper therefore first require icepll.
  const auto plan = PLLPlanner::run(clock, project.project.target, false, [](std::string_view tool) {
    return std::optional(std::filesystem::path("/usr/bin") / tool);
  });
  if (!plan) return std::unexpected(plan.error().message());
  // The request is stored with the frequency the PLL can reach instead of the one asked for. From
  // 12 MHz a ratio of 85/64 gives 15.9375 MHz, not 16.
  auto withClock = ClockGenerator::add(clock.withAchievedFrequencies(plan->achievedMHz()), *plan, *withRam,
                                       {"blinky", "buffer", "scratchpad"});
  if (!withClock) return std::unexpected(withClock.error().message());
  return *withClock;
}

// Covers two ways a block gets removed. u_pll takes its input from clk_pll, an undeclared name
// that Verilog turns into an undriven wire, and its output goes nowhere. u_fifo and u_ram have a
// real clock, but nothing reads their outputs. These are warnings, so all three phases must still
// succeed.
TEST_F(BuildControllerRealTools, GeneratedBlocksThatSynthesisRemovesAreWarningsNamingTheInstanceAndWhy) {
  QUARNEL_NEEDS_PROGRAMS("icepll");
  folder.write("src/blinky.v", looseBlocks);
  auto project = withLooseBlocks(request.project);
  ASSERT_TRUE(project) << project.error();
  request.project = *project;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded) << folder.read(*report.logPath);

  std::vector<BuildDiagnostic> removed;
  for (const auto& problem : run->reports.front().diagnostics)
    if (problem.message.starts_with("Synthesis removed u")) removed.push_back(problem);
  // Builds the expected warning from the two parts that vary. The line is that of the instance in
  // the top module, not one in the generated module's own file.
  const auto warning = [](std::string message, std::int64_t line) {
    return BuildDiagnostic{BuildDiagnostic::Severity::warning, std::move(message), "src/blinky.v", line,
                           std::nullopt, "yosys", BuildDiagnostic::Code::generatedBlockRemoved};
  };
  EXPECT_EQ(removed, (std::vector{
                         warning("Synthesis removed u_pll, the clock “pll16”: its input clock_in is undriven "
                                 "(nothing drives clk_pll), and its outputs drive nothing.",
                                 4),
                         warning("Synthesis removed u_fifo, the FIFO “buffer”: its outputs drive nothing.", 7),
                         warning("Synthesis removed u_ram, the memory “scratchpad”: its output drives nothing.", 8),
                     }));
  // The usage that shows them empty shows the connected ones built.
  const auto& usage = *run->reports.front().instances;
  // u_used is a second instance of the same FIFO module as u_fifo, so usage has to be told apart
  // by instance and not by module.
  for (const char* built : {"u_clock", "u_used"}) {
    const auto row = InstanceUsage::rowForPath(built, usage);
    ASSERT_TRUE(row) << built;
    EXPECT_FALSE(row->total.isEmpty()) << built;
  }
}

// A memory whose output drives nothing, its write enable a gate of the
// top's that a register of the top reads too: yosys names that gate after
// the memory's input port, and it is still the top's, so nothing of the
// memory is left.
TEST_F(BuildControllerRealTools, AMemoryWhoseOutputDrivesNothingIsRemovedWhateverItsInputsNetIsNamed) {
  // The gate count[3] ^ count[5] feeds both the memory's write enable and the register seen. It
  // stays in the netlist after the memory has gone, and counting it as the memory's would hide the
  // removal.
  folder.write("src/blinky.v",
               "module blinky(input clk, output [4:0] led);\n"
               "  reg [23:0] count = 0;\n"
               "  always @(posedge clk) count <= count + 1;\n"
               "  wire write = count[3] ^ count[5];\n"
               "  reg seen = 0;\n"
               "  always @(posedge clk) seen <= write;\n"
               "  scratch u_mem (.clk(clk), .we(write), .addr(count[11:1]), .din(count[23:8]), .dout());\n"
               "  assign led = {count[23:20], seen};\n"
               "endmodule\n");
  MemoryRequest ram;
  ram.name = "scratch";
  ram.kind = MemoryRequest::Kind::singlePort;
  ram.width = 16;
  ram.depth = 2048;
  auto project = MemoryGenerator::add(ram, request.project, {"blinky"});
  ASSERT_TRUE(project) << project.error().message();
  request.project = *project;
  request.through = BuildReportPhase::synthesis;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  const auto synthesis = run->reportForPhase(BuildReportPhase::synthesis);
  ASSERT_TRUE(synthesis && synthesis->status == Status::succeeded) << folder.read(*synthesis->logPath);
  std::vector<BuildDiagnostic> blocks;
  // Collects both codes, so a wrong report that only the memory's storage was lost would also
  // appear and fail the comparison.
  for (const auto& problem : synthesis->diagnostics)
    if (problem.code == BuildDiagnostic::Code::generatedBlockRemoved ||
        problem.code == BuildDiagnostic::Code::generatedMemoryRemoved)
      blocks.push_back(problem);
  EXPECT_EQ(blocks, (std::vector{BuildDiagnostic{
                        BuildDiagnostic::Severity::warning,
                        "Synthesis removed u_mem, the memory “scratch”: its output drives nothing.", "src/blinky.v", 7,
                        std::nullopt, "yosys", BuildDiagnostic::Code::generatedBlockRemoved}}));
}

/// Generated blocks in use on the iCEstick: a RAM whose output goes to
/// logic, a ROM straight to the pins, a font ROM whose pixel lights an LED,
/// and a FIFO whose read side is left open while its full flag drives one.
const char* usedBlocks =
    "module blinky(input clk, output [4:0] led);\n"
    "  reg [23:0] count = 0;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  wire [15:0] word;\n"
    "  scratch u_mem (.clk(clk), .we(count[0]), .addr(count[11:1]), .din(count[23:8]), .dout(word));\n"
    "  wire [7:0] shown;\n"
    "  pattern u_rom (.clk(clk), .addr(count[23:15]), .dout(shown));\n"
    "  wire pixel;\n"
    "  letters u_font (.clk(clk), .code(count[23:16]), .row(count[5:3]), .column(count[2:0]), .row_bits(),\n"
    "                  .pixel(pixel));\n"
    "  buffer u_fifo (.clk(clk), .reset(1'b0), .wr_en(count[2]), .wr_data(count[10:3]), .full(led[4]),\n"
    "                 .almost_full(), .rd_en(), .rd_data(), .empty(), .almost_empty());\n"
    "  assign led[0] = ^word;\n"
    "  assign led[2:1] = shown[1:0];\n"
    "  assign led[3] = pixel;\n"
    "endmodule\n";

// Adds a RAM, a ROM, a font ROM and a FIFO in turn, passing on the project file each step returns.
// It also writes the ROM's contents and a copy of the shipped font into the project folder, and
// does so before the generator that names the file runs.
std::expected<ProjectFile, std::string> withUsedBlocks(const ProjectFile& project, const test::TempFolder& folder) {
  MemoryRequest ram;
  ram.name = "scratch";
  ram.kind = MemoryRequest::Kind::singlePort;
  ram.width = 16;
  ram.depth = 2048;
  auto withRam = MemoryGenerator::add(ram, project, {"blinky"});
  if (!withRam) return std::unexpected(withRam.error().message());
  MemoryRequest rom;
  rom.name = "pattern";
  rom.width = 8;
  rom.depth = 512;
  rom.initFile = "fw/pattern.hex";
  std::string words;
  // The first words are 0b, 30 and 55. As 37 is odd, 256 successive words hold each byte value
  // once, so no output bit of the ROM is constant and the memory can't be reduced to fixed wires.
  for (int i = 0; i < 512; ++i) words += fmt::format("{:02x}\n", (i * 37 + 11) % 256);
  folder.write("fw/pattern.hex", words);
  auto withRom = MemoryGenerator::add(rom, *withRam, {"blinky", "scratch"});
  if (!withRom) return std::unexpected(withRom.error().message());
  const auto font = readFile(resourcesFolder() / "lat15-vga8.hex");
  if (!font) return std::unexpected(std::string("no shipped font"));
  folder.write("assets/lat15-vga8.hex", *font);
  auto withFont = FontROMGenerator::add({"letters", "assets/lat15-vga8.hex", FontROMRequest::Characters::ascii, {}},
                                        *withRom, {"blinky", "scratch", "pattern"});
  if (!withFont) return std::unexpected(withFont.error().message());
  const FifoRequest fifo{"buffer", 8, 512, std::nullopt, std::nullopt, std::nullopt};
  auto withFifo = FifoGenerator::add(fifo, *withFont, {"blinky", "scratch", "pattern", "letters"});
  if (!withFifo) return std::unexpected(withFifo.error().message());
  return *withFifo;
}

// Each block in use counts its block RAMs in its own row and is never
// called removed; the FIFO that nothing reads keeps its pointers, and is
// said to have lost its memory.
TEST_F(BuildControllerRealTools, GeneratedBlocksInUseCountTheirRAMsAndAFifoNothingReadsLosesItsMemory) {
  folder.write("src/blinky.v", usedBlocks);
  auto project = withUsedBlocks(request.project, folder);
  ASSERT_TRUE(project) << project.error();
  request.project = *project;
  // Placement is needed because the last checks compare synthesis's RAM count with what nextpnr
  // placed.
  request.through = BuildReportPhase::placeAndRoute;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->status(), Status::succeeded) << folder.read(*run->reports.back().logPath);

  std::vector<BuildDiagnostic> blocks;
  // Looks through the reports of both phases, so a warning repeated by placement would break the
  // expected single entry.
  for (const auto& report : run->reports)
    for (const auto& problem : report.diagnostics)
      if (problem.code == BuildDiagnostic::Code::generatedBlockRemoved ||
          problem.code == BuildDiagnostic::Code::generatedMemoryRemoved)
        blocks.push_back(problem);
  EXPECT_EQ(blocks, (std::vector{BuildDiagnostic{
                        BuildDiagnostic::Severity::warning,
                        "u_fifo, the FIFO “buffer”, kept part of its logic but lost its memory: nothing reads its "
                        "data output (rd_data), so synthesis removed the memory.",
                        "src/blinky.v", 11, std::nullopt, "yosys", BuildDiagnostic::Code::generatedMemoryRemoved}}));

  const auto usage = *run->reportForPhase(BuildReportPhase::synthesis)->instances;
  // An instance without a row gives -1, which keeps a missing FIFO from passing the later check
  // for zero RAMs.
  const auto ram = [&](const char* path) {
    const auto row = InstanceUsage::rowForPath(path, usage);
    return row ? row->total.ram : -1;
  };
  EXPECT_GT(ram("u_mem"), 0);
  EXPECT_GT(ram("u_rom"), 0);
  // Three row bits give eight bytes for each character. The 95 printable ASCII characters need 760
  // bytes and 128 would need 1024. An iCE40 block RAM holds 512 bytes, so two are needed in either
  // case.
  EXPECT_EQ(ram("u_font"), 2);
  EXPECT_EQ(ram("u_fifo"), 0);
  // The full flag drives an LED, so the logic behind it must survive even though the memory is
  // gone.
  EXPECT_FALSE(InstanceUsage::rowForPath("u_fifo", usage)->total.isEmpty());
  // The empty path is the top itself, and own leaves out what its instances use. A block RAM
  // counted here would mean that one was credited to the top and not to its block.
  EXPECT_EQ(InstanceUsage::rowForPath("", usage)->own.ram, 0);
  // The three blocks account for the whole total, so no RAM is counted twice or left without an
  // owner.
  EXPECT_EQ(ram("u_mem") + ram("u_rom") + ram("u_font"), usage.totals.ram);
  // The placed design holds every one of them.
  const auto placed = *run->reportForPhase(BuildReportPhase::placeAndRoute)->utilization;
  const auto rams = std::ranges::find(placed, "ICESTORM_RAM", &BuildReport::Resource::name);
  ASSERT_NE(rams, placed.end());
  // Agreement with the placer shows that the count from synthesis is the real one and not merely
  // consistent with itself.
  EXPECT_EQ(rams->used, usage.totals.ram);
}

// The PCF's clock at 12 MHz, the project's at 16: the project's replaces
// it, and nextpnr times the PLL's output from 16 MHz (85/64 of it).
TEST_F(BuildControllerRealTools, AConstraintsClockFrequencyTheProjectsReplacesIsSaidAndTimesThePLL) {
  QUARNEL_NEEDS_PROGRAMS("icepll");
  folder.write("src/blinky.v",
               "module blinky(input clk, output [4:0] led);\n"
               "  wire fast;\n"
               "  pll16 u_clock (.clock_in(clk), .clock_out(fast), .locked());\n"
               "  reg [23:0] count = 0;\n"
               "  always @(posedge fast) count <= count + 1;\n"
               "  assign led = count[23:19];\n"
               "endmodule\n");
  folder.write("constraints/icestick.pcf", std::string(test::icestickPins) + "set_frequency clk 12\n");
  auto project = withLooseBlocks(request.project);
  ASSERT_TRUE(project) << project.error();
  project->project.flow.nextpnr.freqMHz = 16.0;
  // Saved under a second name in the same folder, so relative paths to the sources and constraints
  // still lead to the same files.
  request.project = *ProjectFile::save(project->project, folder.path() / "sixteen.quarnel");
  request.through = BuildReportPhase::placeAndRoute;
  const auto run = controller.run(request);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  const auto placement = run->reportForPhase(BuildReportPhase::placeAndRoute);
  ASSERT_TRUE(placement && placement->timing) << folder.read(*run->reports.back().logPath);
  const auto said = std::ranges::find_if(placement->diagnostics, [](const BuildDiagnostic& problem) {
    return problem.message.starts_with("Project Settings ▸ Build ▸ Clock (16 MHz) replaces the 12 MHz that "
                                       "constraints/icestick.pcf gives clk:");
  });
  ASSERT_NE(said, placement->diagnostics.end()) << folder.read(*placement->logPath);
  EXPECT_EQ(said->severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(said->line, 7);
  std::vector<double> targets;
  // A clock without a target counts as 0, which can't come near the frequency looked for.
  for (const auto& clock : placement->timing->clocks) targets.push_back(clock.targetMHz.value_or(0));
  // From 16 MHz the PLL's output is 16 × 85 / 64 = 21.25 MHz. Had the file's 12 MHz been used it
  // would be 15.9375, far outside the tolerance of 0.02, which leaves room just for rounding.
  EXPECT_TRUE(std::ranges::any_of(targets, [](double target) { return std::abs(target - 16.0 * 85 / 64) < 0.02; }))
      << folder.read(*placement->logPath);
}

}  // namespace
}  // namespace quarnel

