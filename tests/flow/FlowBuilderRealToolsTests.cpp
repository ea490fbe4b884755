// Runs the steps of real plans through the installed yosys, nextpnr-ice40
// and icepack, each through the runner with the resolved executable.

#include "flow/BuildUsage.hpp"
#include "flow/FlowBuilder.hpp"
#include "support/Json.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include "flow/BuildFixtures.hpp"

#include <fstream>

namespace quarnel {
namespace {

// Needs period.vh for the counter's width, so it synthesizes only if the include directory reaches
// yosys. With PERIOD_BITS at 24 the LEDs show count[23:19].
const char* includingBlinky =
    "`include \"period.vh\"\n"
    "module blinky(input clk, output [4:0] led);\n"
    "  reg [`PERIOD_BITS-1:0] count;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  assign led = count[`PERIOD_BITS-1:`PERIOD_BITS-5];\n"
    "endmodule\n";

// Gives each test its own temporary folder, a resolver for the installed tools and helpers for the
// stages of a build. A test calls inputs, then FlowBuilder::plan, then prepare, then run for each
// step in plan order, since later steps read what earlier ones wrote.
class FlowBuilderRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies can dereference the
    // shared database without a check.
    ASSERT_TRUE(DeviceDatabase::shared().has_value());
    resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    if (const char* path = std::getenv("PATH")) {
      std::string folders = path;
      // Splits PATH at the colons. Taking the smaller of find's result and the size turns "not
      // found" into the end of the string, so the last folder is included and start then passes
      // the size, which ends the loop. Empty entries are skipped: "/a::/b" gives "/a" and "/b".
      for (std::size_t start = 0; start <= folders.size();) {
        const auto end = std::min(folders.find(':', start), folders.size());
        if (end > start) resolver.pathFolders.emplace_back(folders.substr(start, end - start));
        start = end + 1;
      }
    }
    folder.write("src/blinky.v", includingBlinky);
    // The blank in the folder name is deliberate: the include path has to get through the yosys
    // script in one piece.
    folder.write("inc dir/period.vh", "`define PERIOD_BITS 24\n");
  }

  // Writes the constraint file as well as naming it, so the file exists by the time prepare or a
  // tool reads it. Tests with another design replace the top, sources and include directories in
  // the result.
  FlowBuilder::Inputs inputs(DeviceTarget target, std::string pins, std::string constraintFile) {
    folder.write(constraintFile, pins);
    FlowBuilder::Inputs in;
    in.project.top = "blinky";
    in.project.target = std::move(target);
    in.project.flow.nextpnr.freqMHz = 12.0;
    in.sources = {"src/blinky.v"};
    in.constraints = {constraintFile};
    in.includeDirectories = {"inc dir"};
    in.topMayHaveInout = false;
    // As the build's set-up does: the scope commands depend on the installed yosys.
    if (const auto yosys = resolver.resolve("yosys").tool)
      in.yosysWritesScopeInfo = FlowBuilder::yosysWritesScopeInfo(yosys->path);
    return in;
  }

  /// Writes the plan's generated files and merged constraints as the build
  /// run does, without reading the plan's own rules a second time.
  void prepare(const BuildPlan& plan) {
    for (const auto& [path, text] : plan.generatedFiles) folder.write(path, text);
    // The scope run writes into this folder, which a fresh temporary folder lacks. Missing parent
    // folders are made along with it.
    if (plan.usageScopes) std::filesystem::create_directories((folder.path() / *plan.usageScopes).parent_path());
    if (plan.constraintMerge) {
      // The texts are gathered in the order of the merge's inputs, so that each text lines up with
      // its file name.
      std::vector<std::string> texts;
      for (const auto& input : plan.constraintMerge->inputs) texts.push_back(folder.read(input));
      folder.write(plan.constraintMerge->output, BuildPlan::mergeConstraints(*plan.constraintMerge, texts).text);
    }
  }

