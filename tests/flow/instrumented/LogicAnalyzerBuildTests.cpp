/*
 * Checks what the analyzer build makes of a project's settings: the yosys script lines, the
 * generated files under build/la, the constraints and the layout that describes the readout.
 * Results are compared as text and values, and the tests themselves start no synthesis. A test
 * takes a project for one chip family, fills in settings with analyzer() and calls make(), which
 * answers with a failure, with success holding nothing, or with a build. Several tests change the
 * project or the board between calls, so their later steps depend on the earlier ones. The
 * parameterised suite at the end feeds in malformed probe names and expects a refusal.
 */
#include "flow/instrumented/LogicAnalyzerBuild.hpp"

#include "InstrumentFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using LogicAnalyzerBuildFailure = LogicAnalyzerBuild::Failure;
using LogicAnalyzerSettingsIssue = LogicAnalyzerSettings::Issue;
using Transport = LogicAnalyzerSettings::Transport;

// Takes the paths by value so that they can be moved into the probes. Fields not set here keep
// their defaults, so a test that needs a baud, pins or a clock sets them on the project
// afterwards.
LogicAnalyzerSettings analyzer(std::vector<std::string> paths, Transport transport = Transport::automatic) {
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  for (auto& path : paths) settings.probes.push_back({std::move(path)});
  settings.transport = transport;
  return settings;
}

// GoogleTest constructs the fixture anew for each test, so a test may clear the board's clocks or
// erase its signals without affecting the others.
class LogicAnalyzerBuildTest : public ::testing::Test {
 protected:
  test::CounterDesign design;
  DeviceDatabase database = test::databaseWithOpenXC7();
  BoardDefinition board = test::boardWithUART();

  // Leaving out the board builds as for a project that names none. A test with its own source has
  // to call LogicAnalyzerBuild::make directly, because this helper passes the counter design's
  // index.
  auto make(const Project& project, const BoardDefinition* withBoard = nullptr,
            const VirtualInputBuild* vin = nullptr) {
    return LogicAnalyzerBuild::make(project, design.index, withBoard, database, vin);
  }
};

TEST_F(LogicAnalyzerBuildTest, ScriptExposesInternalProbesAndReadsTheGeneratedFiles) {
  auto project = test::projectFor(test::ecp5());
  project.logicAnalyzer = analyzer({"led", "u_cnt.q"});
  const auto built = make(project);
  // The result is an optional inside an expected, so both layers are checked before the double
  // dereference. An empty success prints "nothing", as there is no error message to show for it.
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto& b = **built;
  // The dotted name u_cnt.q exists in the top module only once the design is flattened, so flatten
  // has to come before expose. As a port of the top, led needs neither expose nor rename. The
  // suffix in quarnel_probe_1 is the probe's position in the settings, counted from 0, not a count
  // of the exposed signals. The wrapper is read last and then made the new top.
  EXPECT_EQ(b.script, (std::vector<std::string>{"hierarchy -top top", "proc", "flatten", "expose w:u_cnt.q", "cd top",
                                                 "rename u_cnt.q quarnel_probe_1", "cd ..",
                                                 "read_verilog build/la/quarnel_la_core.v build/la/quarnel_la_jtag.v "
                                                 "build/la/quarnel_la_top.v",
                                                 "hierarchy -top quarnel_la_top"}));
  EXPECT_EQ(b.top, "quarnel_la_top");
  for (const auto& [path, text] : b.files) EXPECT_TRUE(path.starts_with("build/la/")) << path;
  EXPECT_EQ(b.files.size(), 3u);
  EXPECT_FALSE(b.constraints.has_value());
  EXPECT_EQ(b.layout.transport, LogicAnalyzerLayout::Transport::jtag);
  EXPECT_FALSE(b.layout.jtag.has_value()) << "the ECP5 register is the default one";
  // The 8 bits of led and the 24 bits of u_cnt.q make 32.
  EXPECT_EQ(b.layout.width(), 32);
  const auto& wrapper = b.files.at("build/la/quarnel_la_top.v");
  // Verilog puts the last item of a concatenation in the lowest bits, so the probes are listed in
  // reverse: led, the first probe, is at bits 7 to 0 and u_cnt.q at bits 31 to 8.
  EXPECT_NE(wrapper.find(".probes({quarnel_probe_1, led})"), std::string::npos) << wrapper;
  EXPECT_NE(wrapper.find("    wire [23:0] quarnel_probe_1;   // u_cnt.q\n"), std::string::npos) << wrapper;
}

