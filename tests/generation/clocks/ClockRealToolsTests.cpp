// Planned clocks against the installed iCE40 tools: icepll's own answers,
// a clock built into a bitstream, the stand-in's timing in Icarus, and the
// 7-series and GateMate wrappers through yosys.

#include "generation/GeneratorTesting.hpp"
#include "generation/ToolRun.hpp"
#include "boards/BoardDefinition.hpp"
#include "boards/ConstraintReader.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using testing::HasSubstr;

// Only the name, the input frequency and the output frequencies are filled in; the other fields
// stay unset. A caller that needs a phase, port or pin sets it on the result before planning.
ClockRequest realClock(std::string name, double input, std::vector<double> outputs) {
  ClockRequest request{std::move(name), input, std::nullopt, std::nullopt, {}, std::nullopt};
  for (double f : outputs) request.outputs.push_back({f, std::nullopt, std::nullopt});
  return request;
}

// The fourth field stays empty here, while the Xilinx test below fills it with "1".
DeviceTarget ice40() { return DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}; }

// The lookup tries just /usr/bin and ignores PATH, so a tool installed anywhere else is reported
// to the planner as absent.
PLLPlanner::ToolLookup installed() {
  return [](std::string_view tool) -> std::optional<std::filesystem::path> {
    const auto path = std::filesystem::path("/usr/bin") / tool;
    if (!std::filesystem::exists(path)) return std::nullopt;
    return path;
  };
}

/// "NAME: value" from icepll's report, or its "// NAME = value" comment in the module.
std::optional<std::string> setting(std::string_view text, std::string_view name) {
  // With (?m) the ^ matches at each line's start, so both forms are found by one pattern. The
  // capture ends at the first character that is neither digit nor dot: "DIVF: 63 (x)" gives "63".
  // The first match wins, and the value stays text, so "1" and "1.0" would differ.
  const Regex pattern("(?m)(?:^|// )" + Regex::escape(name) + "\\s*[:=]\\s*([0-9.]+)");
  const auto match = pattern.search(text);
  if (!match) return std::nullopt;
  return std::string(*match->group(1));
}

// The whole tool set is checked once for the fixture, so a test that runs only iverilog and vvp
// asks for icepll and nextpnr-ice40 as well.
class ClockRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "verilator");
  }
  // GoogleTest builds a new fixture object for each test, so no test sees another's files. Tools
  // run with this folder as their working directory, which is why plain names such as "clock.v"
  // work in their arguments.
  test::TempFolder folder;
};

// Each request is answered twice, once through the planner and once by running icepll directly
// with the same numbers, and the two must agree on frequency, divider settings and primitive. The
// loops make 2 inputs × 16 outputs × 2 forms = 64 comparisons.
TEST_F(ClockRealTools, IcepllSweepAgreesWithThePlanner) {
  int compared = 0;
  for (const double input : {12.0, 25.0}) {
    for (const double output : {16.0, 20.0, 25.175, 31.5, 36.0, 40.0, 48.0, 50.0, 65.0, 74.25, 100.0, 120.0, 133.0,
                                148.5, 200.0, 275.0}) {
      for (const bool pad : {false, true}) {
        const auto request = realClock("pll", input, {output});
        const auto plan = PLLPlanner::run(request, ice40(), pad, installed());
        ASSERT_TRUE(plan) << input << " → " << output << ": " << plan.error().message();
        std::vector<std::string> arguments{"-i", formatDecimal(input), "-o", formatDecimal(output)};
        // The flag has to follow the pad argument given to the planner, or the two sides would be
        // solving different requests.
        if (pad) arguments.push_back("-p");
        const auto direct = test::runTool("icepll", arguments, folder.path());
        ASSERT_EQ(direct.status, 0) << direct.text;
        // The report has an F_PLLOUT line for the requested frequency and another for the achieved
        // one. Dropping all lines but the achieved ones keeps numberAfter from picking up the
        // request, which would hide a rounding such as that of 25.175 MHz.
        std::vector<std::string> achievedLines;
        for (const auto& line : PLLPlanner::lines(direct.text))
          if (line.ends_with("(achieved)")) achievedLines.push_back(line);
        EXPECT_EQ(plan->outputs[0].achievedMHz, PLLPlanner::numberAfter("F_PLLOUT:", achievedLines));
        // The settings are compared as text: the planner's module carries them in comments,
        // icepll's report as plain lines, and setting() reads both.
        for (const char* name : {"DIVR", "DIVF", "DIVQ", "FILTER_RANGE"})
          EXPECT_EQ(setting(plan->module, name), setting(direct.text, name)) << name << " " << input << " → " << output;
        EXPECT_EQ(plan->primitive, pad ? "SB_PLL40_PAD" : "SB_PLL40_CORE");
        ++compared;
      }
    }
  }
  // Keeps the test from passing on a sweep that compared little or nothing, for instance after its
  // lists were cut down.
  EXPECT_GE(compared, 30);
  // 1000 MHz lies far above the upper limit of 275, so icepll refuses it. The failure must carry
  // icepll's own sentence unchanged, not just the kind of error.
  const auto refused = PLLPlanner::run(realClock("pll", 12, {1000}), ice40(), false, installed());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            PLLPlanner::Failure{PLLPlanner::Failure::OutOfRange{
                "PLL output frequency 1000.000 MHz is outside range 16 MHz - 275 MHz!"}});
  // The range the timing advice knows is icepll's own.
  const auto range = PLLPlanner::outputRange(ice40());
  // The expected message is rebuilt from the planner's stored limits, so it matches only while
  // they equal the 16 and 275 that icepll prints.
  ASSERT_TRUE(range);
  EXPECT_EQ(refused.error().message(), "Out of the PLL's range: PLL output frequency 1000.000 MHz is outside range " +
                                           formatDecimal(range->lower) + " MHz - " + formatDecimal(range->upper) +
                                           " MHz!");
  // The lower limit belongs to the range: 16 MHz is planned, 15.5 MHz is refused.
  EXPECT_TRUE(PLLPlanner::run(realClock("pll", 12, {range->lower}), ice40(), false, installed()));
  EXPECT_FALSE(PLLPlanner::run(realClock("pll", 12, {range->lower - 0.5}), ice40(), false, installed()));
}

