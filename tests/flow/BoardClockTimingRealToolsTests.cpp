// Builds whose clocks the board's oscillators drive, through the design's
// own buffers, gates and PLLs, judged at the frequency the board runs them
// at, through the installed yosys, nextpnr-ice40 and icepll.

#include "boards/BoardDefinition.hpp"
#include "flow/BoardClockTiming.hpp"
#include "flow/BuildController.hpp"
#include "generation/clocks/ClockGenerator.hpp"

#include "BuildFixtures.hpp"
#include "common/TestSupport.hpp"
#include "support/DecimalText.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace quarnel {
namespace {

double megahertzToATenth(double frequency) { return std::round(frequency * 10) / 10; }

std::optional<BoardDefinition> shippedBoard(std::string_view id) {
  const auto bytes = readFile(resourcesFolder() / "packs/quarnel.boards/boards" / (std::string(id) + ".fpgaboard"));
  if (!bytes) return std::nullopt;
  auto board = BoardDefinition::load(*bytes);
  if (!board) return std::nullopt;
  return std::move(*board);
}

// The frequencies that nextpnr times a placed build's clocks at, each to a
// tenth of a MHz: it states a frequency from the period it rounds to
// picoseconds.
std::multiset<double> timedClocks(const ProjectFile& file, const std::vector<BoardClock>& boardClocks,
                                  const test::TempFolder& folder) {
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  BuildController::Request request{file};
  request.through = BuildReport::Phase::placeAndRoute;
  request.boardClocks = boardClocks;
  const auto run = controller.run(request);
  EXPECT_TRUE(run.has_value()) << run.error().message();
  if (!run) return {};
  const auto placement = run->reportForPhase(BuildReport::Phase::placeAndRoute);
  EXPECT_TRUE(placement && placement->timing) << folder.read(*run->reports.back().logPath);
  if (!placement || !placement->timing) return {};
  std::multiset<double> required;
  for (const auto& timed : placement->timing->clocks) required.insert(megahertzToATenth(timed.targetMHz.value_or(0)));
  return required;
}

/// The iCEBreaker counter on a 48 MHz PLL output, timed from the board's
/// definition or from the clock's own plan, when the constraints give the
/// clock pin no frequency (as most public designs' PCF files don't).
struct ClockFrequencyRow {
  const char* name;
  bool onTheBoard;
};

class BuildClockFrequencyRealTools : public ::testing::TestWithParam<ClockFrequencyRow> {};

TEST_P(BuildClockFrequencyRealTools, EveryClockIsTimedAtItsRealFrequency) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  const auto& boardClock = board->clocks.at(0);

  test::TempFolder folder;
  auto project = Project::newProject("Counter", board->target, ConstraintFormat::pcf, "top",
                                     GetParam().onTheBoard ? std::optional(board->id) : std::nullopt);
  project.sources = {"src/top.v"};
  auto file = ProjectFile::save(project, folder.path() / "counter.quarnel");
  ASSERT_TRUE(file);
  ClockRequest clock{"pll48", boardClock.frequencyMHz, "clk", boardClock.pin, {{48, std::nullopt, std::nullopt}},
                     std::nullopt};
  clock = PLLPlanner::keepingInputClock(clock, board->target);
  const auto plan = PLLPlanner::run(clock, board->target, [](std::string_view tool) {
    return std::optional(std::filesystem::path("/usr/bin") / tool);
  });
  ASSERT_TRUE(plan) << plan.error().message();
  auto added = ClockGenerator::add(clock, *plan, *file, {"top"});
  ASSERT_TRUE(added) << added.error().message();
  const auto& stored = added->project.clocks->at(0);
  std::string block = *ClockGenerator::instanceText(stored, "clk");
  for (std::size_t i = 0; i < stored.outputs.size(); ++i) {
    const auto n = std::to_string(i);
    block += "\nreg [25:0] count" + n + " = 0;\nalways @(posedge " + ClockGenerator::outputWire(stored, i) +
             ") count" + n + " <= count" + n + " + 1'b1;\nassign led[" + n + "] = count" + n + "[25];";
  }
  const auto last = std::to_string(stored.outputs.size() - 1);
  folder.write("src/top.v", *ClockGenerator::insertingInstance(
                                block, "top", "module top (input wire clk, output wire [" + last + ":0] led);\nendmodule\n"));
  folder.write("constraints/top.pcf", "set_io -nowarn clk 35\nset_io -nowarn led[0] 26\nset_io -nowarn led[1] 27\n");

  const auto required = timedClocks(*added, GetParam().onTheBoard ? board->clocks : std::vector<BoardClock>{}, folder);
  std::multiset<double> real;
  for (std::size_t i = 0; i < stored.outputs.size(); ++i) real.insert(megahertzToATenth(stored.effectiveMHz(i)));
  EXPECT_EQ(required, real);
  EXPECT_TRUE(required.contains(48));
}

// A sum of wide registers that the UP5K runs at about 44 MHz: it fails at
// the 48 MHz that a PLL makes of the iCEBreaker's 12 MHz.
const char* slowSums =
    "reg [35:0] a = 0, b = 1, c = 2, s = 0;\n"
    "always @(posedge pll48_clk) begin\n"
    "  a <= a + 1'b1; b <= b + a; c <= c ^ b;\n"
    "  s <= (a + b) ^ (c + {a[17:0], b[35:18]});\n"
    "end\n"
    "assign led = s[35:31];";

/// An iCEBreaker project whose top runs `logic` on the output of a PLL of
/// the board's 12 MHz planned for `outputMHz`, its project clock at
/// `projectMHz`, its PCF's lines `pcf`.
std::optional<ProjectFile> pllProject(const test::TempFolder& folder, const BoardDefinition& board,
                                      std::optional<double> projectMHz, double outputMHz, std::string_view logic,
                                      std::string_view pcf) {
  auto project = Project::newProject("Sums", board.target, ConstraintFormat::pcf, "top", board.id);
  project.sources = {"src/top.v"};
  project.flow.nextpnr.freqMHz = projectMHz;
  auto file = ProjectFile::save(project, folder.path() / "sums.quarnel");
  if (!file) return std::nullopt;
  const auto& boardClock = board.clocks.at(0);
  const auto name = "pll" + formatDecimal(outputMHz, 0);
  auto clock = PLLPlanner::keepingInputClock(
      ClockRequest{name, boardClock.frequencyMHz, "clk", boardClock.pin, {{outputMHz, std::nullopt, std::nullopt}},
                   std::nullopt},
      board.target);
  const auto plan = PLLPlanner::run(clock, board.target, [](std::string_view tool) {
    return std::optional(std::filesystem::path("/usr/bin") / tool);
  });
  if (!plan) return std::nullopt;
  auto added = ClockGenerator::add(clock.withAchievedFrequencies(plan->achievedMHz()), *plan, *file, {"top"});
  if (!added) return std::nullopt;
  const auto& stored = added->project.clocks->at(0);
  folder.write("src/top.v", *ClockGenerator::insertingInstance(
                                *ClockGenerator::instanceText(stored, "clk") + "\n" + std::string(logic), "top",
                                "module top (input wire clk, output wire [4:0] led);\nendmodule\n"));
  folder.write("constraints/top.pcf", std::string(pcf) +
                                          "set_io led[0] 26\nset_io led[1] 27\nset_io led[2] 25\n"
                                          "set_io led[3] 23\nset_io led[4] 21\n");
  return *added;
}

