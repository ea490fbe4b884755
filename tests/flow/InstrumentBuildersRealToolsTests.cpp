// A counter design with the logic analyzer built in, through the installed
// yosys, nextpnr-ice40 and icepack.

#include "flow/BuildController.hpp"
#include "flow/InstrumentBuilders.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The top only wires count24 to the LEDs, so the register sits one instance down and a probe
// reaches it as u_cnt.q. The design has no memory of its own, which lets the first test take any
// block RAM as the analyzer's.
const char* counter =
    "module top(input clk, output [4:0] led);\n"
    "  wire [23:0] value;\n"
    "  count24 u_cnt(.clk(clk), .value(value));\n"
    "  assign led = value[23:19];\n"
    "endmodule\n"
    "module count24(input clk, output [23:0] value);\n"
    "  reg [23:0] q = 0;\n"
    "  always @(posedge clk) q <= q + 1;\n"
    "  assign value = q;\n"
    "endmodule\n";

// Holds the design's own pins only. The UART pins are left out because they come from the board
// definition through the generated la_uart.pcf.
const char* instrumentedIcestickPins = "set_io clk 21\nset_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\nset_io led[3] 96\n"
                           "set_io led[4] 95\n";

// The iCEstick with its FTDI UART.
BoardDefinition icestick() {
  BoardDefinition board;
  board.id = "icestick";
  board.name = "iCEstick";
  board.vendor = "Lattice";
  // Must name the same device as the project that builtWithAnalyzer creates.
  board.target = {"ice40", "hx1k", "tq144", std::nullopt};
  // The clock's name matches the design's clk port and its pin matches the constraint file; the 12
  // MHz here is where the expected clockHz values start from.
  board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12.0}};
  board.signals = {BoardSignal{.name = "uart_tx", .pin = "8"}, BoardSignal{.name = "uart_rx", .pin = "9"}};
  return board;
}

/// The project of the folder's top on the iCEstick with `analyzer`, built
/// through `through` (every phase when none) with the installed tools.
std::expected<BuildRun, BuildController::Failure> builtWithAnalyzer(
    const test::TempFolder& folder, LogicAnalyzerSettings analyzer,
    std::optional<BuildReport::Phase> through = std::nullopt) {
  auto project = Project::newProject("Counter", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf, "top",
                                     std::nullopt);
  // The settings have to be in the project before it is saved, since the build request and the
  // instrument builders both work from the saved ProjectFile.
  project.logicAnalyzer = std::move(analyzer);
  const auto file = ProjectFile::save(project, folder.path() / "counter.quarnel");
  // A failed save is returned as a build failure of kind Files, so callers have a single error
  // type to check.
  if (!file) return std::unexpected(BuildController::Failure{BuildController::Failure::Files{file.error().message()}});
  BuildController controller;
  // Set before the request is filled in, because InstrumentBuilders::bind below is given this same
  // database.
  controller.database = *DeviceDatabase::shared();
  controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  BuildController::Request request;
  request.project = *file;
  request.logicAnalyzer = true;
  // An empty value runs every phase; a given phase is the last one run, which spares a test the
  // later tools.
  request.through = through;
  request.instruments = InstrumentBuilders::bind(*file, icestick(), controller.database);
  return controller.run(request);
}