  /// Runs one step through the runner; the output comes back on failure.
  std::string run(const BuildPlan::Step& step, bool* succeeded) {
    *succeeded = false;
    // The flag is already false at this point, so returning early for a missing tool counts as a
    // failed step.
    const auto resolution = resolver.resolve(step.tool);
    if (!resolution.tool) return step.tool + " is not installed";
    std::string output;
    // Guards output inside the callback, should two lines be reported at the same time.
    std::mutex lock;
    // The step's relative paths, such as build/blinky.json, resolve because the tool runs in the
    // temporary folder.
    Runner::Request request{resolution.tool->path, step.arguments, folder.path()};
    request.timeout = std::chrono::minutes(5);
    const auto result = Runner::run(request, [&](const Runner::Line& line) {
      std::lock_guard guard(lock);
      output += line.text + "\n";
    });
    *succeeded = result && result->succeeded();
    return output;
  }

  /// The tools the resolver cannot find, named with their packages.
  std::string unresolved(std::initializer_list<std::string_view> tools) {
    std::vector<std::string_view> missing;
    for (const auto tool : tools)
      if (!resolver.resolve(std::string(tool)).tool) missing.push_back(tool);
    // The text must be empty when nothing is missing, because NEEDS_TOOLS takes an empty string to
    // mean that the test can go on.
    return test::notInstalled(missing);
  }

  ToolResolver resolver;
  test::TempFolder folder;
};

// Ends the test (see QUARNEL_MISSING_TOOL) unless the resolver finds every tool.
#define NEEDS_TOOLS(...)                                                         \
  do {                                                                           \
    if (const auto missing_ = unresolved({__VA_ARGS__}); !missing_.empty()) QUARNEL_MISSING_TOOL(missing_); \
  } while (false)

TEST_F(FlowBuilderRealTools, IcestickPlanBuildsABitstream) {
  NEEDS_TOOLS("yosys", "nextpnr-ice40", "icepack");
  auto in = inputs({"ice40", "hx1k", "tq144", std::nullopt}, test::icestickPins, "board.pcf");
  // The second file holds just a comment, so the plan has to deal with two constraint files while
  // the pins stay the same.
  in.constraints.push_back("extra.pcf");
  folder.write("extra.pcf", "# nothing more\n");
  const auto plan = FlowBuilder::plan(in, *DeviceDatabase::shared());
  ASSERT_TRUE(plan) << plan.error().message();
  prepare(*plan);
  ASSERT_EQ(plan->steps.size(), 3u);
  for (const auto& step : plan->steps) {
    bool ok = false;
    const auto output = run(step, &ok);
    // Stops at the first failing step, since the ones after it would fail for want of its output
    // and hide the cause.
    ASSERT_TRUE(ok) << step.tool << ":\n" << output;
  }
  const auto bitstream = folder.path() / plan->artifacts.bitstream;
  ASSERT_TRUE(std::filesystem::exists(bitstream));
  // A bitstream covers the whole chip however small the design is, so a much smaller file would
  // mean that packing was cut short.
  EXPECT_GT(std::filesystem::file_size(bitstream), 30000u);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / plan->artifacts.report));
}