/// A run through placement and its placement's report, which has timing.
struct Placed {
  BuildRun run;
  BuildReport placement;
};

/// Places an iCEBreaker project with the board's clocks.
std::optional<Placed> placedOnTheBoard(const ProjectFile& file, const BoardDefinition& board,
                                       const test::TempFolder& folder,
                                       std::optional<BuildController::Sweep> sweep = std::nullopt) {
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  BuildController::Request request{file};
  request.through = BuildReport::Phase::placeAndRoute;
  request.boardClocks = board.clocks;
  request.sweep = sweep;
  auto run = controller.run(request);
  EXPECT_TRUE(run) << run.error().message();
  if (!run) return std::nullopt;
  auto placement = run->reportForPhase(BuildReport::Phase::placeAndRoute);
  EXPECT_TRUE(placement && placement->timing)
      << (run->reports.back().logPath ? folder.read(*run->reports.back().logPath) : "no log");
  if (!placement || !placement->timing) return std::nullopt;
  return Placed{std::move(*run), std::move(*placement)};
}

std::vector<BuildDiagnostic> problemsCoded(const BuildReport& report, BuildDiagnostic::Code code) {
  std::vector<BuildDiagnostic> found;
  for (const auto& problem : report.diagnostics)
    if (problem.code == code) found.push_back(problem);
  return found;
}

BuildReport::ClockTiming timedClock(const BuildReport& report, std::string_view name) {
  const auto& clocks = report.timing->clocks;
  const auto found = std::ranges::find(clocks, name, &BuildReport::ClockTiming::name);
  return found == clocks.end() ? BuildReport::ClockTiming{} : *found;
}

/// The one problem of `code` in the report, checked to be there once.
BuildDiagnostic problemCoded(const BuildReport& report, BuildDiagnostic::Code code) {
  const auto found = problemsCoded(report, code);
  EXPECT_EQ(found.size(), 1u) << jsonName(code);
  return found.empty() ? BuildDiagnostic{} : found.front();
}

std::string passedOverText(std::string_view projectMHz, std::string_view port, std::string_view pin) {
  return "Project Settings ▸ Build ▸ Clock (" + std::string(projectMHz) + " MHz) is passed over for " +
         std::string(port) + " (12 MHz, pin " + std::string(pin) +
         "): the board's oscillator runs it there, and the build times it, and each clock a buffer, gate or PLL "
         "makes of it, at the frequency the board runs them at. Build ▸ Clock times only the clocks whose frequency "
         "the build can't work out: those neither a board pin nor the part's own oscillator drives, those a register "
         "divides, and those past a cell it "
         "can't follow.";
}

// The PLL output fails at the 48 MHz it runs at. Build ▸ Clock lowered to
// 9 MHz is passed over for the board's clock, so nextpnr still times the
// output at 48 and its failure is the build's one verdict. The window's
// summary and the agent's answer both take the run's status.
TEST(BoardClockFrequencyRealTools, APLLOutputThatFailsAtTheBoardsFrequencyFailsTheBuildWhateverBuildClockSays) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  const auto pcf = "set_io clk 35\nset_frequency clk 12\n";
  for (const std::optional<double> projectMHz : {std::optional(12.0), std::optional(9.0)}) {
    test::TempFolder folder;
    const auto file = pllProject(folder, *board, projectMHz, 48, slowSums, pcf);
    ASSERT_TRUE(file);
    const auto placed = placedOnTheBoard(*file, *board, folder);
    ASSERT_TRUE(placed);
    const auto& placement = placed->placement;
    EXPECT_EQ(placed->run.status(), BuildReport::Status::failed) << folder.read(*placement.logPath);
    const auto clock = timedClock(placement, "pll48_clk");
    ASSERT_TRUE(clock.targetMHz && clock.boardMHz);
    EXPECT_EQ(clock.pll, "u_pll48.uut");
    EXPECT_NEAR(*clock.targetMHz, 48, 0.01) << "timed at the board's frequency";
    EXPECT_EQ(*clock.boardMHz, 48);
    EXPECT_FALSE(clock.meetsTiming());
    EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::boardClockMistimed), std::vector<BuildDiagnostic>{});
    EXPECT_EQ(problemCoded(placement, BuildDiagnostic::Code::timingFailed).severity, BuildDiagnostic::Severity::error);
    if (projectMHz == 9.0) {
      EXPECT_EQ(problemCoded(placement, BuildDiagnostic::Code::clockPassedOver).message, passedOverText("9", "clk", "35"));
    }
  }
}

// A PLL makes 12 × 85/64 = 15.9375 MHz of the board's 12, which nextpnr's
// log prints as 15.9 and its report as 15.94: timed at the board's own
// frequency, nothing says it was timed at another.
TEST(BoardClockFrequencyRealTools, APLLOutputTimedFromTheBoardsFrequencyIsNotMistimedAtTheLogsRounding) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  const auto counter = "reg [25:0] count = 0;\nalways @(posedge pll16_clk) count <= count + 1'b1;\n"
                       "assign led = count[25:21];";
  for (const auto* pcf : {"set_io clk 35\nset_frequency clk 12\n", "set_io clk 35\n"}) {
    test::TempFolder folder;
    const auto file = pllProject(folder, *board, 12, 16, counter, pcf);
    ASSERT_TRUE(file);
    const auto placed = placedOnTheBoard(*file, *board, folder);
    ASSERT_TRUE(placed);
    const auto& placement = placed->placement;
    EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded) << pcf;
    const auto clock = timedClock(placement, "pll16_clk");
    ASSERT_TRUE(clock.targetMHz) << folder.read(*placement.logPath);
    EXPECT_NEAR(*clock.targetMHz, 15.94, 0.01);
    EXPECT_EQ(clock.boardMHz, 15.9375) << pcf;
    EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::boardClockMistimed), std::vector<BuildDiagnostic>{})
        << pcf;
  }
}