struct BoardClockCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, and must be unique within the suite.
  std::string name;
  std::string board;                 ///< a board file of the shipped pack
  std::optional<std::string> pin;    ///< the input clock's pin, when not the board's own
  std::vector<double> outputs;
  // The primitive the planner must choose. The test also reads the expected pad choice from it, by
  // looking for "_PAD".
  std::string primitive;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BoardClockCase& c, std::ostream* out) { *out << c.name; }

// Derives from TestWithParam and not from ClockRealTools, so the test body does its own tool
// check, without the simulators it has no use for.
class ClockBoardsRealTools : public testing::TestWithParam<BoardClockCase> {};

/// The top module: a counter on every output of the clock and, when
/// `boardClock`, one on the board's clock as the design had it, each
/// driving an LED; a PLL on its own pad hands the board clock on.
std::string countersTop(const ClockRequest& clock, bool boardClock) {
  const auto outputs = clock.outputs.size();
  // The LED shows bit 25, the top of a 26-bit counter. That bit depends on all the lower ones, so
  // synthesis has to keep the entire counter and with it the clock.
  const auto counter = [](std::size_t i, const std::string& wire) {
    const auto n = std::to_string(i);
    return "\nreg [25:0] count" + n + " = 0;\nalways @(posedge " + wire + ") count" + n + " <= count" + n +
           " + 1'b1;\nassign led[" + n + "] = count" + n + "[25];";
  };
  // The number is the highest LED index, and !boardClock counts as 0 or 1. Two outputs with a
  // board counter give [2:0], three LEDs; without it they give [1:0]. The board counter takes
  // index `outputs`, just after those of the PLL's outputs, so no count or led index is used
  // twice.
  std::string top = "module top (input wire clk, output wire [" + std::to_string(outputs - !boardClock) +
                    ":0] led);" + (boardClock ? counter(outputs, "clk") : "") + "\nendmodule\n";
  // The output counters are appended to the instance text and inserted together with it, so they
  // follow the wires they are clocked by.
  auto block = *ClockGenerator::instanceText(clock, "clk");
  for (std::size_t i = 0; i < outputs; ++i) block += counter(i, ClockGenerator::outputWire(clock, i));
  top = *ClockGenerator::insertingInstance(block, "top", top);
  // The board counter was written on clk above; here that logic is moved to the output that hands
  // the board clock on, because a PLL on its own pad leaves clk unusable for logic. This must come
  // after the insertion, as the moved logic refers to the instance's output.
  if (const auto passed = PLLPlanner::passedOnOutput(clock); passed && boardClock)
    if (auto moved = ClockGenerator::passingInputOn(top, "top", clock, *passed)) top = std::move(*moved);
  return top;
}