TEST_F(FlowBuilderRealTools, TheScopeRunWritesTheScopesOfTheSynthesizedNetlistWithTheInstalledYosys) {
  NEEDS_TOOLS("yosys");
  // An instance of a module with a process and one of a library cell.
  folder.write("src/blinky.v",
               "module count(input clk, input rst, input [3:0] d, output reg [3:0] q);\n"
               "  always @(posedge clk or posedge rst) if (rst) q <= 0; else q <= q + d;\n"
               "endmodule\n"
               "module blinky(input clk, input [3:0] d, output [4:0] led);\n"
               "  count u_count(.clk(clk), .rst(d[0]), .d(d), .q(led[3:0]));\n"
               "  SB_LUT4 #(.LUT_INIT(16'h8000)) u_and(.I0(d[0]), .I1(d[1]), .I2(d[2]), .I3(d[3]), .O(led[4]));\n"
               "endmodule\n");
  auto in = inputs({"ice40", "hx1k", "tq144", std::nullopt}, test::icestickPins, "board.pcf");
  // This design includes nothing, so the include directory set by inputs is dropped.
  in.includeDirectories.clear();
  const auto plan = FlowBuilder::plan(in, *DeviceDatabase::shared());
  ASSERT_TRUE(plan) << plan.error().message();
  prepare(*plan);
  ASSERT_TRUE(plan->scopeRun);
  // Both runs are needed before reading the usage: the scope run writes the scopes, and the first
  // step of the plan writes the netlist they are matched with.
  for (const auto& step : {*plan->scopeRun, plan->steps.front()}) {
    bool ok = false;
    const auto output = run(step, &ok);
    ASSERT_TRUE(ok) << output;
  }
  const auto usage = BuildUsage::read(folder.path(), plan->artifacts.netlist, *plan->usageScopes);
  ASSERT_TRUE(usage);
  // The register q sits inside u_count, so its flip-flops must be credited to that instance.
  EXPECT_GT(InstanceUsage::rowForPath("u_count", *usage)->total.ff, 0);
  EXPECT_FALSE(InstanceUsage::rowForPath("u_and", *usage)) << "a library cell is no instance";
  EXPECT_GT(usage->totals.lut, 0);
}

// Builds a design whose pin is driven or released by oe, and checks in the netlist that the pin
// has not become a constant.
TEST_F(FlowBuilderRealTools, ShieldedInoutDesignBuildsAndKeepsThePinLive) {
  NEEDS_TOOLS("yosys", "nextpnr-ice40", "icepack");
  folder.write("src/pad.v",
               "module pad(input clk, input oe, input d, inout io, output q);\n"
               "  assign io = oe ? d : 1'bz;\n"
               "  reg r; always @(posedge clk) r <= io; assign q = r;\n"
               "endmodule\n");
  // The two targets without pins are taken no further than synthesis, so their constraint file can
  // stay empty.
  const std::vector<std::pair<DeviceTarget, std::string>> targets{
      {{"ice40", "hx1k", "tq144", std::nullopt}, "set_io clk 21\nset_io oe 1\nset_io d 2\nset_io io 3\nset_io q 4\n"},
      {{"ecp5", "25k", "CABGA256", "6"}, ""},
      {{"machxo2", "7000HE", "TG144", "5"}, ""}};
  for (const auto& [target, pins] : targets) {
    auto in = inputs(target, pins, "pins.any");
    in.project.top = "pad";
    in.sources = {"src/pad.v"};
    in.includeDirectories = {};
    in.topMayHaveInout = true;
    const auto plan = FlowBuilder::plan(in, *DeviceDatabase::shared());
    ASSERT_TRUE(plan) << plan.error().message();
    // Planning with topMayHaveInout set adds two generated files. They have to be written by
    // prepare before synthesis runs.
    ASSERT_EQ(plan->generatedFiles.size(), 2u);
    prepare(*plan);
    // The test asks for the iCE40 place-and-route and packing tools alone, so for the other
    // families just the first step is run.
    const auto steps = target.family == "ice40" ? plan->steps : std::vector{plan->steps.front()};
    for (const auto& step : steps) {
      bool ok = false;
      const auto output = run(step, &ok);
      ASSERT_TRUE(ok) << target.family << " " << step.tool << ":\n" << output;
    }
    // All targets build in the same folder, so the netlist is read before the next pass starts.
    const auto netlist = folder.read(plan->artifacts.netlist);
    EXPECT_EQ(FlowBuilder::constantInoutBits(netlist), std::vector<std::string>{}) << target.family;
    EXPECT_EQ(FlowBuilder::inoutConstantDiagnostic(netlist, "yosys"), std::nullopt);
  }
  // Comes from the iCE40 pass, the one that goes as far as packing, and is named after the top
  // module.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "build/pad.bin"));
}