/// `stages` adders in a row between registers on `clock`, where `enable`
/// is true when given: on the UP5K 8 reach about 14 MHz and 12 about 9.5;
/// on the HX1K 8 reach about 36.
std::string adderChain(int stages, std::string_view clock, std::string_view enable = {}) {
  const auto n = std::to_string(stages);
  return "  reg [23:0] a = 0, b = 1, p = 0;\n"
         "  wire [23:0] s [0:" + n + "];\n"
         "  assign s[0] = a ^ p;\n"
         "  genvar i;\n"
         "  for (i = 0; i < " + n + "; i = i + 1) begin : chain\n"
         "    assign s[i + 1] = (s[i] ^ {s[i][0], s[i][23:1]}) + b;\n"
         "  end\n"
         "  always @(posedge " + std::string(clock) + ")" +
         (enable.empty() ? std::string() : " if (" + std::string(enable) + ")") +
         " begin a <= a + 1'b1; b <= b + a; p <= s[" + n + "]; end\n"
         "  assign led = p[23:19];\n";
}

const char* icebreakerLEDs = "set_io led[0] 26\nset_io led[1] 27\nset_io led[2] 25\nset_io led[3] 23\nset_io led[4] 21\n";

/// An iCEBreaker project of `top`'s text, its PCF `pcf` and the LEDs, and
/// Build ▸ Clock `projectMHz`.
std::optional<ProjectFile> icebreakerProject(const test::TempFolder& folder, const BoardDefinition& board,
                                             std::optional<double> projectMHz, const std::string& top,
                                             std::string_view pcf) {
  auto project = Project::newProject("Chain", board.target, ConstraintFormat::pcf, "top", board.id);
  project.sources = {"src/top.v"};
  project.flow.nextpnr.freqMHz = projectMHz;
  auto file = ProjectFile::save(project, folder.path() / "chain.quarnel");
  if (!file) return std::nullopt;
  folder.write("src/top.v", top);
  folder.write("constraints/top.pcf", std::string(pcf) + icebreakerLEDs);
  return *file;
}

/// The iCEBreaker logic of about 14 MHz on the board's 12 MHz clock,
/// Build ▸ Clock at 25 MHz, with or without a frequency in the PCF.
struct ProjectClockRow {
  const char* name;
  const char* pcf;
};

class ProjectClockRealTools : public ::testing::TestWithParam<ProjectClockRow> {};

// Build ▸ Clock doesn't time a clock the board's pin drives: nextpnr
// times it at the board's 12 MHz, where it passes, and the build says
// which setting it passed over; no verdict at 25 MHz beside it.
TEST_P(ProjectClockRealTools, BuildClockIsPassedOverForABoardsClockAndTheBuildSaysSo) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  test::TempFolder folder;
  const auto file = icebreakerProject(folder, *board, 25,
                                      "module top(input clk, output [4:0] led);\n" + adderChain(8, "clk") + "endmodule\n",
                                      GetParam().pcf);
  ASSERT_TRUE(file);
  const auto placed = placedOnTheBoard(*file, *board, folder);
  ASSERT_TRUE(placed);
  const auto& placement = placed->placement;
  EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded) << folder.read(*placement.logPath);
  ASSERT_EQ(placement.timing->clocks.size(), 1u);
  const auto& clock = placement.timing->clocks.front();
  ASSERT_TRUE(clock.targetMHz);
  EXPECT_NEAR(*clock.targetMHz, 12, 0.01) << folder.read(*placement.logPath);
  EXPECT_EQ(clock.boardMHz, 12);
  EXPECT_LT(clock.achievedMHz, 25) << "a verdict at 25 MHz would fail it";
  EXPECT_TRUE(clock.meetsTiming());
  const auto passed = problemCoded(placement, BuildDiagnostic::Code::clockPassedOver);
  EXPECT_EQ(passed.message, passedOverText("25", "clk", "35"));
  EXPECT_EQ(passed.severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::clockReplaced), std::vector<BuildDiagnostic>{});
  EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::boardClockMistimed), std::vector<BuildDiagnostic>{});
  EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::timingFailed), std::vector<BuildDiagnostic>{});
}

