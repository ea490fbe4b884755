// Runs the installed yosys, nextpnr-ice40 and icepack on the fixture
// designs and checks that their output still gives the reports the
// captured fixtures give.

#include "flow/BuildReport.hpp"
#include "flow/FinishedBuildStep.hpp"
#include "rtl/YosysNetlist.hpp"

#include "BuildFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <tuple>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Kind = BuildReport::Artifact::Kind;
using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;

// Gives each test its own folder holding a copy of the fixtures, runs the tools in it through the
// shell, and turns each finished run into a report. Files stay in the folder between runs of one
// test, which is how the netlist from synthesis reaches placement and the placed design reaches
// packing.
class BuildReportRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    // The tools write their results beside their inputs, so they work on a copy. It has to be
    // recursive because some sources lie in subfolders such as src.
    std::filesystem::copy(test::buildFixtures(), folder.path(), std::filesystem::copy_options::recursive);
  }

  /// Runs a tool in the folder and makes the report of the step.
  BuildReport run(BuildReportPhase phase, const std::string& tool, const std::vector<std::string>& arguments,
                  std::optional<std::string> reportFile = std::nullopt) {
    // Changing into the folder lets every argument be a relative name, which is also the form the
    // diagnostics are expected to repeat. The quotes keep a whole yosys script, with its spaces
    // and semicolons, together as one argument.
    std::string command = "cd '" + folder.path().string() + "' && " + tool;
    for (const auto& a : arguments) command += " '" + a + "'";
    // Both output streams go into one log, which is replaced on each run, so a report sees only
    // the messages of its own step.
    command += " > step.log 2>&1";
    const int status = std::system(command.c_str());
    FinishedBuildStep step;
    step.phase = phase;
    step.tool = tool;
    step.arguments = arguments;
    step.executable = "/usr/bin/" + tool;
    // std::system returns a wait status, not an exit code. An exit code of 1, for example, is
    // commonly stored as 256, so it has to be unpacked with these macros.
    if (WIFSIGNALED(status)) step.result.termination = StepResult::Signaled{WTERMSIG(status)};
    else step.result.termination = StepResult::Exited{WEXITSTATUS(status)};
    step.output = folder.read("step.log");
    step.plan.artifacts = {"build", "counter.json", "counter.asc", "counter.bin", "report.json"};
    // A tool that stops early may write no report, and the bytes then stay unset. A file left by
    // an earlier run under the same name would still be read, so tests that place several times
    // give each run its own report name.
    if (reportFile && std::filesystem::exists(folder.path() / *reportFile)) step.reportBytes = folder.read(*reportFile);
    return BuildReport::summary(step);
  }

  BuildReport synthesize(const std::string& source, const std::string& top, const std::string& json) {
    return run(BuildReportPhase::synthesis, "yosys", {"-p", "read_verilog " + source + "; synth_ice40 -top " + top + " -json " + json});
  }

  BuildReport place(const std::string& json, const std::string& pcf, const std::string& freq,
                    const std::string& report = "report.json") {
    // The report name is passed twice: once to the tool as the file to write, and once to run() as
    // the file to read back.
    return run(BuildReportPhase::placeAndRoute, "nextpnr-ice40",
               {"--hx1k", "--package", "tq144", "--json", json, "--pcf", pcf, "--asc", "counter.asc", "--report",
                report, "--freq", freq},
               report);
  }

  test::TempFolder folder;
};

TEST_F(BuildReportRealTools, CounterBuildsThrough) {
  // The three steps have to run in this order, since each one reads the file the one before it
  // wrote: counter.json, then counter.asc, then counter.bin.
  auto r = synthesize("counter.v", "counter", "counter.json");
  EXPECT_EQ(r.status, Status::succeeded);
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::netlist, "counter.json"}}));

  r = place("counter.json", "counter.pcf", "12");
  ASSERT_EQ(r.status, Status::succeeded) << r.diagnostics.size();
  ASSERT_TRUE(r.utilization);
  EXPECT_TRUE(std::is_sorted(r.utilization->begin(), r.utilization->end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  // Utilization is sorted by name, so the front entry is the first alphabetically, not the most
  // used resource.
  EXPECT_EQ(r.utilization->front().name, "ICESTORM_LC");
  ASSERT_TRUE(r.timing);
  ASSERT_EQ(r.timing->clocks.size(), 1u);
  // nextpnr can decorate the name of a net, so the name is cleaned before it is compared with the
  // one in the source.
  EXPECT_EQ(cleanNetName(r.timing->clocks[0].name), "clk");
  EXPECT_EQ(r.timing->clocks[0].targetMHz, 12.0);
  EXPECT_GT(r.timing->clocks[0].achievedMHz, 12.0);
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::report, "report.json"}, {Kind::placed, "counter.asc"}}));

  r = run(BuildReportPhase::pack, "icepack", {"counter.asc", "counter.bin"});
  EXPECT_EQ(r.status, Status::succeeded);
  EXPECT_EQ(r.artifacts, (std::vector<BuildReport::Artifact>{{Kind::bitstream, "counter.bin"}}));

  r = run(BuildReportPhase::pack, "icepack", {"missing.asc", "missing.bin"});
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_EQ(r.diagnostics.at(0).message, "Failed to open input file.");
}