TEST(InstrumentBuildersRealTools, CounterWithAnalyzerBuildsToABitstreamWithItsFilesAndLayout) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  test::TempFolder folder;
  folder.write("src/top.v", counter);
  folder.write("constraints/icestick.pcf", instrumentedIcestickPins);
  LogicAnalyzerSettings analyzer;
  analyzer.enabled = true;
  // Probe widths add up to the sample width: 24 bits of u_cnt.q and 5 of led make the 29 expected
  // from the layout.
  analyzer.probes = {{"u_cnt.q"}, {"led"}};
  // 256 samples need 8 address bits, since 2^8 = 256.
  analyzer.depth = 256;
  analyzer.trigger = LogicAnalyzerSettings::Trigger{"u_cnt.q", LogicAnalyzerSettings::Trigger::Condition::equals, 1000};
  const auto run = builtWithAnalyzer(folder, analyzer);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  // A run that returns a value can still hold a report that did not succeed, so each phase's
  // status is checked and its log printed on failure.
  for (const auto& report : run->reports)
    EXPECT_EQ(report.status, BuildReport::Status::succeeded) << folder.read(*report.logPath);
  EXPECT_GT(fs::file_size(folder.path() / "build/top.bin"), 30000u);
  for (const char* name : {"quarnel_la_core.v", "quarnel_la_uart.v", "quarnel_la_top.v", "la_uart.pcf"})
    EXPECT_TRUE(fs::exists(folder.path() / "build/la" / name)) << name;
  // Pin 8 appears in icestick() but not in the constraints written above, so finding it here shows
  // that the board's UART signal reached the generated constraints.
  EXPECT_NE(folder.read("build/la/la_uart.pcf").find("set_io -nowarn uart_tx 8"), std::string::npos);

  ASSERT_TRUE(run->logicAnalyzer.has_value());
  // The run carries the layout as JSON; decoding it also checks that it can be read back.
  const auto layout = decodeJson<LogicAnalyzerLayout>(*run->logicAnalyzer);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->transport, LogicAnalyzerLayout::Transport::uart);
  // The board's 12.0 MHz expressed in hertz.
  EXPECT_EQ(layout->clockHz, 12000000);
  EXPECT_EQ(layout->width(), 29);
  EXPECT_EQ(layout->addressBits, 8);
  const auto synthesis = run->reportForPhase(BuildReport::Phase::synthesis);
  ASSERT_TRUE(synthesis && synthesis->logPath);
  const auto log = folder.read(*synthesis->logPath);
  // The sample buffer takes 29 x 256 = 7424 bits, more than one 4096-bit block RAM holds. Seeing
  // the cell in the log shows that the buffer was mapped to block RAM and not to registers.
  EXPECT_NE(log.find("SB_RAM40_4K"), std::string::npos);
  // The analyzer counts in its own row, so it is no instrument removed.
  ASSERT_TRUE(synthesis->instances);
  const auto analyzerRow = InstanceUsage::rowForPath("quarnel_la", *synthesis->instances);
  ASSERT_TRUE(analyzerRow);
  EXPECT_GT(analyzerRow->total.ram, 0);
  for (const auto& problem : synthesis->diagnostics) EXPECT_FALSE(problem.message.starts_with("Synthesis removed"));
}

// A probe that only a constant drives, or nothing, reads the same value in
// every sample: the build says so instead of building it in silence.
TEST(InstrumentBuildersRealTools, ProbesThatSynthesisLeavesConstantAreNamedWithTheirValue) {
  // Only yosys is needed, as the build below stops after synthesis.
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder folder;
  // Each probe is a different case: q changes, step is tied to 5 by the instance, sel is driven by
  // pins although no logic reads it, and spare has no driver.
  folder.write("src/top.v",
               "module top(input clk, input [1:0] sel, output [4:0] led);\n"
               "  wire [23:0] value;\n"
               "  count24 u_cnt(.clk(clk), .step(4'd5), .value(value));\n"
               "  wire [2:0] spare;\n"
               "  assign led = value[23:19];\n"
               "endmodule\n"
               "module count24(input clk, input [3:0] step, output [23:0] value);\n"
               "  reg [23:0] q = 0;\n"
               "  always @(posedge clk) q <= q + step;\n"
               "  assign value = q;\n"
               "endmodule\n");
  // The shared constraints lack the sel input that this top adds, so its two pins are appended.
  folder.write("constraints/icestick.pcf", std::string(instrumentedIcestickPins) + "set_io sel[0] 1\nset_io sel[1] 2\n");
  LogicAnalyzerSettings analyzer;
  analyzer.enabled = true;
  analyzer.probes = {{"u_cnt.q"}, {"u_cnt.step"}, {"sel"}, {"spare"}};
  analyzer.depth = 256;
  const auto run = builtWithAnalyzer(folder, analyzer, BuildReport::Phase::synthesis);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  const auto synthesis = run->reportForPhase(BuildReport::Phase::synthesis);
  ASSERT_TRUE(synthesis && synthesis->status == BuildReport::Status::succeeded) << folder.read(*synthesis->logPath);
  // Other diagnostics may occur as well, so only those with the constantProbe code are collected.
  std::vector<std::string> constant;
  for (const auto& problem : synthesis->diagnostics)
    if (problem.code == BuildDiagnostic::Code::constantProbe) constant.push_back(problem.message);
  // Comparing the whole list also proves that u_cnt.q and sel draw no message: an input that the
  // design ignores still varies with its pins. The order is that of the probes.
  EXPECT_EQ(constant, (std::vector<std::string>{
                          "The probe u_cnt.step is a constant after synthesis: the analyzer will always read 5 on it.",
                          "The probe spare is undriven after synthesis: nothing drives it, so the analyzer will always "
                          "read the same value on it.",
                      }));
}