INSTANTIATE_TEST_SUITE_P(PCFs, ProjectClockRealTools,
                         ::testing::Values(ProjectClockRow{"AFrequencyInThePCF", "set_io clk 35\nset_frequency clk 12\n"},
                                           ProjectClockRow{"NoFrequencyInThePCF", "set_io clk 35\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Counters, BuildClockFrequencyRealTools,
                         ::testing::Values(ClockFrequencyRow{"OnTheBoardsClock", true},
                                           ClockFrequencyRow{"FromTheClocksPlan", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A design's own PLL, as public iCEBreaker designs write it, on a board
// clock whose PCF line has nextpnr's "--warn-no-port" flag: the board's
// 12 MHz reaches the clock pin, so the PLL output is timed at its 48 MHz.
TEST(BoardClockFrequencyRealTools, ABoardClockOnAWarnNoPortLineTimesTheDesignsOwnPLL) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  ASSERT_EQ(board->clocks.at(0).pin, "35");

  test::TempFolder folder;
  auto project = Project::newProject("Counter", board->target, ConstraintFormat::pcf, "top", board->id);
  project.sources = {"src/top.v"};
  auto file = ProjectFile::save(project, folder.path() / "counter.quarnel");
  ASSERT_TRUE(file);
  folder.write("src/top.v",
               "module top(input CLK, output LED1);\n"
               "  wire fast;\n"
               "  SB_PLL40_PAD #(.FEEDBACK_PATH(\"SIMPLE\"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4),\n"
               "                 .FILTER_RANGE(3'd1)) pll (.PACKAGEPIN(CLK), .PLLOUTCORE(fast), .RESETB(1'b1),\n"
               "                 .BYPASS(1'b0));\n"
               "  reg [25:0] count = 0;\n"
               "  always @(posedge fast) count <= count + 1'b1;\n"
               "  assign LED1 = count[25];\n"
               "endmodule\n");
  folder.write("constraints/top.pcf", "set_io --warn-no-port CLK 35\nset_io --warn-no-port LED1 26\n");

  EXPECT_EQ(timedClocks(*file, board->clocks, folder), std::multiset<double>{48});
}

/// A design that the UP5K runs at about 9.5 MHz, fed by the board's clock
/// through the design's own buffer or gate.
struct BufferedClockRow {
  const char* name;
  const char* buffer;  ///< the top's lines that make clk_b of CLK
};

std::string bufferedTop(std::string_view buffer) {
  return "module top(input CLK, input btn, output [4:0] led);\n  wire clk_b;\n" + std::string(buffer) +
         adderChain(12, "clk_b") + "endmodule\n";
}

class BufferedBoardClockRealTools : public ::testing::TestWithParam<BufferedClockRow> {};

// The board runs the clock at 12 MHz through the design's own buffer or
// gate, whose output net has the user's name: Build ▸ Clock lowered to
// 6 MHz is passed over, nextpnr times the clock at 12, and it fails there.
TEST_P(BufferedBoardClockRealTools, AClockThroughTheDesignsOwnBufferIsJudgedAtTheBoardsFrequency) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  test::TempFolder folder;
  const auto file = icebreakerProject(folder, *board, 6, bufferedTop(GetParam().buffer), "set_io CLK 35\nset_io btn 10\n");
  ASSERT_TRUE(file);
  const auto placed = placedOnTheBoard(*file, *board, folder);
  ASSERT_TRUE(placed);
  const auto& placement = placed->placement;
  ASSERT_EQ(placement.timing->clocks.size(), 1u) << folder.read(*placement.logPath);
  const auto clock = placement.timing->clocks.front();
  EXPECT_TRUE(clock.name.starts_with("clk_b")) << clock.name;
  ASSERT_TRUE(clock.targetMHz);
  EXPECT_NEAR(*clock.targetMHz, 12, 0.01) << folder.read(*placement.logPath);
  ASSERT_LT(clock.achievedMHz, 12);
  EXPECT_EQ(clock.boardMHz, 12);
  EXPECT_EQ(clock.boardClock, (BuildReport::ClockTiming::BoardClock{"CLK", 12}));
  EXPECT_EQ(placed->run.status(), BuildReport::Status::failed);
  EXPECT_EQ(problemCoded(placement, BuildDiagnostic::Code::timingFailed).severity, BuildDiagnostic::Severity::error);
  EXPECT_EQ(problemCoded(placement, BuildDiagnostic::Code::clockPassedOver).message, passedOverText("6", "CLK", "35"));
  EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::boardClockMistimed), std::vector<BuildDiagnostic>{});
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, BufferedBoardClockRealTools,
    ::testing::Values(
        BufferedClockRow{"SB_GB", "  SB_GB u_gb (.USER_SIGNAL_TO_GLOBAL_BUFFER(CLK), .GLOBAL_BUFFER_OUTPUT(clk_b));\n"},
        BufferedClockRow{"SB_IO", "  SB_IO #(.PIN_TYPE(6'b000001)) u_io (.PACKAGE_PIN(CLK), .D_IN_0(clk_b));\n"},
        BufferedClockRow{"SB_GB_IO",
                         "  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(CLK), .GLOBAL_BUFFER_OUTPUT(clk_b));\n"},
        BufferedClockRow{"GatedInTheFabric", "  assign clk_b = CLK & btn;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The constraints time the board's clock at 6 MHz, where nextpnr passes
// it. Each seed of a sweep is judged as the build is: at the 12 MHz the
// board runs it at, none meets timing, its margin is against 12 MHz, and
// the sweep fails as its build does, with the one problem that says why.
TEST(BoardClockFrequencyRealTools, ASeedSweepJudgesEachPlacementAtTheBoardsFrequency) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  test::TempFolder folder;
  const auto file =
      icebreakerProject(folder, *board, std::nullopt,
                        "module top(input CLK, output [4:0] led);\n" + adderChain(12, "CLK") + "endmodule\n",
                        "set_io CLK 35\nset_frequency CLK 6\n");
  ASSERT_TRUE(file);
  const auto placed = placedOnTheBoard(*file, *board, folder, BuildController::Sweep{2, 2});
  ASSERT_TRUE(placed);
  ASSERT_TRUE(placed->run.sweep);
  const auto& record = *placed->run.sweep;
  ASSERT_EQ(record.outcomes.size(), 2u);
  for (const auto& outcome : record.outcomes) {
    ASSERT_EQ(outcome.clocks.size(), 1u);
    const auto& clock = outcome.clocks.front();
    EXPECT_EQ(clock.boardMHz, 12);
    EXPECT_FALSE(outcome.meetsTiming()) << clock.achievedMHz << " MHz passes only at the constraints' 6 MHz";
    ASSERT_TRUE(SeedSweep::clockSummary(outcome));
    EXPECT_NEAR(*SeedSweep::clockSummary(outcome), clock.achievedMHz / 12, 1e-9);
  }
  EXPECT_TRUE(record.noneMeetsTiming());
  EXPECT_EQ(placed->run.status(), BuildReport::Status::failed);
  const auto mistimed = problemCoded(placed->placement, BuildDiagnostic::Code::boardClockMistimed);
  EXPECT_EQ(mistimed.severity, BuildDiagnostic::Severity::error);
  EXPECT_TRUE(mistimed.message.starts_with("The board's oscillator runs CLK at 12 MHz, but nextpnr timed it at 6 MHz."))
      << mistimed.message;

  // The other seed packed from what the sweep kept is judged the same way,
  // though the failed sweep took the netlist back.
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  BuildController::Request request{*file};
  request.boardClocks = board->clocks;
  const auto other = std::ranges::find_if(record.outcomes, [&](const auto& o) { return o.candidate != record.chosen; });
  ASSERT_NE(other, record.outcomes.end());
  const auto packed = controller.packSeed(request, placed->run, other->candidate);
  ASSERT_TRUE(packed) << packed.error().message();
  const auto placement = packed->reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(placement && placement->timing && placement->timing->clocks.size() == 1);
  EXPECT_EQ(placement->timing->clocks.front().boardMHz, 12) << "a failed build takes its netlist back: the sweep's "
                                                               "judgement stands in for it";
  EXPECT_EQ(problemsCoded(*placement, BuildDiagnostic::Code::boardClockMistimed).size(), 1u);
  EXPECT_EQ(packed->status(), BuildReport::Status::failed) << "no bitstream of a clock that fails on the board";
}

/// The iCEstick's 12 MHz into the design's own SB_PLL40_CORE making 48 MHz,
/// through its own buffers, for logic that reaches about 36.
struct IcestickPLLRow {
  const char* name;
  const char* buffer;  ///< the top's lines that make clk_g of clk
  std::optional<double> projectMHz;
  bool sweep = false;
};

class IcestickPLLRealTools : public ::testing::TestWithParam<IcestickPLLRow> {};

// However the PLL's input is buffered, its output runs at the 48 MHz its
// dividers make of the board's 12, whether or not nextpnr derives it, and
// the build (and each seed of a sweep) is judged there.
TEST_P(IcestickPLLRealTools, TheDesignsOwnPLLIsJudgedAtWhatItMakesOfTheBoardsClock) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icestick");
  ASSERT_TRUE(board);
  const auto& row = GetParam();
  test::TempFolder folder;
  auto project = Project::newProject("Fast", board->target, ConstraintFormat::pcf, "top", board->id);
  project.sources = {"src/top.v"};
  project.flow.nextpnr.freqMHz = row.projectMHz;
  const auto file = ProjectFile::save(project, folder.path() / "fast.quarnel");
  ASSERT_TRUE(file);
  folder.write("src/top.v", "module top(input clk, output [4:0] led);\n  wire clk_i, clk_g, fast;\n" +
                                std::string(row.buffer) +
                                "  SB_PLL40_CORE #(.FEEDBACK_PATH(\"SIMPLE\"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4),\n"
                                "                  .FILTER_RANGE(3'd1)) u_pll (.REFERENCECLK(clk_g), .PLLOUTCORE(fast),\n"
                                "                  .RESETB(1'b1), .BYPASS(1'b0));\n" +
                                adderChain(8, "fast") + "endmodule\n");
  folder.write("constraints/icestick.pcf", test::icestickPins);
  const auto placed = placedOnTheBoard(*file, *board, folder,
                                       row.sweep ? std::optional(BuildController::Sweep{2, 2}) : std::nullopt);
  ASSERT_TRUE(placed);
  const auto& placement = placed->placement;
  const auto clock = timedClock(placement, "fast_$glb_clk");
  ASSERT_TRUE(clock.targetMHz) << folder.read(*placement.logPath);
  EXPECT_NEAR(*clock.targetMHz, 48, 0.01) << folder.read(*placement.logPath);
  EXPECT_EQ(clock.boardMHz, 48);
  EXPECT_EQ(clock.pll, "u_pll");
  EXPECT_EQ(clock.boardClock, (BuildReport::ClockTiming::BoardClock{"clk", 12}));
  ASSERT_LT(clock.achievedMHz, 48);
  EXPECT_EQ(placed->run.status(), BuildReport::Status::failed);
  EXPECT_EQ(problemCoded(placement, BuildDiagnostic::Code::timingFailed).severity, BuildDiagnostic::Severity::error);
  EXPECT_EQ(problemsCoded(placement, BuildDiagnostic::Code::clockPassedOver).size(), row.projectMHz ? 1u : 0u);
  if (!row.sweep) return;
  ASSERT_TRUE(placed->run.sweep);
  for (const auto& outcome : placed->run.sweep->outcomes) {
    ASSERT_EQ(outcome.clocks.size(), 1u);
    EXPECT_EQ(outcome.clocks.front().boardMHz, 48);
    ASSERT_TRUE(SeedSweep::clockSummary(outcome));
    EXPECT_NEAR(*SeedSweep::clockSummary(outcome), outcome.clocks.front().achievedMHz / 48, 1e-4)
        << "the margin is against the 48 MHz the PLL runs at";
  }
  EXPECT_TRUE(placed->run.sweep->noneMeetsTiming());
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, IcestickPLLRealTools,
    ::testing::Values(
        IcestickPLLRow{"SB_GB", "  SB_GB u_gb (.USER_SIGNAL_TO_GLOBAL_BUFFER(clk), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"},
        IcestickPLLRow{"SB_IOThenSB_GB",
                       "  SB_IO #(.PIN_TYPE(6'b000001)) u_io (.PACKAGE_PIN(clk), .D_IN_0(clk_i));\n"
                       "  SB_GB u_gb (.USER_SIGNAL_TO_GLOBAL_BUFFER(clk_i), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"},
        IcestickPLLRow{"SB_IO", "  SB_IO #(.PIN_TYPE(6'b000001)) u_io (.PACKAGE_PIN(clk), .D_IN_0(clk_g));\n"},
        IcestickPLLRow{"SB_GB_IO",
                       "  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(clk), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"},
        IcestickPLLRow{"SB_GBWithBuildClockLowered",
                       "  SB_GB u_gb (.USER_SIGNAL_TO_GLOBAL_BUFFER(clk), .GLOBAL_BUFFER_OUTPUT(clk_g));\n", 6},
        IcestickPLLRow{"SB_GBSwept", "  SB_GB u_gb (.USER_SIGNAL_TO_GLOBAL_BUFFER(clk), .GLOBAL_BUFFER_OUTPUT(clk_g));\n",
                       std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// On the UP5K the PLL's site is the IO site of pin 35: the design's own
// SB_GB_IO there leaves the PLL nowhere to go, and the problem keeps
// nextpnr's words for why, which the explanation reads.
TEST(BoardClockFrequencyRealTools, TheDesignsOwnBufferOnThePLLsPadIsWhyThePLLIsNotPlaced) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  test::TempFolder folder;
  const auto file = icebreakerProject(
      folder, *board, std::nullopt,
      "module top(input CLK, output [4:0] led);\n  wire clk_g, fast;\n"
      "  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(CLK), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"
      "  SB_PLL40_CORE #(.FEEDBACK_PATH(\"SIMPLE\"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4), .FILTER_RANGE(3'd1))\n"
      "    u_pll (.REFERENCECLK(clk_g), .PLLOUTCORE(fast), .RESETB(1'b1), .BYPASS(1'b0));\n"
      "  reg [25:0] count = 0;\n  always @(posedge fast) count <= count + 1'b1;\n  assign led = count[25:21];\n"
      "endmodule\n",
      "set_io CLK 35\n");
  ASSERT_TRUE(file);
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  BuildController::Request request{*file};
  request.through = BuildReport::Phase::placeAndRoute;
  request.boardClocks = board->clocks;
  const auto run = controller.run(request);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->status(), BuildReport::Status::failed);
  const auto placement = run->reportForPhase(BuildReport::Phase::placeAndRoute);
  ASSERT_TRUE(placement);
  const auto problem = problemCoded(*placement, BuildDiagnostic::Code::pllsUsedUp);
  EXPECT_NE(problem.message.find("conflicts with input 'u_pad' on pin '35'"), std::string::npos) << problem.message;
}

// A register's output clocking logic runs at what the design makes of the
// board's clock, which the netlist doesn't settle: it is judged at what
// nextpnr timed it at, and the build says so. With Build ▸ Clock at 3 MHz
// the board's clock is still timed at the board's 12 and the divided one
// at 3: Build ▸ Clock's warning and the divided clock's agree on that.
TEST(BoardClockFrequencyRealTools, AClockARegisterMakesIsJudgedAtNextpnrsTargetAndSaidSo) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  for (const auto projectMHz : {std::optional<double>(), std::optional(3.0)}) {
    test::TempFolder folder;
    const auto file = icebreakerProject(folder, *board, projectMHz,
                                        "module top(input CLK, output [4:0] led);\n  reg half = 0;\n"
                                        "  always @(posedge CLK) half <= ~half;\n  reg [23:0] count = 0;\n"
                                        "  always @(posedge half) count <= count + 1'b1;\n"
                                        "  assign led = count[23:19];\nendmodule\n",
                                        "set_io CLK 35\n");
    ASSERT_TRUE(file);
    const auto placed = placedOnTheBoard(*file, *board, folder);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded);
    const auto& placement = placed->placement;
    const auto clocks = placement.timing->clocks;
    const auto half = std::ranges::find_if(clocks, [](const auto& c) { return c.name.starts_with("half"); });
    const auto port = std::ranges::find_if(clocks, [](const auto& c) { return c.name.starts_with("CLK"); });
    ASSERT_NE(half, clocks.end()) << folder.read(*placement.logPath);
    ASSERT_NE(port, clocks.end()) << folder.read(*placement.logPath);
    EXPECT_EQ(half->boardClock,
              (BuildReport::ClockTiming::BoardClock{"CLK", 12, true, std::nullopt, std::nullopt, "CLK"}));
    EXPECT_EQ(half->boardMHz, std::nullopt);
    EXPECT_NEAR(half->targetMHz.value_or(0), projectMHz.value_or(12), 0.01);
    EXPECT_NEAR(port->targetMHz.value_or(0), 12, 0.01);
    const auto note = problemCoded(placement, BuildDiagnostic::Code::dividedClock);
    EXPECT_TRUE(note.message.starts_with("“half” is a register's output, a clock the fabric divides from CLK (12 MHz "
                                         "on the board): nextpnr timed it at " +
                                         formatDecimal(projectMHz.value_or(12), 0) + " MHz"))
        << note.message;
    EXPECT_EQ(note.severity, BuildDiagnostic::Severity::warning);
    if (projectMHz) {
      EXPECT_EQ(problemCoded(placement, BuildDiagnostic::Code::clockPassedOver).message,
                passedOverText("3", "CLK", "35"));
    }
  }
}

// The iCEBreaker's pad PLL makes 30 MHz, and a register divides that for
// slower logic: the warning names the PLL's output as the clock to run that
// logic on with an enable, since the pad feeds only the PLL; so followed,
// the design builds and the logic is timed at the PLL's 30 MHz.
TEST(BoardClockFrequencyRealTools, ADividedClockAfterAPadPLLIsAdvisedOntoThePLLsOutput) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  const auto top = [](std::string_view slowLogic) {
    return "module top(input CLK, output [4:0] led);\n  wire clk_30;\n"
           "  SB_PLL40_PAD #(.FEEDBACK_PATH(\"SIMPLE\"), .DIVR(4'b0000), .DIVF(7'b1001111), .DIVQ(3'b101),\n"
           "    .FILTER_RANGE(3'b001)) pll_inst (.PACKAGEPIN(CLK), .PLLOUTCORE(clk_30), .RESETB(1'b1), .BYPASS(1'b0));\n"
           "  reg [3:0] div = 0;\n  always @(posedge clk_30) div <= div + 1'b1;\n  reg [23:0] count = 0;\n" +
           std::string(slowLogic) + "  assign led = count[23:19];\nendmodule\n";
  };
  test::TempFolder folder;
  auto file = icebreakerProject(folder, *board, std::nullopt,
                                top("  always @(posedge div[3]) count <= count + 1'b1;\n"), "set_io CLK 35\n");
  ASSERT_TRUE(file);
  auto placed = placedOnTheBoard(*file, *board, folder);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded) << folder.read(*placed->placement.logPath);
  const auto note = problemCoded(placed->placement, BuildDiagnostic::Code::dividedClock);
  EXPECT_TRUE(note.message.starts_with("“div[3]” is a register's output, a clock the fabric divides from “clk_30”, "
                                       "which comes from CLK (12 MHz on the board)"))
      << note.message;
  EXPECT_NE(note.message.find("run its logic on “clk_30” with a clock enable"), std::string::npos) << note.message;

  test::TempFolder followed;
  file = icebreakerProject(followed, *board, std::nullopt,
                           top("  always @(posedge clk_30) if (&div) count <= count + 1'b1;\n"), "set_io CLK 35\n");
  ASSERT_TRUE(file);
  placed = placedOnTheBoard(*file, *board, followed);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded) << followed.read(*placed->placement.logPath);
  EXPECT_EQ(problemsCoded(placed->placement, BuildDiagnostic::Code::dividedClock), std::vector<BuildDiagnostic>{});
  EXPECT_NEAR(timedClock(placed->placement, "clk_30_$glb_clk").targetMHz.value_or(0), 30, 0.01);
}