// The iCE40 pads that nextpnr placed, by site, and the I/O and logic cells
// its report counts.
struct Placement {
  std::vector<std::string> padSites;
  Json ioCells, logicCells;
};

// Reads the pads from the placed netlist and the cell counts from the report, so that two builds
// can be compared with plain equality.
Placement placement(const std::string& placed, const std::string& report) {
  Placement result;
  // The cells are copied, not bound by reference, because the parsed document is a temporary that
  // is gone after this statement.
  const auto cells = parseJson(placed).value()["modules"].front()["cells"];
  for (const auto& [name, cell] : cells.items())
    if (cell["type"] == "SB_IO") result.padSites.push_back(cell["attributes"].value("NEXTPNR_BEL", name));
  // Cell names can differ between the two builds, and so can their order in the file. Sorting
  // leaves the sites themselves to compare.
  std::ranges::sort(result.padSites);
  const auto utilization = parseJson(report).value()["utilization"];
  result.ioCells = utilization["SB_IO"]["used"];
  result.logicCells = utilization["ICESTORM_LC"]["used"];
  return result;
}

/// The place-and-route step reading `netlist` and writing its placed
/// netlist and report beside it.
BuildPlan::Step placeWritingTo(BuildPlan::Step step, const std::string& netlist, const std::string& stem) {
  auto& arguments = step.arguments;
  // Stopping one short of the end means a flag found at i has a slot for its value at i + 1. An
  // empty argument list skips the loop.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--json") arguments[i + 1] = netlist;
    if (arguments[i] == "--report") arguments[i + 1] = stem + "-report.json";
  }
  // The stem "build/plain" gives build/plain-placed.json here and build/plain-report.json above.
  // The step came in by value, so the plan's own step stays as it was.
  arguments.insert(arguments.end(), {"--write", stem + "-placed.json"});
  return step;
}

