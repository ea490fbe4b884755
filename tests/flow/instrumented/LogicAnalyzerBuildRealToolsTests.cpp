// The generated script lines and files through yosys for the chip JTAG
// readouts (only synthesis: how JTAGG and BSCANE2 behave on silicon can't
// be checked here), and the analyzer placed and routed on the UP5K.

#include "flow/instrumented/LogicAnalyzerBuild.hpp"

#include "InstrumentFixtures.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "generation/PlaceAndRoute.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quarnel {
namespace {

// Runs the build's lines after the design is read, then `synthesis`; the
// cell counts of the result.
std::string synthesise(const test::CounterDesign& design, const LogicAnalyzerBuild& build, const std::string& synthesis) {
  for (const auto& [path, text] : build.files) design.folder.write(path, text);
  std::string script = "read_verilog src/top.v";
  for (const auto& line : build.script) script += "; " + line;
  script += "; " + synthesis + " -top quarnel_la_top; tee -o stat.txt stat";
  design.folder.write("script.ys", script);
  const auto log = test::runShell("cd '" + design.folder.path().string() + "' && yosys -q -s script.ys 2>&1", test::ShellErrors::leftAlone).output;
  return log + test::runShell("cat '" + (design.folder.path() / "stat.txt").string() + "' 2>/dev/null", test::ShellErrors::leftAlone).output;
}

class LogicAnalyzerBuildRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys");
  }
  test::CounterDesign design;
  DeviceDatabase database = test::databaseWithOpenXC7();
};

TEST_F(LogicAnalyzerBuildRealTools, Ecp5ReadoutThroughJTAGGSynthesises) {
  auto project = test::projectFor(test::ecp5());
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"led"}, {"u_cnt.q"}, {"u_cnt.gen[1].r"}};
  project.logicAnalyzer = settings;
  const auto built = LogicAnalyzerBuild::make(project, design.index, nullptr, database, nullptr);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto stat = synthesise(design, **built, "synth_ecp5");
  EXPECT_NE(stat.find("JTAGG"), std::string::npos) << stat;
  EXPECT_NE(stat.find("DP16KD"), std::string::npos) << stat;
  EXPECT_EQ(stat.find("ERROR"), std::string::npos) << stat;
}

TEST_F(LogicAnalyzerBuildRealTools, Artix7WithVirtualInputsSynthesisesBothBSCANE2Registers) {
  auto project = test::projectFor(test::artix7());
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"u_cnt.q"}, {"u_cnt.mode"}};
  project.logicAnalyzer = settings;
  project.virtualInputs = VirtualInputSettings{true, {{"u_cnt.step", std::nullopt}, {"u_cnt.mode", 3}}, std::nullopt};
  const auto vin = VirtualInputBuild::make(project, design.index, nullptr, &database,
                                           [](const auto&, std::int64_t) { return std::optional<std::string>(); });
  ASSERT_TRUE(vin && *vin) << (vin ? "nothing" : vin.error().message());
  const auto built = LogicAnalyzerBuild::make(project, design.index, nullptr, database, &**vin);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto stat = synthesise(design, **built, "synth_xilinx");
  EXPECT_NE(stat.find("BSCANE2                         2"), std::string::npos) << stat;
  EXPECT_EQ(stat.find("ERROR"), std::string::npos) << stat;
}