/// Logic on a register's half of the iCEBreaker's 12 MHz clock.
struct DividedLogicRow {
  const char* name;
  int stages;          ///< of `adderChain`
  bool enableOffered;  ///< whether the logic reaches 12 MHz with a tenth in hand
};

class DividedLogicRealTools : public ::testing::TestWithParam<DividedLogicRow> {};

// nextpnr times a divided clock's logic at Build ▸ Clock, and run on the
// register's own clock with an enable, at that clock's 12 MHz: the warning
// offers the enable only where the logic reaches 12 MHz with a tenth in
// hand. Each road it offers builds when followed, and the enable it holds
// back fails, as the logic (about 9.5 MHz) doesn't reach 12.
TEST_P(DividedLogicRealTools, EachRoadTheWarningOffersBuildsWhenFollowed) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto& row = GetParam();
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  const auto build = [&](std::optional<double> projectMHz, std::string_view clock, std::string_view enable) {
    test::TempFolder folder;
    const auto file = icebreakerProject(folder, *board, projectMHz,
                                        "module top(input CLK, output [4:0] led);\n  reg half = 0;\n"
                                        "  always @(posedge CLK) half <= ~half;\n" +
                                            adderChain(row.stages, clock, enable) + "endmodule\n",
                                        "set_io CLK 35\n");
    EXPECT_TRUE(file);
    return file ? placedOnTheBoard(*file, *board, folder) : std::nullopt;
  };
  const auto divided = build(std::nullopt, "half", {});
  ASSERT_TRUE(divided);
  const auto half = timedClock(divided->placement, "half_$glb_clk");
  const auto note = problemCoded(divided->placement, BuildDiagnostic::Code::dividedClock).message;
  const auto reaches = "its logic reaches " + formatDecimal(half.achievedMHz, 2) + " MHz";
  EXPECT_EQ(BoardClockTiming::offeredMHz(half.achievedMHz) >= 12, row.enableOffered) << half.achievedMHz;
  if (row.enableOffered) {
    EXPECT_TRUE(note.ends_with("Set Project Settings ▸ Build ▸ Clock to the frequency it runs at to have it judged "
                               "there, or run its logic on CLK with a clock enable, which nextpnr times at that "
                               "clock's 12 MHz: " + reaches + ", with a tenth in hand."))
        << note;
  } else {
    EXPECT_EQ(divided->run.status(), BuildReport::Status::failed);
    EXPECT_TRUE(note.ends_with("Set Project Settings ▸ Build ▸ Clock to the frequency it runs at to have it judged "
                               "there: " + reaches + ". A clock enable on CLK doesn't help: nextpnr would time its "
                               "logic at that clock's 12 MHz, which it doesn't reach with a tenth in hand."))
        << note;
  }

  // Build ▸ Clock at the 6 MHz the register makes.
  const auto setting = build(6, "half", {});
  ASSERT_TRUE(setting);
  EXPECT_EQ(setting->run.status(), BuildReport::Status::succeeded);
  EXPECT_NEAR(timedClock(setting->placement, "half_$glb_clk").targetMHz.value_or(0), 6, 0.01);

  // The logic on CLK, enabled by the register.
  const auto enabled = build(std::nullopt, "CLK", "half");
  ASSERT_TRUE(enabled);
  EXPECT_EQ(enabled->run.status(),
            row.enableOffered ? BuildReport::Status::succeeded : BuildReport::Status::failed);
  EXPECT_EQ(problemsCoded(enabled->placement, BuildDiagnostic::Code::dividedClock), std::vector<BuildDiagnostic>{});
}