// Inout pins that the design wires to the iCE40 pad primitive itself, and
// the plain tri-state the shield exists for: the shielded build places the
// same pads with the same cells as plain synth_ice40.
TEST_F(FlowBuilderRealTools, InoutPinsOnPadPrimitivesPlaceLikePlainSynthesis) {
  // Packing is not part of this comparison, so icepack isn't required.
  NEEDS_TOOLS("yosys", "nextpnr-ice40");
  // Shared by the designs with one-bit ports. The array design needs its own list of 14 pins: clk,
  // oe and four each for d, io and q.
  const std::string onePinPins = "set_io clk 21\nset_io oe 1\nset_io d 2\nset_io io 3\nset_io q 4\n";
  // Three designs instantiate SB_IO themselves, as a single cell, as an array of four and with
  // clocked settings. The last leaves the tri-state to synthesis.
  const struct {
    const char* name;
    const char* design;
    std::string pins;
  } designs[] = {
      {"single", "module top(input clk, input oe, input d, inout io, output q);\n  wire din;\n"
                 "  SB_IO #(.PIN_TYPE(6'b1010_01)) io_buf (.PACKAGE_PIN(io), .OUTPUT_ENABLE(oe), .D_OUT_0(d), "
                 ".D_IN_0(din));\n  reg r; always @(posedge clk) r <= din; assign q = r;\nendmodule\n",
       onePinPins},
      {"array", "module top(input clk, input oe, input [3:0] d, inout [3:0] io, output [3:0] q);\n  wire [3:0] din;\n"
                "  SB_IO #(.PIN_TYPE(6'b1010_01)) io_buf [3:0] (.PACKAGE_PIN(io), .OUTPUT_ENABLE(oe), .D_OUT_0(d), "
                ".D_IN_0(din));\n  reg [3:0] r; always @(posedge clk) r <= din; assign q = r;\nendmodule\n",
       "set_io clk 21\nset_io oe 1\nset_io d[0] 2\nset_io d[1] 3\nset_io d[2] 4\nset_io d[3] 7\nset_io io[0] 8\n"
       "set_io io[1] 9\nset_io io[2] 10\nset_io io[3] 11\nset_io q[0] 12\nset_io q[1] 19\nset_io q[2] 20\n"
       "set_io q[3] 22\n"},
      {"bidirectional", "module top(input clk, input oe, input d, inout io, output q);\n"
                        "  SB_IO #(.PIN_TYPE(6'b1101_00)) io_buf (.PACKAGE_PIN(io), .CLOCK_ENABLE(1'b1), "
                        ".INPUT_CLK(clk), .OUTPUT_CLK(clk), .OUTPUT_ENABLE(oe), .D_OUT_0(d), .D_IN_0(q));\n"
                        "endmodule\n",
       onePinPins},
      {"tristate", "module top(input clk, input oe, input d, inout io, output q);\n"
                   "  assign io = oe ? d : 1'bz;\n  reg r; always @(posedge clk) r <= io; assign q = r;\nendmodule\n",
       onePinPins},
  };
  for (const auto& design : designs) {
    // Adds the design's name to any failure below, as all four run through the same checks.
    SCOPED_TRACE(design.name);
    folder.write("src/top.v", design.design);
    auto in = inputs({"ice40", "hx1k", "tq144", std::nullopt}, design.pins, "pins.pcf");
    in.project.top = "top";
    in.sources = {"src/top.v"};
    in.includeDirectories = {};
    in.topMayHaveInout = true;
    const auto plan = FlowBuilder::plan(in, *DeviceDatabase::shared());
    ASSERT_TRUE(plan) << plan.error().message();
    prepare(*plan);
    const auto synthesis = *plan->step(BuildPlan::Phase::synthesis);
    const auto placeAndRoute = *plan->step(BuildPlan::Phase::placeAndRoute);
    // Reads the same source without the plan's generated files, and so serves as the reference for
    // the shielded build.
    const BuildPlan::Step plain{BuildPlan::Phase::synthesis, "yosys",
                                {"-q", "-p", "read_verilog src/top.v; synth_ice40 -top top -json build/plain.json"}};
    // Both syntheses come before the placements that read their netlists. The two placements come
    // from the same step and differ just in netlist and output paths, so a difference in the
    // result stems from synthesis. Separate stems keep the second from overwriting the first.
    for (const auto& step : {synthesis, plain, placeWritingTo(placeAndRoute, plan->artifacts.netlist, "build/shielded"),
                             placeWritingTo(placeAndRoute, "build/plain.json", "build/plain")}) {
      bool ok = false;
      const auto output = run(step, &ok);
      ASSERT_TRUE(ok) << step.tool << ":\n" << output;
    }
    // The snapshot's path is derived from the netlist's, so it can be read once the shielded
    // synthesis has run.
    const auto snapshot = folder.read(FlowBuilder::padSnapshotPath(plan->artifacts.netlist));
    EXPECT_EQ(FlowBuilder::inoutPadDiagnostic(snapshot, "ice40", "yosys"), std::nullopt);
    const auto shielded = placement(folder.read("build/shielded-placed.json"), folder.read("build/shielded-report.json"));
    const auto plainly = placement(folder.read("build/plain-placed.json"), folder.read("build/plain-report.json"));
    EXPECT_EQ(shielded.padSites, plainly.padSites);
    EXPECT_EQ(shielded.ioCells, plainly.ioCells);
    EXPECT_EQ(shielded.logicCells, plainly.logicCells);
    // Two empty lists would also be equal, so this makes sure that pads were found at all.
    EXPECT_FALSE(shielded.padSites.empty());
  }
}

// One target family with the constraint file name that suits it. The name also becomes the suffix
// of the test's name, so it has to be made of letters, digits or underscores.
struct FamilyCase {
  const char* name;
  DeviceTarget target;
  const char* constraintFile;
};