TEST_F(LogicAnalyzerBuildTest, APLLOnTheClockPadClocksTheAnalyzerFromItsPassThrough) {
  test::TempFolder folder;
  // The register r runs on the PLL's second output, pll_48m_clk1, not on the pad's clk. That makes
  // an internal net the clock to sample with.
  const auto index = ModuleIndex::indexFile({folder.write(
      "top.v", "module top(input clk, output led);\n  wire pll_48m_clk, pll_48m_clk1, pll_48m_locked;\n"
               "  pll_48m u_pll_48m (.clock_in(clk), .clock_out(pll_48m_clk), .clock_out1(pll_48m_clk1), "
               ".locked(pll_48m_locked));\n  reg r = 0;\n  always @(posedge pll_48m_clk1) r <= ~r;\n"
               "  assign led = r;\nendmodule\n")});
  auto project = test::projectFor({"ice40", "up5k", "sg48", std::nullopt});
  // The outputs stand in the order of the PLL's ports: clock_out at 48 MHz, then clock_out1 at 12
  // MHz. The analyzer's clock is the second, hence the 12,000,000 Hz expected in the layout and in
  // the wrapper.
  project.clocks = std::vector{ClockRequest{.name = "pll_48m", .inputMHz = 12, .inputPort = "clk", .inputPin = "35",
                                            .outputs = {{.mhz = 48}, {.mhz = 12}}}};
  project.logicAnalyzer = analyzer({"r"}, Transport::uartPins);
  board.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12}};
  const auto built = LogicAnalyzerBuild::make(project, index, &board, database, nullptr);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto& b = **built;
  EXPECT_EQ(b.layout.clock, "pll_48m_clk1");
  EXPECT_EQ(b.layout.clockHz, 12'000'000);
  // The clock is an internal wire like the probe, so one expose line brings out both. It gets a
  // fixed name, quarnel_la_clk, which the wrapper can connect whatever the design calls it.
  const std::vector<std::string> exposed{"expose w:pll_48m_clk1 w:r", "cd top", "rename pll_48m_clk1 quarnel_la_clk",
                                         "rename r quarnel_probe_0", "cd .."};
  // Looks for these five lines as one unbroken run, so their order and adjacency are checked while
  // the lines around them stay open. An unmatched search returns an empty range at the end of the
  // script.
  EXPECT_NE(std::ranges::search(b.script, exposed).begin(), b.script.end()) << testing::PrintToString(b.script);
  const auto& wrapper = b.files.at("build/la/quarnel_la_top.v");
  EXPECT_NE(wrapper.find(".quarnel_la_clk(quarnel_la_clk)"), std::string::npos) << wrapper;
  EXPECT_NE(wrapper.find(".clk(quarnel_la_clk), .probes("), std::string::npos) << wrapper;
  EXPECT_NE(wrapper.find(".CLK_HZ(12000000)"), std::string::npos) << wrapper;

  // The pad itself can clock nothing but the PLL: refused, naming what to take.
  project.logicAnalyzer->clock = "clk";
  const auto refused = LogicAnalyzerBuild::make(project, index, &board, database, nullptr);
  ASSERT_FALSE(refused);
  // The second field of UnknownClock carries the suggested clock, the same one the build picked by
  // itself above.
  EXPECT_EQ(refused.error(), (LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::Issues{
                                 {{LogicAnalyzerSettingsIssue::UnknownClock{"clk", "pll_48m_clk1"}}}}}));
}

