// la_configure, la_arm and la_read: the settings stored on disk and in the
// window with the agent's problem sentences, every refusal, the capture
// tools' time-out and radix, and an agent on the real bridge arming and
// reading the analyzer model through the window.
#include "agenthost/AgentHost.hpp"

#include "AgentHostBridgeFixture.hpp"
#include "AgentHostToolsFixture.hpp"
#include "workspace/AnalyzerRig.hpp"
#include "workspace/LogicAnalyzerModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// Checks the analyzer tools at three depths: answers from a host that works on the project file,
// answers through an open window, and a capture fetched over the real bridge. run() carries all
// the tool calls, and stored() reads the project file back to show what was written. The capture
// tests replace the window's connection with a simulated analyzer and record a build by hand, so
// they need neither a board nor a toolchain. Enabled settings and a recorded analyzer build must
// both be there before a capture can start.
class AgentHostLogicAnalyzer : public test::AgentHostBridgeFixture {
 protected:
  // Writes a design with its signals one level down, so a probe needs a path such as u_core.count.
  // That register is 16 bits wide, which the widths and the cost below rely on.
  void writeArtixProject() {
    folder = temp.path() / "la";
    temp.write("la/src/top.v", "module top(input clk, output [3:0] led);\n"
                               "  core u_core(.clk(clk), .led(led));\nendmodule\n");
    temp.write("la/src/core.v", "module core(input clk, output [3:0] led);\n  reg [15:0] count;\n"
                                "  reg [7:0] table_ [0:3];\n  assign led = count[3:0];\nendmodule\n");
    temp.write("la/la.quarnel",
               R"({"schema":1,"name":"la","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
               R"("top":"top","sources":["src/*.v"],"flow":{"buildWith":"openxc7"}})");
  }
  // Makes a host that believes openXC7 runs here, whatever the machine. The shared database is
  // copied into the member before the flag is set, so other tests don't see the change. The
  // services keep a pointer to that member, so the host must not outlive the fixture.
  std::shared_ptr<AgentHost> openXC7Host() {
    database = *DeviceDatabase::shared();
    database.hostRunsOpenXC7 = true;
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    s.database = &database;
    return AgentHost::create(s);
  }
  // Opens a window that finds a USB device and a programmer without either being there. The
  // connection is replaced after opening, because the analyzer model belongs to the window; from
  // then on a capture talks to the simulated analyzer.
  std::shared_ptr<WorkspaceModel> boardWindow() {
    WorkspaceModel::Services s;
    s.detectBoard = [](const ProjectFile&) {
      USBDevice ftdi;
      ftdi.vendorID = 0x0403;
      ftdi.productID = 0x6010;
      ftdi.locationID = 0x01100000;
      return DetectedBoard{std::nullopt, ftdi};
    };
    s.makeResolver = [] { return test::resolverOf({{"openocd", "/usr/bin/openocd"}}); };
    auto window = openWindow(s);
    window->logicAnalyzer().logicAnalyzer->connect = test::modelConnect(analyzer, std::make_shared<std::mutex>(),
                                                        std::make_shared<std::atomic<int>>(0),
                                                        std::make_shared<std::vector<std::string>>());
    return window;
  }
  // la_arm and la_read share the operation readLogicAnalyzer, and the arm flag tells them apart.
  // The local variable hides the fixture's call(), hence the this->.
  JSONValue run(AgentHost& host, Op op, std::string_view arguments, bool arm = false) {
    auto call = request(op, *JSONValue::parse(arguments));
    call.arm = arm;
    return answer(this->call(host, std::move(call), 30s));
  }
  // Reads the file anew at each call, so it shows what is on disk and not what a window holds. The
  // project must already be written, since the loaded result is dereferenced unchecked; a project
  // without analyzer settings gives an empty optional.
  std::optional<LogicAnalyzerSettings> stored() const {
    return ProjectFile::load(folder / "la.quarnel")->project.logicAnalyzer;
  }

  // A member and not a local, because hosts keep its address.
  DeviceDatabase database;
  // Shared with the window's connection, so a test can still change its behaviour after the window
  // is open.
  std::shared_ptr<rigs::SimulatedAnalyzer> analyzer = test::countingAnalyzer();
};

TEST_F(AgentHostLogicAnalyzer, ConfigureRefusesBadArgumentsAndWritesNothing) {
  writeArtixProject();
  auto host = openXC7Host();
  struct Refusal {
    std::string arguments;
    std::string text;
  };
  // 1 << 20 characters, the 1048576 bytes quoted in the last two rows. The failure message cuts
  // the arguments to 80 characters because of them.
  const std::string huge(std::size_t(1) << 20, 'c');
  const std::string noProbes =
      "\"probes\" must name at least one signal (paths from the top, as design_hierarchy shows them: u_counter.count).";
  for (const auto& [arguments, text] : std::vector<Refusal>{
           {R"({})", noProbes},
           {R"({"probes":[""]})", noProbes},
           {R"({"probes":["",7]})", "Invalid params: \"probes[1]\" must be a string."},
           {R"({"probes":["a"],"triggerProbe":"a","triggerCondition":"Rising"})",
            "\"triggerCondition\" must be equals, notEquals, rising, falling or change."},
           {R"({"probes":["a"],"triggerProbe":"a","triggerValue":"zz"})",
            "\"triggerValue\" must be a number (300, 0x12c or 0b100101100)."},
           {R"({"probes":["a"],"storeWhenProbe":"a","storeWhenCondition":"edge"})",
            "\"storeWhenCondition\" must be equals, notEquals, rising, falling or change."},
           {R"({"probes":["a"],"readout":"JTAG"})", "\"readout\" must be auto, jtag, jtagPins, uart or uartPins."},
           {R"({"probes":["a"],"jtagPins":["p1","p2","p3"]})", "\"jtagPins\" must be four board signals: TCK, TMS, TDI, TDO."},
           {R"({"probes":["a"],"jtagPins":"p1"})", "Invalid params: \"jtagPins\" must be an array."},
           {R"({"probes":["a"],"uartPins":["p1"]})", "\"uartPins\" must be two board signals: the FPGA's TX, then RX."},
           // Numbers out of range would be stored and then refuse every build.
           {R"({"probes":["a"],"samples":1000000000000000000})",
            "1000000000000000000 samples is outside 64\u202665536. Nothing was stored."},
           // The UART's divider (clock ÷ baud) is never made from a baud it can't run at.
           {R"({"probes":["a"],"baud":0})", "baud must be 1\u202612000000 (it is 0; 115200 is usual). Nothing was stored."},
           {R"({"probes":["a"],"baud":-9600})",
            "baud must be 1\u202612000000 (it is -9600; 115200 is usual). Nothing was stored."},
           {R"({"probes":["a"],"baud":1000000000000000000})",
            "baud must be 1\u202612000000 (it is 1000000000000000000; 115200 is usual). Nothing was stored."},
           {R"({"probes":["a"],"sampleEvery":0,"preTrigger":101})",
            "sampleEvery must be between 1 and 1000000000 clocks (it is 0). preTrigger must be 0\u2026100 (it is 101). "
            "Nothing was stored."},
           // So would a name of megabytes, which the check only reports.
           {R"({"probes":["a"],"clock":")" + huge + "\"}",
            "\"clock\" is 1048576 bytes long; a signal's name may have at most 1024 bytes. Nothing was stored."},
           {R"({"probes":["a",")" + huge + "\"]}",
            "\"probes[1]\" is 1048576 bytes long; a signal's name may have at most 1024 bytes. Nothing was stored."}})
    EXPECT_EQ(run(*host, Op::configureLogicAnalyzer, arguments), JSONValue(text)) << arguments.substr(0, 80);
  // Checked once after the table, since a write by any row would still be there.
  EXPECT_FALSE(stored()) << "a refusal writes nothing";
}

TEST_F(AgentHostLogicAnalyzer, ConfigureStoresOnDiskAndInTheWindowWithTheAgentsProblems) {
  writeArtixProject();
  auto host = openXC7Host();
  // No window is open, so the host works on the file itself. The call mixes a good probe, an
  // unknown one and a bad sample count, to show that faults of this kind are reported together and
  // the settings stored all the same.
  const auto onDisk = run(*host, Op::configureLogicAnalyzer,
                          R"({"probes":["u_core.count","","u_core.nothing"],"triggerProbe":"u_core.count",)"
                          R"("triggerValue":" 0b1_0010_1100 ","samples":1000,"sampleEvery":1,"build":true})");
  ASSERT_TRUE(onDisk.member("probes")) << onDisk.encodedData();
  // The width comes from the declaration reg [15:0]; a signal that isn't found is listed without
  // one.
  EXPECT_EQ(field(onDisk, "probes"), R"([{"path":"u_core.count","width":16},{"path":"u_core.nothing"}])");
  // Spaces around the number and underscores within it are accepted: binary 1 0010 1100 is 256 +
  // 32 + 8 + 4 = 300.
  EXPECT_EQ(field(onDisk, "trigger"), "u_core.count equals 300");
  // 1000 lies within 64 to 65536, so it is stored and reported as a problem. A number outside the
  // range is refused before anything is written.
  EXPECT_EQ(field(onDisk, "problems"),
            R"(["There is no signal u_core.nothing in the design (paths from the top: u_counter.count).",)"
            R"("The number of samples must be a power of two (1000 isn't)."])");
  EXPECT_FALSE(onDisk.member("cost")) << "not every width is known";
  EXPECT_FALSE(onDisk.member("build")) << "problems: no build whatever build says";
  EXPECT_FALSE(onDisk.member("window")) << "no board";
  EXPECT_EQ(field(onDisk, "readout"), "jtag") << "auto on an Artix-7 built with openXC7";
  EXPECT_EQ(field(onDisk, "next"),
            "Fix the problems with la_configure; until then the analyzer stays off and builds leave it out.");
  auto settings = stored();
  ASSERT_TRUE(settings) << "stored for the next call to mend";
  EXPECT_FALSE(settings->enabled) << "off, or every build of the project would refuse it";
  // The unknown signal is kept in the list, so the agent finds it again when it mends the
  // settings.
  EXPECT_EQ(settings->probes.size(), 2u);
  EXPECT_EQ(settings->sampleEvery, std::nullopt) << "1 is every clock";
  EXPECT_EQ(settings->depth, 1000);
  // The trigger value is now a JSON number and must give the same trigger as the text did.
  const auto whole = run(*host, Op::configureLogicAnalyzer,
                         R"({"probes":["u_core.count"],"triggerProbe":"u_core.count","triggerValue":300,"samples":1000,)"
                         R"("build":false})");
  EXPECT_EQ(field(whole, "trigger"), "u_core.count equals 300") << "a value may be a whole number as well";

  // Opened after the calls above, so the window starts from the settings they left on disk.
  auto window = openWindow();
  // This call names no trigger, so the one in the answer can only come from the stored settings.
  // It survives because u_core.count is still among the probes.
  const auto inWindow = run(*host, Op::configureLogicAnalyzer,
                            R"({"probes":["u_core.count"],"samples":1000,"build":false,"sampleEvery":2})");
  ASSERT_TRUE(inWindow.member("probes")) << inWindow.encodedData();
  EXPECT_EQ(field(inWindow, "trigger"), "u_core.count equals 300") << "the stored trigger stays on a listed probe";
  EXPECT_EQ(field(inWindow, "problems"),
            R"(["The number of samples must be a power of two (1000 isn't)."])");
  // 4096 is 2 to the power of 12 and the one probe exists, so no problem is left and the analyzer
  // may be switched on.
  const auto fixed = run(*host, Op::configureLogicAnalyzer,
                         R"({"probes":["u_core.count"],"triggerProbe":"","samples":4096,"sampleEvery":1,"build":false})");
  EXPECT_EQ(field(fixed, "trigger"), "at once");
  EXPECT_EQ(field(fixed, "problems"), "[]");
  EXPECT_EQ(field(fixed, "next"), "Build with the analyzer (build), program the board, then capture with la_arm.");
  // The block RAM counts are left open, as they come from the device data; the fixed part is the
  // probe's 16 bits and the depth asked for.
  EXPECT_THAT(field(fixed, "cost"), ::testing::MatchesRegex("16 bits × 4096 samples: [0-9]+ of [0-9]+ block RAMs"));
  EXPECT_EQ(window->project.get()->project.logicAnalyzer->depth, 4096) << "the window's project holds the settings";
  EXPECT_TRUE(window->project.get()->project.logicAnalyzer->enabled) << "on once nothing is wrong";
  // An absent trigger is what the answer words as "at once".
  EXPECT_EQ(window->project.get()->project.logicAnalyzer->trigger, std::nullopt);
}

// A PLL on the clock's pad feeds nothing else: the answer's clocks are the
// PLL's outputs, the pass-through first, and the pad is refused by name.
TEST_F(AgentHostLogicAnalyzer, ConfigureOffersThePLLsOutputsWhenItTakesTheClockPad) {
  folder = temp.path() / "la";
  // The port clk goes to the PLL and nowhere else, while count runs on the second output,
  // pll_48m_clk1.
  temp.write("la/src/top.v", "module top(input clk, output led);\n"
                             "  wire pll_48m_clk, pll_48m_clk1, pll_48m_locked;\n"
                             "  pll_48m u_pll_48m(.clock_in(clk), .clock_out(pll_48m_clk), .clock_out1(pll_48m_clk1),"
                             " .locked(pll_48m_locked));\n  reg [3:0] count;\n"
                             "  always @(posedge pll_48m_clk1) count <= count + 1;\n  assign led = count[3];\nendmodule\n");
  // The clocks entry ties the PLL to the port clk and its pin. The second output has the input's
  // 12 MHz, which makes it the pass-through.
  temp.write("la/la.quarnel",
             R"({"schema":1,"name":"la","target":{"family":"ice40","device":"up5k","package":"sg48"},)"
             R"("top":"top","sources":["src/*.v"],"clocks":[{"name":"pll_48m","inputMHz":12,"inputPort":"clk",)"
             R"("inputPin":"35","outputs":[{"mhz":48},{"mhz":12}]}]})");
  database = *DeviceDatabase::shared();
  auto s = services();
  s.database = &database;
  auto host = AgentHost::create(s);
  const auto offered = run(*host, Op::configureLogicAnalyzer, R"({"probes":["count"],"build":false})");
  ASSERT_TRUE(offered.member("clocks")) << offered.encodedData();
  // Taken without being asked for: the call names no clock.
  EXPECT_EQ(field(offered, "clock"), "pll_48m_clk1");
  // The pass-through leads, although the project file lists the 48 MHz output first.
  EXPECT_EQ(field(offered, "clocks"), R"(["pll_48m_clk1","pll_48m_clk"])");
  // Naming the pad outright is not refused like a malformed argument; the fault appears among the
  // problems of a normal answer.
  const auto pad = run(*host, Op::configureLogicAnalyzer, R"({"probes":["count"],"clock":"clk","build":false})");
  // field() gives the list as JSON text, so quotes inside a sentence appear with a backslash,
  // which the raw string spells out.
  EXPECT_THAT(field(pad, "problems"),
              ::testing::HasSubstr(R"(clk feeds only a PLL on its own pad: pass clock \"pll_48m_clk1\".)"));
}

// The design's own SB_GB_IO takes the clock's pad and its own PLL makes
// 48 MHz behind it: the answer offers the clocks the design makes, no data
// input, takes the one the logic runs on, and refuses the pad by name.
TEST_F(AgentHostLogicAnalyzer, ConfigureOffersTheClocksTheDesignMakesAndNoDataInput) {
  folder = temp.path() / "la";
  // The project has no clocks entry this time, so the clocks must be found in the Verilog. The PLL
  // multiplies by DIVF + 1 = 64 and divides by 2 to the power of DIVQ = 16, which is four times
  // its input: 12 MHz gives 48 MHz.
  temp.write("la/src/top.v",
             "module top(input CLK, input btn, input rx_data, output led);\n  wire clk_g, fast;\n"
             "  SB_GB_IO #(.PIN_TYPE(6'b000001)) u_pad (.PACKAGE_PIN(CLK), .GLOBAL_BUFFER_OUTPUT(clk_g));\n"
             "  SB_PLL40_CORE #(.DIVR(4'd0), .DIVF(7'd63), .DIVQ(3'd4), .FILTER_RANGE(3'd1)) u_pll (.REFERENCECLK(clk_g),"
             " .PLLOUTCORE(fast), .RESETB(1'b1), .BYPASS(1'b0));\n  reg [3:0] count;\n"
             "  always @(posedge fast) count <= count + btn + rx_data;\n  assign led = count[3];\nendmodule\n");
  temp.write("la/la.quarnel",
             R"({"schema":1,"name":"la","target":{"family":"ice40","device":"up5k","package":"sg48"},)"
             R"("top":"top","sources":["src/*.v"]})");
  database = *DeviceDatabase::shared();
  auto s = services();
  s.database = &database;
  auto host = AgentHost::create(s);
  const auto offered = run(*host, Op::configureLogicAnalyzer, R"({"probes":["count"],"build":false})");
  EXPECT_EQ(field(offered, "clock"), "fast") << offered.encodedData();
  // The clock that count runs on comes first, then the buffer's output. The inputs btn and rx_data
  // are read as data in the same block and must not be offered.
  EXPECT_EQ(field(offered, "clocks"), R"(["fast","clk_g"])");
  // The clock chosen by default must not be reported as a problem itself.
  EXPECT_THAT(field(offered, "problems"), ::testing::Not(::testing::HasSubstr("clock")));
  // The pad feeds the buffer, not the PLL directly, so the advice names clk_g and the instance
  // u_pad.
  const auto pad = run(*host, Op::configureLogicAnalyzer, R"({"probes":["count"],"clock":"CLK","build":false})");
  EXPECT_THAT(field(pad, "problems"), ::testing::HasSubstr(R"(CLK feeds only u_pad on its pad: pass clock \"clk_g\", )"
                                                           R"(what u_pad makes of it.)"));
}

// A port the constraints put on the board's UART pin takes that pin as much
// as a port named uart_tx would: the agent says so, on disk and in the
// window, as the window's panel does.
TEST_F(AgentHostLogicAnalyzer, ConfigureCountsThePinsTheConstraintsGiveThePorts) {
  folder = temp.path() / "la";
  temp.write("la/src/top.v", "module top(input clk, output tx);\n  reg [3:0] count;\n"
                             "  always @(posedge clk) count <= count + 1;\n  assign tx = count[3];\nendmodule\n");
  // The port is called tx, so its name matches no board signal; what ties it to the UART is pin 8,
  // which the board below gives to uart_tx.
  temp.write("la/constraints/top.pcf", "set_io clk 21\nset_io tx 8\n");
  temp.write("la/la.quarnel",
             R"({"schema":1,"name":"la","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
             R"("top":"top","sources":["src/*.v"],"constraints":["constraints/*.pcf"],"boardId":"stick"})");
  // A board made up for this test, with the id that the project's boardId names. Pin 9 stays
  // unused by the design, so uart_rx must not appear in the problem.
  BoardLibrary::Entry stick;
  stick.board.id = "stick";
  stick.board.name = "Stick";
  stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
  stick.board.signals = {{.name = "uart_tx", .pin = "8", .group = "UART"}, {.name = "uart_rx", .pin = "9", .group = "UART"}};
  stick.board.clocks.push_back({.name = "clk", .pin = "21", .frequencyMHz = 12});
  const auto boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
  auto s = services();
  s.database = &*DeviceDatabase::shared();
  s.boards = [boards] { return boards; };
  auto host = AgentHost::create(s);
  const std::string arguments = R"({"probes":["count"],"readout":"uart","build":false})";
  const std::string inUse = R"(["The design already uses uart_tx, which the analyzer's UART needs."])";
  // Runs before a window exists, so this answer is worked out from the files.
  EXPECT_EQ(field(run(*host, Op::configureLogicAnalyzer, arguments), "problems"), inUse) << "on disk";

  // The window has services of its own and needs the same boards, or it could not tell what pin 8
  // is.
  WorkspaceModel::Services windowServices;
  windowServices.boards = [boards] { return boards; };
  auto window = openWindow(windowServices);
  EXPECT_EQ(field(run(*host, Op::configureLogicAnalyzer, arguments), "problems"), inUse) << "in the window";
  auto settings = window->logicAnalyzer().logicAnalyzerSettings();
  // The calls above left the analyzer off because of the problem; it is switched on here to ask
  // the panel's check about settings in use.
  settings.enabled = true;
  bool saved = false;
  // Saving ends in a callback, so the test pumps until it has run; the callback writes to a local
  // and must not be left pending.
  window->logicAnalyzer().saveLogicAnalyzerSettings(settings, [&](auto) { saved = true; });
  ASSERT_TRUE(pump([&] { return saved; }));
  EXPECT_EQ(window->logicAnalyzer().laSettingsIssues(),
            (std::vector<LogicAnalyzerSettings::Issue>{{LogicAnalyzerSettings::Issue::UARTPinsInUse{{"uart_tx"}}}}))
      << "the panel's problems";
}

TEST_F(AgentHostLogicAnalyzer, CaptureToolsNeedTheWindowAndPassItsSentences) {
  writeArtixProject();
  auto host = makeHost();
  // Without a window the answer concerns the window alone, although the project has no analyzer
  // settings either.
  EXPECT_EQ(run(*host, Op::readLogicAnalyzer, "{}"),
            JSONValue("Open the project in Quarnel first: the board is read through its window."));
  auto window = boardWindow();
  // From here on the refusals follow the order in which a user would meet them: not enabled, no
  // build with an analyzer, board busy, no trigger.
  EXPECT_EQ(run(*host, Op::readLogicAnalyzer, "{}", true),
            JSONValue("The logic analyzer isn't enabled for this project (la_configure enables it)."));
  bool saved = false;
  // Saved through the window directly, which skips the checks of la_configure; the capture tools
  // need no more than enabled settings with a probe.
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"u_core.count"}};
  window->logicAnalyzer().saveLogicAnalyzerSettings(settings, [&](auto) { saved = true; });
  ASSERT_TRUE(pump([&] { return saved; }));
  EXPECT_EQ(run(*host, Op::readLogicAnalyzer, "{}"),
            JSONValue("The newest build has no logic analyzer: build with the analyzer enabled and program the board "
                      "first."));
  // Leaves the record of an analyzer build in the project without running a tool, which gets the
  // next call past the refusal above.
  test::recordAnalyzerBuild(folder, test::jtagLayout());
  // Set by hand, as nothing is programmed here; it is cleared again so that the next call reaches
  // the analyzer.
  window->isProgramming.set(true);
  EXPECT_EQ(run(*host, Op::readLogicAnalyzer, "{}"), JSONValue("The board is being programmed; try again when it's done."));
  window->isProgramming.set(false);
  // The simulated analyzer is not told to trigger, so the one second runs out. Arming is not
  // undone by the time-out, which is why the answer points to a later read.
  EXPECT_EQ(run(*host, Op::readLogicAnalyzer, R"({"timeoutS":1})", true),
            JSONValue("The trigger didn't come within the time; the analyzer stays armed (read the capture later "
                      "without arming)."));

  struct Timeout {
    std::string arguments;
    std::chrono::seconds wait;
  };
  // Unlike la_configure, the capture tools correct a bad argument instead of refusing it. Whole
  // numbers are brought into 1 to 600, so -3 becomes 1 and 601 becomes 600. A fraction or a text
  // falls back to 30 seconds, while 45.0 counts as whole.
  for (const auto& [arguments, wait] : std::vector<Timeout>{{R"({"timeoutS":0})", 1s},
                                                            {R"({"timeoutS":-3})", 1s},
                                                            {R"({"timeoutS":601})", 600s},
                                                            {R"({"timeoutS":2.5})", 30s},
                                                            {R"({"timeoutS":"10"})", 30s},
                                                            {R"({"timeoutS":45.0})", 45s},
                                                            {R"({})", 30s}})
    EXPECT_EQ(AgentHost::laCaptureTimeout(*JSONValue::parse(arguments)), wait) << arguments;
  // A radix must match exactly: Hex and the number 16 are not recognised and give unsigned.
  for (const auto& [arguments, radix] : std::vector<std::pair<std::string, ValueFormat::Radix>>{
           {R"({"radix":"hex"})", ValueFormat::Radix::hex},
           {R"({"radix":"Hex"})", ValueFormat::Radix::unsigned_},
           {R"({"radix":16})", ValueFormat::Radix::unsigned_},
           {R"({"radix":"ascii"})", ValueFormat::Radix::ascii}})
    EXPECT_EQ(AgentHost::laCaptureRadix(*JSONValue::parse(arguments)), radix) << arguments;
}

TEST_F(AgentHostLogicAnalyzer, AnAgentReadsTheCaptureOverTheBridge) {
  writeArtixProject();
  auto host = makeHost();
  auto window = boardWindow();
  bool saved = false;
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"u_core.count"}};
  window->logicAnalyzer().saveLogicAnalyzerSettings(settings, [&](auto) { saved = true; });
  // The settings have to be in the window's project before the agent's call arrives, or it would
  // be told that the analyzer isn't enabled.
  ASSERT_TRUE(pump([&] { return saved; }));
  test::recordAnalyzerBuild(folder, test::jtagLayout());
  // The trigger comes at the third poll, so la_arm really has to wait, yet ends well within its 20
  // seconds.
  analyzer->triggerAfterPolls = 3;
  ASSERT_TRUE(start(*host));
  // A raw JSON-RPC request, as a client would send it. The 60 seconds for the bridge exceed the
  // tool's own 20, so a missing trigger would come back as an answer and not as a cut-off process.
  const auto [ran, output] = bridge(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"la_arm","arguments":{"radix":"hex","timeoutS":20}}})", 60s);
  host->stopServer();
  EXPECT_TRUE(ran) << output;
  // This field belongs to the outer message and has plain quotes. The checks below look into the
  // tool's answer, which travels as text inside that message, so its quotes carry a backslash.
  EXPECT_THAT(output, ::testing::HasSubstr(R"("isError":false)")) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"vcd\":\"build/.reports/la/capture-)")) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"samples\":16)")) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"atTrigger\":\"06\")")) << "address 2 holds 6: " << output;
  // Samples are numbered from the trigger, so -4 is four samples before it; the value is in hex as
  // the call asked, 2A being 42.
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"-4: 2A\")")) << output;
  // Asserted first, because the comparison below would also hold if both were empty.
  ASSERT_TRUE(window->logicAnalyzer().logicAnalyzer->lastCapture.get()) << "the user sees what the agent read";
  // The window has also selected the new capture, so the user sees it without looking for it.
  EXPECT_EQ(window->selection.get(), window->logicAnalyzer().logicAnalyzer->lastCapture.get());
}

}  // namespace
}  // namespace quarnel
