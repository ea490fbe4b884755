/*
 * Checks that build outputs which are missing, empty or cut short are caught even though the tool
 * exited with 0. The first tests give ArtifactCheck texts and bytes directly. The fixture then
 * runs a whole build loop with shell scripts in place of the tools, one of them bad, and expects
 * its phase to fail with a message naming the cause. Free disk space comes from a function the
 * tests replace, since a nearly full disk changes the diagnosis, and the last test expects a run
 * to be refused before it starts.
 */
#include "flow/ArtifactCheck.hpp"
#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"

#include "common/BuildOutputFakes.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Flaw = ArtifactCheck::Flaw;
using Code = BuildDiagnostic::Code;
using Phase = BuildReport::Phase;

// At most the text's size may be taken off: a larger number wraps around in the unsigned
// subtraction, and substr would return the whole text.
std::string placementWithout(std::size_t lastBytes) {
  const auto text = test::fakePlacementText();
  return text.substr(0, text.size() - lastBytes);
}

TEST(ArtifactCheck, ANetlistMustBeOneClosedObject) {
  // The brackets and the escaped quote inside the string must not count towards nesting, and the
  // newline after the object is allowed.
  EXPECT_EQ(ArtifactCheck::netlist("{\"modules\": {\"a\": [1, \"}]\\\"\"]}}\n"), std::nullopt);
  // White space alone is reported as empty, not as cut short.
  EXPECT_EQ(ArtifactCheck::netlist(" \n"), Flaw::empty);
  // Besides real cuts these hold a brace too many, a second object and trailing text: anything but
  // exactly one closed object gets the same flaw.
  for (const char* cut : {"{\"modules\": {\"a\": [1, 2", "{\"modules\": \"unterminated", "{\"a\": 1}}", "{} {}", "[]x"})
    EXPECT_EQ(ArtifactCheck::netlist(cut), Flaw::cutShort) << cut;
}

TEST(ArtifactCheck, APlacementMustHoldEveryTileOfItsGridWhole) {
  EXPECT_EQ(ArtifactCheck::ice40Placement(test::fakePlacementText()), std::nullopt);
  EXPECT_EQ(ArtifactCheck::ice40Placement(""), Flaw::empty);
  // An IO tile is a header line and 16 rows of 18 bits, each with its newline: 13 + 16 * 19 = 317
  // bytes.
  const std::size_t tile = std::string(".io_tile 1 2\n").size() + 16 * 19;
  // Removing 19 bytes takes exactly the last row, so no line looks broken and only the row count
  // shows the loss. Removing a whole tile leaves each remaining tile complete, so the grid has to
  // be checked as well, and without the device line its size is unknown.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"mid-line", placementWithout(5)},
           {"a row short", placementWithout(19)},
           {"the last tile gone", placementWithout(tile)},
           {"no device line", test::fakePlacementText().substr(std::string(".comment fake nextpnr\n.device 1k\n").size())},
       })
    EXPECT_EQ(ArtifactCheck::ice40Placement(text), Flaw::cutShort) << name;
}

TEST(ArtifactCheck, ABitstreamHasItsChipsSizeAndEndsWithTheWakeUp) {
  // The length is given because the bytes end in a zero, which would otherwise end the string
  // early.
  const std::string end("\x01\x06\x00", 3);
  const auto asc = test::fakePlacementText();  // a 1k part: 32220 bytes
  // 32217 zero bytes and the 3 of the ending make the 32220 the 1k part needs.
  EXPECT_EQ(ArtifactCheck::ice40Bitstream(std::string(32217, '\0') + end, asc), std::nullopt);
  EXPECT_EQ(ArtifactCheck::ice40Bitstream(std::string(16000, '\0') + end, asc), Flaw::cutShort);
  EXPECT_EQ(ArtifactCheck::ice40Bitstream(std::string(16000, '\0') + end, std::nullopt), std::nullopt)
      << "without the placement only the smallest part's size is known";
  // The size is right here, but the ending is missing, so size alone is not enough.
  EXPECT_EQ(ArtifactCheck::ice40Bitstream(std::string(32220, '\0'), asc), Flaw::cutShort);
  EXPECT_EQ(ArtifactCheck::ice40Bitstream("", asc), Flaw::empty);
}

/// A phase whose tool exits 0 with its output missing or cut short.
struct BadOutput {
  std::string name;
  Phase phase;
  std::string body;  ///< of the phase's tool
  // Bytes reported as free; the default of 1 GiB is enough that the disk is not blamed.
  std::uintmax_t free = 1ull << 30;
  Code code = Code::outputIncomplete;
  std::string message;
};

// Googletest finds this by the argument's type and prints the row's name instead of its raw bytes.
void PrintTo(const BadOutput& row, std::ostream* out) { *out << row.name; }

class ArtifactCheckLoop : public ::testing::TestWithParam<BadOutput> {
 protected:
  test::TempFolder folder;
  BuildController controller;