TEST_F(LogicAnalyzerBuildTest, WithVirtualInputsTheirLinesComeBeforeTheProbes) {
  auto project = test::projectFor(test::artix7());
  // u_cnt.mode is both a probe and a virtual input. It needs no expose line as a probe, because
  // the wrapper already drives it and can read back its own bits.
  project.logicAnalyzer = analyzer({"u_cnt.q", "u_cnt.mode", "u_cnt.gen[1].r"});
  project.virtualInputs = VirtualInputSettings{true, {{"u_cnt.step", std::nullopt}, {"u_cnt.mode", std::nullopt}}, {}};
  const auto vin = VirtualInputBuild::make(project, design.index, nullptr, &database,
                                           [](const auto&, std::int64_t) { return std::optional<std::string>(); });
  ASSERT_TRUE(vin && *vin) << (vin ? "" : vin.error().message());
  EXPECT_EQ((*vin)->layout.inputs[1].defaultValue, 0u) << "no line reader answer: 0";
  const auto built = make(project, nullptr, &**vin);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto& b = **built;
  // The virtual inputs' lines already flatten the design and run proc, so the analyzer adds only
  // its expose and rename lines and neither pass is repeated. The numbers keep the probes'
  // positions: 0 and 2 are renamed, and there is no quarnel_probe_1 because that place belongs to
  // u_cnt.mode.
  EXPECT_EQ(b.script, (std::vector<std::string>{"hierarchy -top top", "flatten", "expose -input w:u_cnt.step", "cd top",
                                                 "rename u_cnt.step quarnel_vin_0", "cd ..", "proc -noopt",
                                                 "expose -input w:u_cnt.mode", "cd top",
                                                 "rename u_cnt.mode quarnel_vin_1", "cd ..",
                                                 "expose w:u_cnt.q w:u_cnt.gen[1].r", "cd top",
                                                 "rename u_cnt.q quarnel_probe_0",
                                                 "rename u_cnt.gen[1].r quarnel_probe_2", "cd ..",
                                                 "read_verilog build/la/quarnel_la_core.v build/la/quarnel_la_jtag.v "
                                                 "build/la/quarnel_vin.v build/la/quarnel_la_top.v",
                                                 "hierarchy -top quarnel_la_top"}));
  EXPECT_EQ(b.constraints, "build/la/la_jtag.xdc");
  // A period of 33.333 ns is 30 MHz, the same rate that the ECP5 pins readout below is held to.
  EXPECT_EQ(b.files.at("build/la/la_jtag.xdc").find("create_clock -period 33.333 [get_nets la_rclk]\n") !=
                std::string::npos,
            true);
  ASSERT_TRUE(b.layout.jtag.has_value());
  EXPECT_EQ(*b.layout.jtag, LogicAnalyzerLayout::JTAG::chipBSCANE2());
  EXPECT_EQ(b.virtualInputs, (*vin)->layout);
  // The virtual inputs are packed from bit 0 in the order of the settings: u_cnt.step takes bit 0,
  // and the four bits of u_cnt.mode follow at 4 to 1.
  EXPECT_NE(b.files.at("build/la/quarnel_la_top.v").find("quarnel_vin[4:1]"), std::string::npos)
      << "the probe that is a virtual input reads its slice";
}