// The design takes the board's clock on the pad of its own SB_GB_IO and
// makes 48 MHz of it with its own PLL: the analyzer samples on that PLL's
// output behind them, as the logic runs, and reads out at its 48 MHz. The
// pin itself feeds the pad alone, so the analyzer refuses it before the
// build, naming the clock to take instead.
TEST(InstrumentBuildersRealTools, AnAnalyzerTakesAClockTheDesignMakesBehindItsOwnBufferAndPLL) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  // The second build gets a folder of its own, so nothing that the first one generated can
  // influence the refusal.
  test::TempFolder folder, refusing;
  // The PLL multiplies by DIVF + 1 = 64 and divides by (DIVR + 1) x 2^DIVQ = 1 x 16, so the 12 MHz
  // board clock becomes 12 x 64 / 16 = 48 MHz.
  for (const auto* where : {&folder, &refusing}) {
    where->write("constraints/icestick.pcf", instrumentedIcestickPins);
    where->write("src/top.v",
                 "module top(input clk, output [4:0] led);\n  wire clk_g, fast;\n"
                 "  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(clk), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"
                 "  SB_PLL40_CORE #(.FEEDBACK_PATH(\"SIMPLE\"), .DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4),\n"
                 "                  .FILTER_RANGE(3'd1)) u_pll (.REFERENCECLK(clk_g), .PLLOUTCORE(fast),\n"
                 "                  .RESETB(1'b1), .BYPASS(1'b0));\n"
                 "  wire [23:0] value;\n  count24 u_cnt(.clk(fast), .value(value));\n"
                 "  assign led = value[23:19];\nendmodule\n"
                 "module count24(input clk, output [23:0] value);\n  reg [23:0] q = 0;\n"
                 "  always @(posedge clk) q <= q + 1;\n  assign value = q;\nendmodule\n");
  }
  // No clock is set for the first build, so the analyzer has to find the clock itself.
  LogicAnalyzerSettings analyzer;
  analyzer.enabled = true;
  analyzer.probes = {{"u_cnt.q"}};
  analyzer.depth = 256;
  // The settings are passed by value, so the same object can be changed and used again for the
  // refused build.
  const auto run = builtWithAnalyzer(folder, analyzer);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  for (const auto& report : run->reports)
    EXPECT_EQ(report.status, BuildReport::Status::succeeded) << folder.read(*report.logPath);
  ASSERT_TRUE(run->logicAnalyzer.has_value());
  const auto layout = decodeJson<LogicAnalyzerLayout>(*run->logicAnalyzer);
  ASSERT_TRUE(layout.has_value());
  // fast is the net that clocks u_cnt and with it the probed register; clk and clk_g lie ahead of
  // the PLL.
  EXPECT_EQ(layout->clock, "fast");
  EXPECT_EQ(layout->clockHz, 48000000);

  // Naming the pin's net explicitly replaces the automatic choice and leads to the refusal.
  analyzer.clock = "clk";
  const auto refused = builtWithAnalyzer(refusing, analyzer);
  // The refusal comes back as the run's error, not as a run with a failed report.
  ASSERT_FALSE(refused.has_value());
  // The message has to name both the pad instance and clk_g, the net on its global buffer output,
  // so that the user learns which clock to choose.
  EXPECT_NE(refused.error().message().find("“clk” enters on the pad of u_pad, which nothing else can be clocked from: "
                                           "sample on “clk_g”, what u_pad makes of it, instead."),
            std::string::npos)
      << refused.error().message();
}

}  // namespace
}  // namespace quarnel