INSTANTIATE_TEST_SUITE_P(Logic, DividedLogicRealTools,
                         ::testing::Values(DividedLogicRow{"FastEnough", 3, true},
                                           DividedLogicRow{"TooSlowForTheBoardsClock", 12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A PLL fed back past its phase shifter makes four times at GENCLK what
// the shifter's outputs make: the build times each as nextpnr derives it,
// so that the frequency it gives the net never overrides nextpnr's.
TEST(BoardClockFrequencyRealTools, APLLFedBackPastItsPhaseShifterIsTimedAsNextpnrDerivesIt) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  for (const auto& [select, mhz] : {std::pair{"SHIFTREG_0deg", 48.0}, std::pair{"GENCLK", 192.0}}) {
    test::TempFolder folder;
    const auto file = icebreakerProject(
        folder, *board, std::nullopt,
        "module top(input CLK, output [4:0] led);\n  wire fast;\n"
        "  SB_PLL40_PAD #(.FEEDBACK_PATH(\"PHASE_AND_DELAY\"), .DIVR(4'd0), .DIVF(7'd3), .DIVQ(3'd2),\n"
        "    .FILTER_RANGE(3'd1), .SHIFTREG_DIV_MODE(1'b0), .PLLOUT_SELECT(\"" + std::string(select) + "\"))\n"
        "    u_pll (.PACKAGEPIN(CLK), .PLLOUTGLOBAL(fast), .RESETB(1'b1), .BYPASS(1'b0));\n"
        "  reg [25:0] count = 0;\n  always @(posedge fast) count <= count + 1'b1;\n  assign led = count[25:21];\n"
        "endmodule\n",
        "set_io CLK 35\n");
    ASSERT_TRUE(file);
    const auto placed = placedOnTheBoard(*file, *board, folder);
    ASSERT_TRUE(placed);
    const auto log = folder.read(*placed->placement.logPath);
    EXPECT_EQ(log.find("Overriding derived constraint"), std::string::npos) << select << "\n" << log;
    const auto clock = timedClock(placed->placement, "fast");
    EXPECT_NEAR(clock.targetMHz.value_or(0), mhz, mhz * 1e-3) << select << "\n" << log;
    EXPECT_NEAR(clock.boardMHz.value_or(0), mhz, mhz * 1e-3) << select;
  }
}

// An iCE40 PLL output that selects the phase shifter without the
// PHASE_AND_DELAY feedback runs at a rate its parameters don't settle, yet
// nextpnr derives one (12 MHz with SIMPLE, nearly 193 with DELAY): the
// build says the rate is unsettled, at what nextpnr timed it at. Given its
// frequency in the constraints, as the warning advises, it is timed there
// and builds, with nothing left to say.
TEST(BoardClockFrequencyRealTools, APLLOutputItsParametersDontSettleIsSaidUnsettledWhateverNextpnrDerives) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto board = shippedBoard("icebreaker");
  ASSERT_TRUE(board);
  for (const std::string feedback : {"SIMPLE", "DELAY"}) {
    SCOPED_TRACE(feedback);
    const auto build = [&](std::string_view pcf) {
      test::TempFolder folder;
      const auto file = icebreakerProject(
          folder, *board, std::nullopt,
          "module top(input CLK, output [4:0] led);\n  wire fast;\n"
          "  SB_PLL40_PAD #(.FEEDBACK_PATH(\"" + feedback + "\"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4),\n"
          "    .FILTER_RANGE(3'd1), .PLLOUT_SELECT(\"SHIFTREG_90deg\"))\n"
          "    u_pll (.PACKAGEPIN(CLK), .PLLOUTGLOBAL(fast), .RESETB(1'b1), .BYPASS(1'b0));\n"
          "  reg [25:0] count = 0;\n  always @(posedge fast) count <= count + 1'b1;\n  assign led = count[25:21];\n"
          "endmodule\n",
          pcf);
      EXPECT_TRUE(file);
      return file ? placedOnTheBoard(*file, *board, folder) : std::nullopt;
    };
    const auto derived = build("set_io CLK 35\n");
    ASSERT_TRUE(derived);
    const auto clock = timedClock(derived->placement, "fast");
    ASSERT_TRUE(clock.targetMHz);
    EXPECT_EQ(clock.boardMHz, std::nullopt);
    EXPECT_EQ(clock.pll, "u_pll");
    ASSERT_TRUE(clock.boardClock);
    EXPECT_EQ(clock.boardClock->unsettled, (BuildReport::ClockTiming::Cell{"u_pll", "SB_PLL40_PAD"}));
    EXPECT_EQ(problemCoded(derived->placement, BuildDiagnostic::Code::unsettledClock).message,
              "“fast” comes from CLK (12 MHz on the board) through u_pll (SB_PLL40_PAD), whose output frequency the "
              "build can't work out: nextpnr timed it at " +
                  formatDecimal(*clock.targetMHz, 2) +
                  " MHz, which it derived from the PLL's input, and it is judged there. Give it the frequency it runs "
                  "at in the constraints to have it timed as it runs.");

    const auto given = build("set_io CLK 35\nset_frequency fast 12\n");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->run.status(), BuildReport::Status::succeeded);
    EXPECT_NEAR(timedClock(given->placement, "fast").targetMHz.value_or(0), 12, 0.01);
    EXPECT_EQ(problemsCoded(given->placement, BuildDiagnostic::Code::unsettledClock), std::vector<BuildDiagnostic>{});
  }
}