TEST_F(LogicAnalyzerBuildTest, UARTReadoutsNeedABoardAndAClockFrequency) {
  auto project = test::projectFor(test::ice40());
  project.logicAnalyzer = analyzer({"u_cnt.q"}, Transport::uartPins);
  // The order matters: the first signal carries the analyzer's transmit line and the second its
  // receive line, which is why p1's pin A1 gets la_uart_tx in the constraints below.
  project.logicAnalyzer->uartPins = std::vector<std::string>{"p1", "p2"};
  auto built = make(project, &board);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto& layout = (**built).layout;
  EXPECT_EQ(layout.transport, LogicAnalyzerLayout::Transport::uart);
  EXPECT_EQ(layout.baud, 115200);
  // The rate comes from the board's clock, 25 MHz here, as the flow has not been given a frequency
  // yet.
  EXPECT_EQ(layout.clockHz, 25000000);
  EXPECT_EQ(layout.uartPins, (std::vector<std::string>{"p1", "p2"}));
  // The whole file is compared, so a change to the constraint writer's header or grouping shows up
  // here too. The pull-up on the receive pin holds the line at a UART's idle level when nothing
  // drives it.
  EXPECT_EQ((**built).files.at("build/la/la_uart.pcf"),
            "# Generated by Quarnel from the board \"Test Board\" (test.board).\n"
            "# This file belongs to the project; edit it freely.\n\n# PMOD1\n"
            "set_io -nowarn la_uart_tx A1\nset_io -nowarn -pullup yes la_uart_rx A2\n");

  board.clocks.clear();
  built = make(project, &board);
  ASSERT_FALSE(built);
  // A UART needs the clock's rate for its divider, so an unknown rate fails the build. It has its
  // own failure kind, separate from the settings issues, and names the clock.
  EXPECT_EQ(built.error(), LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::UnknownClockFrequency{"clk"}});
  // With no rate from the board, nextpnr's target frequency is used instead: 48.0 MHz becomes
  // 48,000,000 Hz.
  project.flow.nextpnr.freqMHz = 48.0;
  built = make(project, &board);
  ASSERT_TRUE(built && *built);
  EXPECT_EQ((**built).layout.clockHz, 48000000);

  // 10 Mbaud from the 48 MHz clock: its divider of 4 runs at 12 Mbaud, 20 % off.
  project.logicAnalyzer->baud = 10'000'000;
  built = make(project, &board);
  ASSERT_FALSE(built) << "no divider is made from a baud the clock can't be divided to";
  const LogicAnalyzerSettings::Issue refused{LogicAnalyzerSettings::Issue::BaudOutOfRange{10'000'000, 48'000'000}};
  EXPECT_EQ(built.error(), LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::Issues{{refused}}});
  // Puts back a workable baud, so that the refusals below come from the missing board and the
  // missing UART alone.
  project.logicAnalyzer->baud = 115'200;

  project.logicAnalyzer->transport = Transport::uart;
  built = make(project);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(),
            "The logic analyzer can't be built in: The project names no board, so the analyzer has no UART to read "
            "through: choose the board under Project ▸ Board.");
  // The board stays and loses just its UART signals, which gives a different message from having
  // no board: this one points to the readout on two pins.
  std::erase_if(board.signals, [](const BoardSignal& s) { return s.name.starts_with("uart_"); });
  built = make(project, &board);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(),
            "The logic analyzer can't be built in: The board has no UART to the computer (signals uart_tx and "
            "uart_rx). Read the analyzer through a USB serial adapter on two pins instead (UART on Pins).");
}