TEST_F(BuildReportRealTools, PlacementProblems) {
  ASSERT_EQ(synthesize("counter.v", "counter", "counter.json").status, Status::succeeded);

  // The target of 500 MHz is out of the counter's reach, so the step fails on timing. That
  // diagnostic is looked for at the back because others may come before it.
  auto r = place("counter.json", "counter.pcf", "500", "timing.json");
  EXPECT_EQ(r.status, Status::failed);
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics.back().code, Code::timingFailed);

  r = place("counter.json", "badpin.pcf", "12", "badpin.json");
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_EQ(r.diagnostics.at(0).code, Code::pinNotInPackage);
  EXPECT_EQ(r.diagnostics.at(0).file, "badpin.pcf");
  EXPECT_EQ(r.diagnostics.at(0).line, 9);

  // A constraint that matches nothing is only a warning: the step succeeds, yet the report still
  // points to the file and line.
  r = place("counter.json", "unmatched.pcf", "12", "unmatched.json");
  EXPECT_EQ(r.status, Status::succeeded);
  EXPECT_EQ(r.diagnostics.at(0).severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(r.diagnostics.at(0).file, "unmatched.pcf");
  EXPECT_EQ(r.diagnostics.at(0).line, 10);

  // place() does not pass the option that allows unconstrained pins, so a port without a pin is an
  // error here.
  r = place("counter.json", "unconstrained.pcf", "12", "unconstrained.json");
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_EQ(r.diagnostics.at(0).code, Code::unconstrainedIO);
}

// nextpnr names the nets it makes after the design's: what is shown is the
// design's own net, a trailing underscore of its name kept.
TEST_F(BuildReportRealTools, ClockNamesAreTheDesignsNets) {
  // The PLL settings turn 12 MHz into 12 * (63 + 1) / 2^4 = 48 MHz, which matches the --freq 48
  // given below. The clock to be reported is the PLL's output net, not the input pin.
  const char* pll =
      "module top(input clk_12mhz, output led);\n"
      "  wire pll48_clk;\n"
      "  SB_PLL40_PAD #(.FEEDBACK_PATH(\"SIMPLE\"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4), .FILTER_RANGE(3'd1))\n"
      "    u_pll (.PACKAGEPIN(clk_12mhz), .PLLOUTCORE(pll48_clk), .RESETB(1'b1), .BYPASS(1'b0));\n"
      "  reg [23:0] c;\n"
      "  always @(posedge pll48_clk) c <= c + 1;\n"
      "  assign led = c[23];\n"
      "endmodule\n";
  // The net's own name ends in an underscore, so cleaning that trimmed too much would show "clk"
  // and fail.
  const char* underscored =
      "module top(input clk_, output led);\n"
      "  reg [23:0] c;\n"
      "  always @(posedge clk_) c <= c + 1;\n"
      "  assign led = c[23];\n"
      "endmodule\n";
  for (const auto& [source, input, clock] : {std::tuple{pll, "clk_12mhz", "pll48_clk"}, {underscored, "clk_", "clk_"}}) {
    // Both rounds use the same file names. Synthesis is asserted below so that a failed second
    // round cannot go on with the netlist of the first.
    folder.write("clock.v", source);
    folder.write("clock.pcf", std::string("set_io ") + input + " 35\nset_io led 11\n");
    ASSERT_EQ(synthesize("clock.v", "top", "clock.json").status, Status::succeeded);
    const auto r = run(BuildReportPhase::placeAndRoute, "nextpnr-ice40",
                       {"--up5k", "--package", "sg48", "--json", "clock.json", "--pcf", "clock.pcf", "--asc",
                        "clock.asc", "--report", "clock-report.json", "--freq", "48"},
                       "clock-report.json");
    ASSERT_TRUE(r.timing && r.timing->clocks.size() == 1) << folder.read("step.log");
    const auto netlist = YosysNetlist::decode(folder.read("clock.json"));
    ASSERT_TRUE(netlist && netlist->topModule());
    const auto shown = cleanNetName(r.timing->clocks[0].name);
    EXPECT_EQ(shown, clock) << r.timing->clocks[0].name;
    // The shown name also has to be a key in the netlist's top module, which proves that it can be
    // used to look the net up.
    EXPECT_TRUE(netlist->topModule()->netnames.contains(shown)) << shown;
  }
}

TEST_F(BuildReportRealTools, DesignThatDoesNotFit) {
  // Synthesis is not told the size of the device, so it has to succeed even for this design; only
  // placement can find that it does not fit.
  ASSERT_EQ(synthesize("big.v", "big", "big.json").status, Status::succeeded);
  // No pin file is given, so unconstrained pins have to be allowed; otherwise the step could fail
  // over pins instead of size.
  const auto r = run(BuildReportPhase::placeAndRoute, "nextpnr-ice40",
                     {"--hx1k", "--package", "tq144", "--json", "big.json", "--pcf-allow-unconstrained", "--asc",
                      "big.asc", "--freq", "12"});
  EXPECT_EQ(r.status, Status::failed);
  // Any position will do, since the tool may print other problems around this one.
  const bool coded = std::any_of(r.diagnostics.begin(), r.diagnostics.end(),
                                 [](const auto& d) { return d.code == Code::doesNotFit; });
  EXPECT_TRUE(coded);
}

TEST_F(BuildReportRealTools, SynthesisProblems) {
  // Exactly one diagnostic is expected, so a single syntax error must not also show up as a
  // second, general failure.
  auto r = synthesize("src/bad.v", "bad", "bad.json");
  EXPECT_EQ(r.status, Status::failed);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].code, Code::syntaxError);
  EXPECT_EQ(r.diagnostics[0].file, "src/bad.v");
  EXPECT_EQ(r.diagnostics[0].line, 3);

  r = synthesize("src/top.v", "top", "top.json");
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_EQ(r.diagnostics.at(0).code, Code::missingPort);

  r = synthesize("src/tri.v", "tribuf", "tri.json");
  EXPECT_EQ(r.status, Status::succeeded);
  // Warnings are listed as diagnostics too, so an empty list asks for more than success does.
  EXPECT_TRUE(r.diagnostics.empty());
}

}  // namespace
}  // namespace quarnel