// The analyzer on the design's 48 MHz clock builds at 48 MHz, read over
// the board's UART with a trigger and over its own TAP on pins with a
// store condition and a sampling spacing; the TAP's TCK is checked at the
// adapter's 30 MHz. Its UART readout's 24-bit counters kept it at 31 MHz.
TEST_F(LogicAnalyzerBuildRealTools, AnalyzerOnAFortyEightMegahertzClockMeetsItOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  using T = LogicAnalyzerSettings::Transport;
  using C = LogicAnalyzerSettings::Trigger::Condition;
  // The iCEBreaker, its design running at 48 MHz as on its PLL's output.
  const auto bytes = readFile(resourcesFolder() / "packs/quarnel.boards/boards/icebreaker.fpgaboard");
  ASSERT_TRUE(bytes);
  auto board = BoardDefinition::load(*bytes);
  ASSERT_TRUE(board);
  board->clocks.at(0).frequencyMHz = 48;
  auto project = test::projectFor(board->target);
  LogicAnalyzerSettings uart;
  uart.enabled = true;
  uart.transport = T::uart;
  uart.probes = {{"led"}, {"u_cnt.q"}};
  uart.trigger = LogicAnalyzerSettings::Trigger{"u_cnt.q", C::equals, 1000};
  LogicAnalyzerSettings pins = uart;
  pins.transport = T::jtagPins;
  pins.storeWhen = LogicAnalyzerSettings::Trigger{"led", C::change, std::nullopt};
  pins.sampleEvery = 3;
  pins.depth = 2048;
  for (const auto& settings : {uart, pins}) {
    project.logicAnalyzer = settings;
    const auto built = LogicAnalyzerBuild::make(project, design.index, &*board, database, nullptr);
    ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
    for (const auto& [path, text] : (**built).files) design.folder.write(path, text);
    std::string reads = "read_verilog src/top.v";
    for (const auto& line : (**built).script) reads += "; " + line;
    const auto placed = test::placeOnUP5K(design.folder.path(), reads, "quarnel_la_top", 48, (**built).constraints);
    ASSERT_TRUE(placed.built) << placed.log;
    const auto sampled = placed.fmax("clk");
    ASSERT_TRUE(sampled) << placed.log;
    EXPECT_GE(*sampled, 48.0) << jsonName(settings.transport);
    if (settings.transport == T::jtagPins) {
      const auto tck = placed.fmax("la_tck");
      ASSERT_TRUE(tck) << placed.log;
      EXPECT_GE(*tck, 30.0);
    }
  }
}

// The UPduino's blink has no clock input: the analyzer samples on the
// UP5K's own oscillator, its readout dividing that oscillator's rate, and
// the instrumented design places and routes.
TEST_F(LogicAnalyzerBuildRealTools, AnalyzerOnTheUP5KsOwnOscillatorBuilds) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  test::TempFolder folder;
  const auto index = ModuleIndex::indexFile({folder.write("src/top.v", test::oscillatorBlink)});
  const auto bytes = readFile(resourcesFolder() / "packs/quarnel.boards/boards/icebreaker.fpgaboard");
  ASSERT_TRUE(bytes);
  auto board = BoardDefinition::load(*bytes);
  ASSERT_TRUE(board);
  auto project = test::projectFor(board->target);
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.transport = LogicAnalyzerSettings::Transport::uart;
  settings.probes = {{"count"}};
  project.logicAnalyzer = settings;
  const auto built = LogicAnalyzerBuild::make(project, index, &*board, database, nullptr);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  for (const auto& [path, text] : (**built).files) folder.write(path, text);
  std::string reads = "read_verilog src/top.v";
  for (const auto& line : (**built).script) reads += "; " + line;
  const auto& top = (**built).files.at("build/la/quarnel_la_top.v");
  EXPECT_NE(top.find("wire quarnel_la_clk;   // int_osc"), std::string::npos) << top;
  EXPECT_NE(top.find(".CLK_HZ(48000000)"), std::string::npos) << "the readout divides the oscillator's 48 MHz";
  const auto placed = test::placeOnUP5K(folder.path(), reads, "quarnel_la_top", 12, (**built).constraints);
  ASSERT_TRUE(placed.built) << placed.log;
  // The wrapper's readout clock is the sampling clock, which nextpnr times at the oscillator's rate.
  const auto sampled = placed.fmax("la_rclk");
  ASSERT_TRUE(sampled) << placed.log;
  EXPECT_GE(*sampled, 48.0);
}

}  // namespace
}  // namespace quarnel