TEST_F(LogicAnalyzerBuildTest, OwnTapReadoutsPlaceTheirPins) {
  auto project = test::projectFor({"gatemate", "CCGM1A1", std::nullopt, std::nullopt});
  // The transport is left automatic and no board is given. On this family that leads to a TAP of
  // the analyzer's own on fixed chip pins, so the build needs no pin choice and still writes
  // constraints.
  project.logicAnalyzer = analyzer({"u_cnt.q"});
  auto built = make(project);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  EXPECT_EQ((**built).constraints, "build/la/la_jtag.ccf");
  EXPECT_EQ((**built).files.at("build/la/la_jtag.ccf"),
            "# Generated by Quarnel from the board \"Quarnel JTAG\" (quarnel.la-jtag).\n"
            "# This file belongs to the project; edit it freely.\n\n# Other\n"
            "Net \"la_tck\" Loc = \"IO_WA_A5\";\nNet \"la_tms\" Loc = \"IO_WA_B4\";\n"
            "Net \"la_tdi\" Loc = \"IO_WA_A4\";\nNet \"la_tdo\" Loc = \"IO_WA_B3\";\n");
  EXPECT_EQ((**built).layout.jtag, LogicAnalyzerLayout::JTAG::ownTapOnChipPins());
  EXPECT_NE((**built).files.at("build/la/quarnel_la_jtag.v").find("module quarnel_la_tap"), std::string::npos);

  project = test::projectFor(test::ecp5());
  project.logicAnalyzer = analyzer({"u_cnt.q"}, Transport::jtagPins);
  built = make(project, &board);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  // No pins are chosen in the settings, so the board's first four PMOD signals are taken, in the
  // order TCK, TMS, TDI, TDO.
  EXPECT_EQ((**built).layout.jtag, LogicAnalyzerLayout::JTAG::ownTapOnBoardPins({"p1", "p2", "p3", "p4"}));
  EXPECT_NE((**built).files.at("build/la/la_jtag.lpf").find("IOBUF PORT \"la_tck\" IO_TYPE=LVCMOS33 PULLMODE=DOWN;"),
            std::string::npos)
      << "a chosen board signal keeps its I/O standard and pull";
  EXPECT_TRUE((**built).files.at("build/la/la_jtag.lpf").ends_with("\nFREQUENCY PORT \"la_tck\" 30 MHZ;\n"))
      << "TCK is checked at the adapter's fastest, not at the design's frequency";
  EXPECT_EQ(make(project).error(), (LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::Issues{{LogicAnalyzerSettingsIssue{LogicAnalyzerSettingsIssue::NoJTAGPins{}}}}}))
      << "without a board there are no default pins";
}

TEST_F(LogicAnalyzerBuildTest, DisabledOrAbsentSettingsBuildNothing) {
  auto project = test::projectFor(test::ice40());
  EXPECT_EQ(make(project), (std::expected<std::optional<LogicAnalyzerBuild>, LogicAnalyzerBuildFailure>(std::nullopt)));
  project.logicAnalyzer = analyzer({});
  project.logicAnalyzer->enabled = false;
  // A depth of 3 is not a power of two and would be reported if the analyzer were on. Switched
  // off, its settings are not checked, and the result is an empty success rather than a failure.
  project.logicAnalyzer->depth = 3;
  EXPECT_EQ(make(project), (std::expected<std::optional<LogicAnalyzerBuild>, LogicAnalyzerBuildFailure>(std::nullopt)));
}

// Names reach yosys lines, which split at ";" and run "exec" lines in a shell.
class LogicAnalyzerBuildInjection : public LogicAnalyzerBuildTest,
                                    public ::testing::WithParamInterface<std::string> {};

// The malformed name stands beside a sound one, so a single bad probe has to stop the whole build.
TEST_P(LogicAnalyzerBuildInjection, RefusesTheNameBeforeAnyScriptExists) {
  auto project = test::projectFor(test::ecp5());
  project.logicAnalyzer = analyzer({"u_cnt.q", GetParam()});
  const auto built = make(project);
  ASSERT_FALSE(built) << "a script was made: " << testing::PrintToString((**built).script);
  // get_if gives null when the failure is of another kind, so the pointer is asserted before it is
  // used.
  const auto* issues = std::get_if<LogicAnalyzerBuildFailure::Issues>(&built.error().value);
  ASSERT_NE(issues, nullptr);
  // Exactly one issue is expected: a malformed name is not also reported as an unknown probe.
  EXPECT_EQ(issues->issues, std::vector<LogicAnalyzerSettingsIssue>{{LogicAnalyzerSettingsIssue::UnsafeName{GetParam()}}});
}

// The names cover command separators, spaces, newlines, a directive, an empty path segment and an
// index that is not a number. The well-formed u_cnt.gen[1].r, which one of these differs from by a
// single space, is accepted in the virtual input test.
INSTANTIATE_TEST_SUITE_P(Names, LogicAnalyzerBuildInjection,
                         ::testing::Values("u_cnt.q; exec -- touch /tmp/owned", "u_cnt .q", "`define", "x;exec ls",
                                           "u_cnt.q\nexec ls", "u_cnt.gen[1 ].r", "u_cnt..q", "u_cnt.q[x]", ""));

}  // namespace
}  // namespace quarnel