// A project on no board, with no Build ▸ Clock and no frequency in its
// constraints, is timed at nextpnr's own default, and its build says so.
TEST(BoardClockFrequencyRealTools, ABoardlessBuildWithNoFrequencyAnywhereSaysItWasTimedAtNextpnrsDefault) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  test::TempFolder folder;
  auto project = Project::newProject("Counter", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  project.sources = {"src/top.v"};
  const auto file = ProjectFile::save(project, folder.path() / "counter.quarnel");
  ASSERT_TRUE(file);
  folder.write("src/top.v",
               "module top(input clk, output led);\n  reg [23:0] count = 0;\n"
               "  always @(posedge clk) count <= count + 1'b1;\n  assign led = count[23];\nendmodule\n");
  folder.write("constraints/top.pcf", "set_io clk 35\nset_io led 26\n");
  const BoardDefinition noBoard;
  const auto placed = placedOnTheBoard(*file, noBoard, folder);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded);
  const auto& diagnostics = placed->placement.diagnostics;
  const auto note = std::ranges::find_if(diagnostics, [](const BuildDiagnostic& d) {
    return d.message.find("at its default") != std::string::npos;
  });
  ASSERT_NE(note, diagnostics.end()) << folder.read(*placed->placement.logPath);
  EXPECT_EQ(note->severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(note->message,
            "nextpnr timed “clk” at its default 12 MHz, as no clock frequency was given (no board clock, Project "
            "Settings ▸ Build ▸ Clock empty, none in the constraints). Set Build ▸ Clock, or the clock's frequency "
            "in the constraints, to what the design runs at to check it there.");
}

