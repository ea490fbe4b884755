// A project made from the shipped blinky template on each shipped board
// builds to a bitstream with each LED and button on its pin, and its
// testbench passes.
#include "common/TestSupport.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/NewProjectModel.hpp"
#include "workspace/ShippedTemplateProject.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct BlinkyBoard {
  std::string name;
  std::string id;
  std::string package;
  std::vector<std::string> outputs;  ///< the LEDs' pins, then the UART's
  std::vector<std::string> inputs;   ///< the clock's, the buttons', the UART's
};

void PrintTo(const BlinkyBoard& board, std::ostream* out) { *out << board.name; }

std::string fileText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

class NewProjectRealTools : public testing::TestWithParam<BlinkyBoard> {};

// The iCEBreaker's own red and green LEDs and its user button belong to
// the light as much as the snap-off's five LEDs and three buttons.
INSTANTIATE_TEST_SUITE_P(
    Boards, NewProjectRealTools,
    testing::Values(BlinkyBoard{"ICEstick", "lattice.icestick", "tq144", {"99", "98", "97", "96", "95", "8"}, {"21", "9"}},
                    BlinkyBoard{"ICEBreaker",
                                "1bitsquared.icebreaker",
                                "sg48",
                                {"11", "37", "26", "27", "25", "23", "21", "9"},
                                {"35", "10", "20", "19", "18", "6"}}),
    [](const auto& info) { return info.param.name; });

TEST_P(NewProjectRealTools, BlinkyBuildsPlacesEveryLEDAndButtonAndPasses) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icebox_vlog", "iverilog", "vvp", "git");
  const auto& board = GetParam();
  test::TempFolder place;
  ManualExecutor main;
  test::ShippedTemplateProject creator(main, place.path());
  ASSERT_TRUE(creator.loaded());
  auto& model = creator.model;
  model.setBoardID(board.id);
  ASSERT_EQ(model.templateID.get(), "blinky");
  ASSERT_TRUE(model.isGitAvailable());
  const auto made = creator.create();
  ASSERT_TRUE(made) << made.error();
  const fs::path folder = *made;

  // One commit holds the new project, and nothing is left out of it.
  const auto history = test::runShell("cd '" + folder.string() + "' && git log --format=%s && git status --porcelain");
  EXPECT_EQ(history.output, std::string(NewProjectModel::firstCommitMessage) + "\n");
  const auto tracked = test::runShell("cd '" + folder.string() + "' && git ls-files");
  for (const char* file : {"src/top.v", "sim/top_tb.v", ".gitignore"})
    EXPECT_TRUE(tracked.output.contains(file)) << tracked.output;

  // The design reads as written by hand: widths worked out, no condition
  // that is always true, no mask of nothing but zeros.
  for (const char* file : {"src/top.v", "sim/top_tb.v"}) {
    const auto text = fileText(folder / file);
    for (const char* machine : {"\\{\\{", "\\[[0-9]+-1:0\\]", "if \\([01]\\)", "\\^ [0-9]+'b0+\\b"})
      EXPECT_FALSE(std::regex_search(text, std::regex(machine))) << file << " holds " << machine << ":\n" << text;
  }

  auto workspace = WorkspaceModel::create(folder, main, test::installedToolServices());
  bool loaded = false;
  workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return loaded && workspace->project.get().has_value(); }, 20s));
  const auto idle = [&] { return !workspace->isBuilding.get() && !workspace->isSimulating.get(); };
  ASSERT_TRUE(workspace->builds().build());
  ASSERT_TRUE(test::pumpUntil(main, idle, 180s));
  ASSERT_TRUE(workspace->lastRun.get()) << workspace->console.buffer().plainText();
  const auto& run = workspace->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << workspace->console.buffer().plainText();
  const auto bitstream = folder / run.bitstreamPath(false).value_or("-");
  EXPECT_TRUE(fs::exists(bitstream));

  // The placed design read back from the .asc: every LED and the UART echo
  // go out on their pins, the clock and every button come in on theirs.
  const auto asc = fs::path(bitstream).replace_extension(".asc");
  ASSERT_TRUE(fs::exists(asc)) << asc;
  const auto netlist =
      test::runShell("icebox_vlog -l -d " + board.package + " " + asc.string(), test::ShellErrors::leftAlone);
  ASSERT_EQ(netlist.status, 0) << netlist.output;
  for (const auto& pin : board.outputs)
    EXPECT_TRUE(std::regex_search(netlist.output, std::regex("output\\s+pin_" + pin + "\\b"))) << pin;
  for (const auto& pin : board.inputs)
    EXPECT_TRUE(std::regex_search(netlist.output, std::regex("input\\s+pin_" + pin + "\\b"))) << pin;

  ASSERT_TRUE(workspace->simulation().simulate("sim/top_tb.v"));
  ASSERT_TRUE(test::pumpUntil(main, idle, 120s));
  ASSERT_TRUE(workspace->lastSimulation.get());
  EXPECT_EQ(workspace->lastSimulation->value().status, SimulationRun::Status::passed)
      << workspace->console.buffer().plainText();
  // The dump stays with the build's outputs, and the viewer finds it there.
  EXPECT_EQ(workspace->simulation().lastWaveformURL(), folder / "build" / "top_tb.vcd");
}