  // Builds a complete three-phase loop by hand, without a project file or planning. The phase
  // under test gets the row's script and the others get scripts that write good output, so the
  // phases before it succeed.
  BuildController::Loop loop(const BadOutput& row) {
    BuildController::Loop loop;
    // The scripts write by redirection, which does not create folders, so build has to exist
    // first.
    fs::create_directories(folder.path() / "build");
    loop.folder = folder.path();
    loop.wall = WriteWall::around(folder.path(), WriteWall::Trusted::no);
    loop.runId = Uuid::random();
    loop.project.target = {"ice40", "hx1k", "tq144", std::nullopt};
    loop.plan.family = "ice40";
    loop.plan.artifacts = {"build", "build/top.json", "build/top.asc", "build/top.bin", "build/report.json"};
    // The order here is the order of the plan: each phase comes after the one whose output it
    // would read.
    const std::vector<std::pair<Phase, std::string>> steps{{Phase::synthesis, test::writesNetlist("build/top.json")},
                                                           {Phase::placeAndRoute, test::writesPlacement("build/top.asc")},
                                                           {Phase::pack, test::writesBitstream("build/top.bin")}};
    const std::map<Phase, std::string> names{
        {Phase::synthesis, "yosys"}, {Phase::placeAndRoute, "nextpnr-ice40"}, {Phase::pack, "icepack"}};
    for (const auto& [phase, body] : steps) {
      const auto& name = names.at(phase);
      loop.tools[name] = test::writeTool(folder, name, phase == row.phase ? row.body : body);
      // The plan and the report have separate phase enums, so the phase is translated for the
      // plan's step.
      loop.plan.steps.push_back({phase == Phase::synthesis       ? BuildPlan::Phase::synthesis
                                 : phase == Phase::placeAndRoute ? BuildPlan::Phase::placeAndRoute
                                                                 : BuildPlan::Phase::pack,
                                 name,
                                 {}});
    }
    return loop;
  }
};

TEST_P(ArtifactCheckLoop, FailsItsPhaseNamingTheCause) {
  const auto& row = GetParam();
  controller.freeSpace = [free = row.free](const fs::path&) { return std::optional(free); };
  std::vector<std::string> lines;
  const auto result = controller.runLoop(loop(row), [&](const BuildController::Event& event) {
    if (auto* output = std::get_if<BuildController::Output>(&event)) lines.push_back(output->line.text);
  }, {});
  ASSERT_FALSE(result.reports.empty());
  // The failing phase must be the last one reported, which shows that the loop stops there and
  // does not run the later tools.
  const auto& last = result.reports.back();
  EXPECT_EQ(last.phase, row.phase);
  EXPECT_EQ(last.status, BuildReport::Status::failed);
  ASSERT_FALSE(last.diagnostics.empty());
  EXPECT_EQ(last.diagnostics.back().code, row.code);
  EXPECT_EQ(last.diagnostics.back().message, row.message);
  ASSERT_FALSE(lines.empty());
  // The console ends with the same sentence as the diagnostic, so the two must be built from one
  // message.
  EXPECT_EQ(lines.back(), "ERROR: " + row.message);
}

// The fullDisk row runs the same script as truncatedNetlist; only the free space differs, 12000
// bytes against 1 GiB. That alone turns the code into diskFull and puts the disk's sentence before
// the one about the file.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ArtifactCheckLoop,
    ::testing::Values(
        BadOutput{"missingNetlist", Phase::synthesis, "echo synthesized\n", 1ull << 30, Code::outputIncomplete,
                  "yosys finished without writing build/top.json."},
        BadOutput{"truncatedNetlist", Phase::synthesis, "printf '{\"modules\": {\"top\": {' > build/top.json\n",
                  1ull << 30, Code::outputIncomplete,
                  "yosys left build/top.json cut short: the file ends before it is complete."},
        BadOutput{"emptyPlacement", Phase::placeAndRoute, ": > build/top.asc\n", 1ull << 30, Code::outputIncomplete,
                  "nextpnr-ice40 left build/top.asc empty."},
        BadOutput{"shortBitstream", Phase::pack, "head -c 4096 /dev/zero > build/top.bin\n", 1ull << 30,
                  Code::outputIncomplete, "icepack left build/top.bin cut short: the file ends before it is complete."},
        BadOutput{"fullDisk", Phase::synthesis, "printf '{\"modules\": {\"top\": {' > build/top.json\n", 12000,
                  Code::diskFull,
                  "The disk is full: only 12 KB are free on the disk that holds the project. Free some space and "
                  "build again. yosys left build/top.json cut short: the file ends before it is complete."}),
    [](const auto& info) { return info.param.name; });

TEST(ArtifactCheckRun, ARunOnAFullDiskIsRefusedBeforeItWritesAnything) {
  test::TempFolder folder;
  folder.write("src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
  folder.write("constraints/board.pcf", "set_io clk 21\nset_io led 99\n");
  auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                     "blinky", std::nullopt);
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  // With both search lists empty, only the overrides below can be found, so tools installed on the
  // machine cannot affect the result.
  controller.resolver.wellKnownFolders = {};
  controller.resolver.pathFolders = {};
  for (const auto* name : {"yosys", "nextpnr-ice40", "icepack"})
    controller.resolver.overrides[name] = test::writeTool(folder, name, "exit 0\n");
  // 4096 bytes, shown as 4 KB in the message, is too little to start a run.
  controller.freeSpace = [](const fs::path&) { return std::optional<std::uintmax_t>(4096); };
  BuildController::Request request;
  request.project = *ProjectFile::save(project, folder.path() / "blinky.quarnel");
  const auto run = controller.run(request);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), BuildController::Failure{BuildController::Failure::DiskFull{4096}});
  EXPECT_EQ(run.error().message(),
            "The disk is full: only 4 KB are free on the disk that holds the project. Free some space and build again.");
  // Even the output folder must not exist, which shows the refusal comes before the first write.
  EXPECT_FALSE(fs::exists(folder.path() / "build"));
  // Zero bytes has its own wording instead of "only 0 KB".
  EXPECT_EQ(ArtifactCheck::diskFullSentence(0),
            "The disk is full: no space is left on the disk that holds the project. Free some space and build again.");
}

}  // namespace
}  // namespace quarnel