// The form is chosen from the input pin as the window and clock_setup
// choose it, and a one-output PLL on its own pad gets the board clock as
// its second; the design uses every output, or yosys would drop the PLL and
// prove nothing, and keeps its logic on the board clock where the form can.
TEST_P(ClockBoardsRealTools, EveryOutputClocksACounterThroughPlaceAndRoute) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40", "icepack");
  const auto& c = GetParam();
  const auto bytes = readFile(resourcesFolder() / ("packs/quarnel.boards/boards/" + c.board + ".fpgaboard"));
  ASSERT_TRUE(bytes);
  auto board = BoardDefinition::load(*bytes);
  ASSERT_TRUE(board);
  // This is a reference so that a pin override changes the board itself. The constraints file is
  // written from the same board later and must place clk on the pin the planner was told about.
  auto& boardClock = board->clocks.at(0);
  if (c.pin) boardClock.pin = *c.pin;

  test::ProjectOnDisk disk(board->target.family, board->target.device);
  auto listed = disk.file.project;
  listed.target = board->target;
  listed.sources = {"src/top.v"};
  auto project = disk.file.update(listed, false);
  ASSERT_TRUE(project);

  auto request = realClock("pll_board", boardClock.frequencyMHz, c.outputs);
  request.inputPort = "clk";
  request.inputPin = boardClock.pin;
  // Has to run before planning, since it may add an output and so change the primitive: the
  // IceBreaker case asks for 48 MHz alone and is expected to get the two-output SB_PLL40_2_PAD.
  request = PLLPlanner::keepingInputClock(request, board->target);
  // This overload takes no pad argument and decides the form from the request's input pin, unlike
  // the sweep above, which forces each form in turn.
  const auto plan = PLLPlanner::run(request, board->target, installed());
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->primitive, c.primitive);
  ASSERT_TRUE(plan->padChoice);
  EXPECT_EQ(plan->padChoice->pad(), c.primitive.find("_PAD") != std::string::npos) << plan->padChoice->message();
  auto added = ClockGenerator::add(request, *plan, *project, {"top"});
  ASSERT_TRUE(added) << added.error().message();
  // The wrapper goes after the sources already listed, in src/clocks and named after the clock.
  ASSERT_EQ(added->project.sources, (std::vector<std::string>{"src/top.v", "src/clocks/pll_board.v"}));
  const auto& stored = added->project.clocks->at(0);
  // A CORE PLL leaves clk free, and a PAD one can still supply it through an output.
  // IceBreakerHalf is the case with neither: its two outputs are taken by 48 and 24 MHz, so no
  // counter runs at 12 MHz.
  const bool keepsBoardClock = !plan->padChoice->pad() || PLLPlanner::passedOnOutput(stored);
  const auto top = countersTop(stored, keepsBoardClock);
  disk.folder.write("src/top.v", top);
  if (plan->padChoice->pad()) { EXPECT_THAT(top, testing::Not(HasSubstr("posedge clk)"))) << "the pad feeds only the PLL"; }

  // The names must match the ports countersTop declared. For IceBreaker that is clk and led[0] to
  // led[2]: two stored outputs plus one for the board clock.
  std::set<std::string> names{"clk"};
  for (std::size_t i = 0; i < stored.outputs.size() + keepsBoardClock; ++i) names.insert("led[" + std::to_string(i) + "]");
  disk.folder.write("top.pcf", ConstraintReader::boardConstraintsFile(*board, ConstraintFormat::pcf, names));
  std::string read = "read_verilog -DSYNTHESIS";
  for (const auto& source : added->project.sources) read += " " + source;
  const auto synthesis =
      test::runTool("yosys", {"-q", "-p", read + "; synth_ice40 -top top -json top.json"}, disk.folder.path());
  ASSERT_EQ(synthesis.status, 0) << synthesis.text;
  const auto& target = board->target;
  // The device name doubles as nextpnr's flag, up5k becoming --up5k. The package is dereferenced
  // unchecked, so a board used here must state one.
  const auto placed =
      test::runTool("nextpnr-ice40", {"--" + target.device, "--package", *target.package, "--json", "top.json",
                                      "--pcf", "top.pcf", "--asc", "top.asc"},
                    disk.folder.path());
  ASSERT_EQ(placed.status, 0) << top << placed.text;
  // Success alone would not show that the PLL is still in the design. This line of nextpnr's log
  // does, and it also fixes the instance path: u_ plus the clock's name, then uut inside the
  // wrapper.
  EXPECT_THAT(placed.text, HasSubstr("constrained PLL 'u_pll_board.uut'"));
  const auto packed = test::runTool("icepack", {"top.asc", "top.bin"}, disk.folder.path());
  ASSERT_EQ(packed.status, 0) << packed.text;
  EXPECT_GT(std::filesystem::file_size(disk.folder.path() / "top.bin"), 1000u);
}