// A New Project on the iCEBreaker whose design runs on the UP5K's own
// oscillator: the board's "set_frequency clk 12" and the Build ▸ Clock that
// New Project wrote are said to be unused, in a note rather than as the
// user's mistake, with one step that drops both. The next build has
// nothing to say of either, and still times the oscillator at its 48 MHz.
TEST(NewProjectOnTheOscillatorRealTools, TheBoardsClockLineAndBuildClockAreUnusedAndDroppedInOneStep) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  test::TempFolder place;
  ManualExecutor main;
  test::ShippedTemplateProject creator(main, place.path());
  ASSERT_TRUE(creator.loaded());
  creator.model.setBoardID("1bitsquared.icebreaker");
  creator.model.setTemplateID("");
  const auto made = creator.create();
  ASSERT_TRUE(made) << made.error();
  const fs::path folder = *made;
  const auto pcf = "constraints/icebreaker.pcf";
  ASSERT_TRUE(fileText(folder / pcf).contains("\nset_frequency clk 12\n")) << fileText(folder / pcf);
  test::writeFile(folder / "src/top.v",
                  "module top(output [1:0] led);\n  wire int_osc;\n"
                  "  SB_HFOSC u_osc (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(int_osc));\n"
                  "  reg [23:0] count = 0;\n  always @(posedge int_osc) count <= count + 1'b1;\n"
                  "  assign led = count[23:22];\nendmodule\n");

  auto workspace = WorkspaceModel::create(folder, main, test::installedToolServices());
  bool loaded = false;
  workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return loaded && workspace->project.get().has_value(); }, 20s));
  ASSERT_EQ(workspace->project.get()->project.flow.nextpnr.freqMHz, 12) << "New Project's Build ▸ Clock";
  const auto build = [&] {
    EXPECT_TRUE(workspace->builds().build());
    EXPECT_TRUE(test::pumpUntil(main, [&] { return !workspace->isBuilding.get(); }, 180s));
    EXPECT_TRUE(workspace->lastRun.get());
    EXPECT_EQ(workspace->lastRun->value().status(), BuildReport::Status::succeeded)
        << workspace->console.buffer().plainText();
    return workspace->problems().sortedProblems();
  };
  const auto coded = [](const std::vector<BuildDiagnostic>& problems, BuildDiagnostic::Code code) {
    std::vector<BuildDiagnostic> found;
    for (const auto& problem : problems)
      if (problem.code == code) found.push_back(problem);
    return found;
  };
  const auto problems = build();
  for (const auto code : {BuildDiagnostic::Code::clockNetMissing, BuildDiagnostic::Code::clockPassedOver})
    EXPECT_EQ(coded(problems, code), std::vector<BuildDiagnostic>{}) << jsonName(code);
  const auto unused = coded(problems, BuildDiagnostic::Code::unusedClockSettings);
  ASSERT_EQ(unused.size(), 1u) << workspace->console.buffer().plainText();
  EXPECT_EQ(unused[0].severity, BuildDiagnostic::Severity::info);
  EXPECT_EQ(unused[0].message,
            "The design's clocks all come from the internal oscillator u_osc (SB_HFOSC, 48 MHz), and nextpnr times "
            "them at the oscillator's own rate: the clock frequency the constraints give “clk” (a net the design "
            "doesn't have) and Project Settings ▸ Build ▸ Clock (12 MHz) are unused.");
  const auto explanation = workspace->problems().explainProblem(unused[0]);
  ASSERT_TRUE(explanation);
  EXPECT_EQ(explanation->advice.find("Name the clock"), std::string::npos) << explanation->advice;
  ASSERT_EQ(explanation->fixes,
            (std::vector{ProblemFix{ProblemFix::DropClockSettings{{{pcf, "clk"}}, true}}}));

  EXPECT_TRUE(workspace->problems().performFix(explanation->fixes.front()));
  ASSERT_TRUE(test::pumpUntil(main, [&] { return !workspace->project.get()->project.flow.nextpnr.freqMHz; }, 20s));
  const auto after = fileText(folder / pcf);
  EXPECT_FALSE(after.contains("set_frequency")) << after;
  EXPECT_TRUE(after.contains("\nset_io -nowarn clk 35\n")) << "the board's pin stays named";

  const auto again = build();
  EXPECT_EQ(coded(again, BuildDiagnostic::Code::unusedClockSettings), std::vector<BuildDiagnostic>{});
  EXPECT_EQ(coded(again, BuildDiagnostic::Code::clockNetMissing), std::vector<BuildDiagnostic>{});
  const auto placed = workspace->lastRun->value().reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(placed && placed->timing);
  ASSERT_EQ(placed->timing->clocks.size(), 1u);
  EXPECT_EQ(placed->timing->clocks[0].boardMHz, 48);
}

}  // namespace
}  // namespace quarnel