/// The UPduino's blink: the UP5K's own oscillator clocks a counter, on no
/// board, with Build ▸ Clock and the constraints as the row gives them.
struct OscillatorBlinkRow {
  const char* name;
  std::string oscillator;  ///< the instance
  double mhz;              ///< the rate it runs at
  std::optional<double> projectMHz;
  std::string pcf;
  double timedMHz;  ///< what nextpnr times it at
};

class OscillatorBlinkRealTools : public ::testing::TestWithParam<OscillatorBlinkRow> {};

// nextpnr derives the oscillator's rate itself, whatever Build ▸ Clock
// says: the build calls that no default and gives no advice to set Build ▸
// Clock, says the setting is unused, and judges the clock at the
// oscillator's rate, saying so where the constraints time it slower.
TEST_P(OscillatorBlinkRealTools, TheOscillatorsClockIsJudgedAtItsOwnRate) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto& row = GetParam();
  test::TempFolder folder;
  auto project = Project::newProject("Blink", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  project.sources = {"src/top.v"};
  project.flow.nextpnr.freqMHz = row.projectMHz;
  const auto file = ProjectFile::save(project, folder.path() / "blink.quarnel");
  ASSERT_TRUE(file);
  folder.write("src/top.v", "module top(output led);\n  wire int_osc;\n  " + row.oscillator +
                                "\n  reg [23:0] count = 0;\n  always @(posedge int_osc) count <= count + 1'b1;\n"
                                "  assign led = count[23];\nendmodule\n");
  folder.write("constraints/top.pcf", "set_io led 39\n" + row.pcf);
  const BoardDefinition noBoard;
  const auto placed = placedOnTheBoard(*file, noBoard, folder);
  ASSERT_TRUE(placed);
  const auto& placement = placed->placement;
  EXPECT_EQ(placed->run.status(), BuildReport::Status::succeeded) << folder.read(*placement.logPath);
  const auto clock = timedClock(placement, "int_osc");
  ASSERT_TRUE(clock.targetMHz) << folder.read(*placement.logPath);
  EXPECT_NEAR(*clock.targetMHz, row.timedMHz, row.timedMHz * 1e-3);
  ASSERT_TRUE(clock.boardMHz);
  EXPECT_NEAR(*clock.boardMHz, row.mhz, row.mhz * 1e-3);
  ASSERT_TRUE(clock.boardClock);
  EXPECT_TRUE(clock.boardClock->oscillator && clock.boardClock->oscillator->starts_with("SB_")) << clock.name;
  EXPECT_TRUE(clock.meetsTiming());
  for (const auto& problem : placement.diagnostics) {
    EXPECT_EQ(problem.message.find("default"), std::string::npos) << problem.message;
    if (problem.code != BuildDiagnostic::Code::unusedClockSettings) {
      EXPECT_EQ(problem.message.find("Build ▸ Clock"), std::string::npos) << problem.message;
    }
  }
  // Build ▸ Clock, which times none of the design's clocks, is said to be unused.
  const auto unused = problemsCoded(placement, BuildDiagnostic::Code::unusedClockSettings);
  ASSERT_EQ(unused.size(), row.projectMHz ? 1u : 0u);
  if (row.projectMHz) {
    EXPECT_EQ(unused[0].message, "The design's clocks all come from the internal oscillator u_osc (SB_HFOSC, 12 MHz), "
                                 "and nextpnr times them at the oscillator's own rate: Project Settings ▸ Build ▸ "
                                 "Clock (3 MHz) is unused.");
    EXPECT_EQ(unused[0].severity, BuildDiagnostic::Severity::info);
  }
  const auto mistimed = problemsCoded(placement, BuildDiagnostic::Code::boardClockMistimed);
  if (row.timedMHz >= row.mhz) {
    EXPECT_EQ(mistimed, std::vector<BuildDiagnostic>{});
    return;
  }
  ASSERT_EQ(mistimed.size(), 1u);
  EXPECT_EQ(mistimed[0].severity, BuildDiagnostic::Severity::warning);
  EXPECT_TRUE(mistimed[0].message.starts_with("The internal oscillator runs u_osc (SB_HFOSC) at 48 MHz, but nextpnr "
                                              "timed it at 10 MHz. “int_osc” runs at 48 MHz, not the 10 MHz it was "
                                              "timed at, and reaches it ("))
      << mistimed[0].message;
}

const std::string hfosc = "SB_HFOSC u_osc (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(int_osc));";

INSTANTIATE_TEST_SUITE_P(
    Oscillators, OscillatorBlinkRealTools,
    ::testing::Values(
        OscillatorBlinkRow{"HFOSCAtItsOwn48", hfosc, 48, std::nullopt, "", 48},
        OscillatorBlinkRow{"HFOSCDividedWithBuildClockSet",
                           "SB_HFOSC #(.CLKHF_DIV(\"0b10\")) u_osc (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(int_osc));",
                           12, 3, "", 12},
        OscillatorBlinkRow{"LFOSC", "SB_LFOSC u_osc (.CLKLFPU(1'b1), .CLKLFEN(1'b1), .CLKLF(int_osc));", 0.01,
                           std::nullopt, "", 0.01},
        OscillatorBlinkRow{"HFOSCTimedSlowerByTheConstraints", hfosc, 48, std::nullopt, "set_frequency int_osc 10\n",
                           10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