// The same board with another pin changes the result: icebreaker moves to CORE on pin 4, and
// icestick moves to PAD on pin 49. Asking for 48 MHz twice still needs a two-output primitive.
INSTANTIATE_TEST_SUITE_P(
    Boards, ClockBoardsRealTools,
    testing::Values(BoardClockCase{"IceBreaker", "icebreaker", std::nullopt, {48}, "SB_PLL40_2_PAD"},
                    BoardClockCase{"IceBreakerHalf", "icebreaker", std::nullopt, {48, 24}, "SB_PLL40_2F_PAD"},
                    BoardClockCase{"IceBreakerWithInput", "icebreaker", std::nullopt, {48, 12}, "SB_PLL40_2_PAD"},
                    BoardClockCase{"IceBreakerOtherPin", "icebreaker", "4", {48}, "SB_PLL40_CORE"},
                    BoardClockCase{"IceStick", "icestick", std::nullopt, {48}, "SB_PLL40_CORE"},
                    BoardClockCase{"IceStickTwo", "icestick", std::nullopt, {48, 48}, "SB_PLL40_2F_CORE"},
                    BoardClockCase{"IceStickOnThePLLPad", "icestick", "49", {48}, "SB_PLL40_2_PAD"}),
    [](const auto& info) { return info.param.name; });

// The stand-in at 10 → 100 MHz at 0° and at 90°, and 25 MHz counted from
// the first, on an input of HALF ns half periods: periods and phases are
// the input's own divided by the ratio, and lock comes with its fourth rise.
constexpr std::string_view standInBench = R"(`timescale 1ns / 1ps
module tb;
    parameter real HALF = 50;
    reg clk = 0;
    always #(HALF) clk = ~clk;
    wire c0, c1, c2, locked;
    sim_clock dut (.clock_in(clk), .clock_out(c0), .clock_out1(c1), .clock_out2(c2), .locked(locked));
    realtime r0 = 0, p0 = 0, r1 = 0, r2 = 0, p2 = 0, lockedAt = 0;
    integer errors = 0;
    always @(posedge c0) begin if (r0 > 0) p0 = $realtime - r0; r0 = $realtime; end
    always @(posedge c1) r1 = $realtime;
    always @(posedge c2) begin if (r2 > 0) p2 = $realtime - r2; r2 = $realtime;
        if (r0 != $realtime) begin errors = errors + 1; $display("FAIL c2 rises off c0"); end end
    always @(posedge locked) lockedAt = $realtime;
    function bit near(input realtime a, input realtime b); near = a - b < 0.002 && b - a < 0.002; endfunction
    initial begin
        #(HALF * 2 * 50 + HALF / 7);
        if (!near(p0, HALF / 5)) begin errors = errors + 1; $display("FAIL period0 %f", p0); end
        if (!near(p2, HALF * 4 / 5)) begin errors = errors + 1; $display("FAIL period2 %f", p2); end
        if (!near(r1 - r0, HALF / 20) && !near(r1 - r0, HALF / 20 - HALF / 5))
            begin errors = errors + 1; $display("FAIL phase %f", r1 - r0); end
        if (!near(lockedAt, HALF * 7)) begin errors = errors + 1; $display("FAIL locked at %f", lockedAt); end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)";

// The board's own period and one a testbench picks give the same relations.
TEST_F(ClockRealTools, StandInFollowsTheInputsPeriodAtThePLLsRatios) {
  auto request = realClock("sim_clock", 10, {100, 100, 25});
  request.outputs[1].phase = 90;
  // The plan is put together by hand, so no planning tool is involved. The 4 derives the third
  // output from the 100 MHz one, 100 / 4 = 25 MHz.
  PLLPlanner::Result plan;
  plan.primitive = "CC_PLL + divider";
  plan.module = PLLPlanner::gateMateWrapperText(request, 0, {std::nullopt, std::nullopt, 4});
  folder.write("clock.v", ClockGenerator::moduleText(request, plan));
  folder.write("tb.v", standInBench);
  // At 50 the bench expects a 10 ns period, a 2.5 ns phase shift and lock at 350 ns, the input's
  // fourth rise. At 13.7 the same ratios give 2.74 ns, 0.685 ns and 95.9 ns, so times fixed from
  // the requested 10 MHz would fail.
  for (const char* half : {"50", "5", "13.7"}) {
    // The bench uses `function bit`, which is SystemVerilog, hence -g2012. -P overrides the
    // parameter of the top module without editing the bench.
    const auto compiled = test::runTool("iverilog", {"-g2012", std::string("-Ptb.HALF=") + half, "-o", "sim", "tb.v",
                                                     "clock.v"}, folder.path());
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    const auto run = test::runTool("vvp", {"-n", "sim"}, folder.path());
    EXPECT_THAT(run.text, HasSubstr("PASS")) << "half period " << half << ": " << run.text;
  }
  // yosys 0.23 refuses the divider counters' initial values on GateMate, so
  // the synthesis side is only linted here.
  const auto lint = test::runTool("verilator", {"--lint-only", "--timing", "-Wno-fatal", "clock.v"}, folder.path());
  EXPECT_EQ(lint.status, 0) << lint.text;
}