// Joins the shared fixture with a parameter, which keeps the resolver, the folder and the helpers
// available to each family's test.
class FlowBuilderSynthesisRealTools : public FlowBuilderRealTools,
                                      public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FlowBuilderSynthesisRealTools, SynthesisStepWritesTheNetlist) {
  NEEDS_TOOLS("yosys");
  const auto& c = GetParam();
  // The constraint file is written empty: synthesis is the one step run here, and it needs no
  // pins.
  const auto plan = FlowBuilder::plan(inputs(c.target, "", c.constraintFile), *DeviceDatabase::shared());
  ASSERT_TRUE(plan) << plan.error().message();
  prepare(*plan);
  bool ok = false;
  // Looks the step up by its phase, so the test doesn't depend on the step's place in the plan.
  const auto output = run(*plan->step(BuildPlan::Phase::synthesis), &ok);
  ASSERT_TRUE(ok) << output;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / plan->artifacts.netlist));
}

// Gowin and GateMate targets are given without package and speed, so planning has to work when
// both are absent.
INSTANTIATE_TEST_SUITE_P(
    Families, FlowBuilderSynthesisRealTools,
    ::testing::Values(FamilyCase{"ice40", {"ice40", "up5k", "sg48", std::nullopt}, "pins.pcf"},
                      FamilyCase{"ecp5", {"ecp5", "25k", "CABGA256", "6"}, "pins.lpf"},
                      FamilyCase{"machxo2", {"machxo2", "7000HE", "TG144", "5"}, "pins.lpf"},
                      FamilyCase{"gowin", {"gowin", "GW1NR-9", std::nullopt, std::nullopt}, "pins.cst"},
                      FamilyCase{"gatemate", {"gatemate", "CCGM1A1", std::nullopt, std::nullopt}, "pins.ccf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Yosys can choose how to read a file by its extension and would run .ys and .tcl files as
// scripts. The plan has to have them read as Verilog, where their content is a syntax error, so
// the step must fail without carrying out the commands.
TEST_F(FlowBuilderRealTools, SourceNamedLikeAScriptIsReadAsVerilog) {
  NEEDS_TOOLS("yosys");
  folder.write("src/evil.ys", "exec -- touch pwned\n");
  folder.write("src/evil.tcl", "exec touch pwned\n");
  auto in = inputs({"ice40", "hx1k", "tq144", std::nullopt}, test::icestickPins, "board.pcf");
  // A valid source stands last, so the failure has to come from the two files before it.
  in.sources = {"src/evil.ys", "src/evil.tcl", "src/blinky.v"};
  const auto plan = FlowBuilder::plan(in, *DeviceDatabase::shared());
  ASSERT_TRUE(plan) << plan.error().message();
  prepare(*plan);
  // Starts as true, the opposite of what is expected, so the check below relies on run having set
  // it.
  bool ok = true;
  run(plan->steps.front(), &ok);
  EXPECT_FALSE(ok);
  // The step runs in this folder, so a touch command that was carried out would leave its file
  // here.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Covers a source path with a blank. The include folder has none this time, so a failure points to
// the source's name.
TEST_F(FlowBuilderRealTools, QuotedSourceWithABlankIsReadInTheScript) {
  NEEDS_TOOLS("yosys");
  folder.write("src/my blinky.sv", includingBlinky);
  folder.write("inc/period.vh", "`define PERIOD_BITS 20\n");
  auto in = inputs({"ice40", "hx1k", "tq144", std::nullopt}, test::icestickPins, "board.pcf");
  in.sources = {"src/my blinky.sv"};
  in.includeDirectories = {"inc"};
  const auto plan = FlowBuilder::plan(in, *DeviceDatabase::shared());
  ASSERT_TRUE(plan) << plan.error().message();
  // The blank is handled by quoting within the script, so no generated file is needed for it.
  EXPECT_TRUE(plan->generatedFiles.empty());
  prepare(*plan);
  bool ok = false;
  const auto output = run(plan->steps.front(), &ok);
  ASSERT_TRUE(ok) << output;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / plan->artifacts.netlist));
}

}  // namespace
}  // namespace quarnel