// The board clocked at 10 ns, as the template's testbench does, through a
// 12 → 36 MHz PLL on its own pad: three output rises to each input rise,
// the third on it, and the board clock handed on as it is.
constexpr std::string_view tripledBench = R"(`timescale 1ns / 1ps
module tb;
    reg clk = 0;
    always #5 clk = ~clk;
    wire fast, handed, locked;
    pll36 dut (.clock_in(clk), .clock_out(fast), .clock_out1(handed), .locked(locked));
    integer rises = 0, fastRises = 0, errors = 0;
    always @(posedge fast) fastRises = fastRises + 1;
    always @(clk) #0.001 if (handed !== clk) begin errors = errors + 1; $display("FAIL handed on %b", handed); end
    always @(posedge clk) begin
        rises = rises + 1;
        #0.001;
        if (rises > 3 && fastRises != 3) begin errors = errors + 1; $display("FAIL %0d rises at %t", fastRises, $realtime); end
        if (rises > 3 && fast !== 1'b1) begin errors = errors + 1; $display("FAIL no rise with the input at %t", $realtime); end
        if (locked !== (rises >= 4)) begin errors = errors + 1; $display("FAIL locked %b after %0d", locked, rises); end
        fastRises = 0;
    end
    initial begin
        #20000;
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)";

TEST_F(ClockRealTools, StandInTriplesATestbenchsBoardClock) {
  // The second output equals the input frequency, so it is the one handed on, and the bench reads
  // it as clock_out1. The bench runs clk at 100 MHz, not 12, so only the ratio of 3 can be right.
  auto request = realClock("pll36", 12, {36, 12});
  const auto plan = PLLPlanner::run(request, ice40(), true, installed());
  ASSERT_TRUE(plan) << plan.error().message();
  folder.write("clock.v", ClockGenerator::moduleText(request.withAchievedFrequencies(plan->achievedMHz()), *plan));
  folder.write("tb.v", tripledBench);
  const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", "clock.v"}, folder.path());
  ASSERT_EQ(compiled.status, 0) << compiled.text;
  const auto run = test::runTool("vvp", {"-n", "sim"}, folder.path());
  EXPECT_THAT(run.text, HasSubstr("PASS")) << run.text;
  EXPECT_EQ(run.text.find("FAIL"), std::string::npos) << run.text;
}

TEST_F(ClockRealTools, XilinxWrappersSynthesise) {
  const DeviceTarget artix{"xilinx7", "xc7a35t", std::string("csg324"), std::string("1")};
  // The requests grow from one output to seven, which is more than a 7-series PLL has and so
  // brings the MMCM wrapper in too.
  for (const auto& request : {realClock("one", 100, {25.175}), realClock("many", 12, {148.5, 74.25, 37.125}),
                              realClock("seven", 100, {100, 50, 25, 200, 10, 20, 40})}) {
    const auto plan = PLLPlanner::run(request, artix, false, installed());
    ASSERT_TRUE(plan) << plan.error().message();
    // The request's name serves as file name and as module name, and synth_xilinx is given it as
    // the top. The names differ so that one request's file doesn't overwrite another's.
    folder.write(request.name + ".v", ClockGenerator::moduleText(request.withAchievedFrequencies(plan->achievedMHz()), *plan));
    const auto synthesis = test::runTool(
        "yosys", {"-q", "-p", "read_verilog " + request.name + ".v; synth_xilinx -top " + request.name}, folder.path());
    EXPECT_EQ(synthesis.status, 0) << request.name << "\n" << synthesis.text;
    const auto lint = test::runTool("verilator", {"--lint-only", "--timing", "-Wno-fatal", request.name + ".v"}, folder.path());
    EXPECT_EQ(lint.status, 0) << lint.text;
  }
}

}  // namespace
}  // namespace quarnel
