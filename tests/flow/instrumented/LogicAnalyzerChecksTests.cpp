/*
 * Checks the rules that decide whether analyzer settings can be built, and the choices made where
 * a setting is left open. The parameterised suite changes one sound set of settings per case and
 * compares the full, ordered list of issues. The plain tests after it take the parts singly:
 * reachable bauds, the sampling clock, the notice about slow sampling, the pins a readout takes,
 * and the free pins offered after a clash. Many of them assemble a top module or a board by hand,
 * and where pins matter they compare the board's signal names and package pins with the design's
 * ports and constraints.
 */
#include "flow/instrumented/LogicAnalyzerChecks.hpp"

#include "InstrumentFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quarnel {
namespace {

using LogicAnalyzerSettingsIssue = LogicAnalyzerSettings::Issue;
using Transport = LogicAnalyzerSettings::Transport;
using Condition = LogicAnalyzerSettings::Trigger::Condition;

// One row of the table: a change to sound settings and the issues it must cause. Rows are filled
// by position, so a new field belongs at the end with a default, or the existing rows would shift.
// Unless a row says otherwise it runs for the ECP5 without a board.
struct Case {
  std::string name;
  std::function<void(LogicAnalyzerSettings&)> change;
  std::vector<LogicAnalyzerSettingsIssue> issues;
  // Defaults to a chip read through its own JTAG, so a row about probes or depth gets no issue
  // about missing pins or a missing UART.
  DeviceTarget target = test::ecp5();
  bool withBoard = false;
  std::optional<ProgrammingTarget> programming;
};

class LogicAnalyzerChecksTest : public ::testing::TestWithParam<Case> {
 protected:
  // Built once for the whole suite and shared by all the cases, which only read its index. The
  // suite owns it through this pointer, from SetUpTestSuite to TearDownTestSuite.
  static inline test::CounterDesign* design = nullptr;
  static void SetUpTestSuite() { design = new test::CounterDesign; }
  static void TearDownTestSuite() {
    delete design;
    design = nullptr;
  }
};

TEST_P(LogicAnalyzerChecksTest, ReportsEveryIssueInOrder) {
  const auto& c = GetParam();
  // Starts from settings with no issues, enabled and with one 24-bit probe, so that whatever is
  // reported comes from the row's change, target or board.
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"u_cnt.q"}};
  c.change(settings);
  const auto board = test::boardWithUART();
  const auto database = test::databaseWithOpenXC7();
  // Comparing vectors checks the order and the absence of further issues, not just that the
  // expected ones are present.
  EXPECT_EQ(LogicAnalyzerChecks::issues(settings, design->index, "top", c.withBoard ? &board : nullptr, c.target,
                                        &database, c.programming, std::nullopt),
            c.issues);
}

// Wraps one kind of issue in the common type, so that a row can list different kinds together.
LogicAnalyzerSettingsIssue I(auto value) { return LogicAnalyzerSettingsIssue{value}; }

// The block RAM figures follow from the 24-bit probe u_cnt.q and the ECP5's blocks of 18,432 bits.
// A depth of 65,536 needs 1,572,864 bits, or 85.3 blocks, rounded up to 86. A depth of 131,072
// needs 170.7, rounded up to 171. Both exceed the 56 available, and the larger depth is also out
// of range in itself, so it gives two issues.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicAnalyzerChecksTest,
    ::testing::Values(
        Case{"sound", [](auto&) {}, {}},
        Case{"disabledWithAnything", [](auto& s) { s.enabled = false, s.probes.clear(), s.depth = 3; }, {}},
        Case{"probes",
             [](auto& s) { s.probes = {{"nothing"}, {"u_cnt.table_mem"}, {"u_cnt.q"}, {"u_cnt.q"}, {"u_cnt.gen[0].r"}}; },
             {I(LogicAnalyzerSettingsIssue::UnknownProbe{"nothing"}), I(LogicAnalyzerSettingsIssue::MemoryProbe{"u_cnt.table_mem"})}},
        Case{"noProbes", [](auto& s) { s.probes.clear(); }, {I(LogicAnalyzerSettingsIssue::NoProbes{})}},
        Case{"repeatedProbesCountOnce",
             [](auto& s) {
               s.probes.clear();
               // Together with the loop below this makes fourteen entries that name four different
               // signals. Repeats are accepted and not reported.
               for (const char* p : {"u_cnt.q", "u_cnt.value", "led", "u_cnt.q", "u_cnt.mode"}) s.probes.push_back({p});
               for (int i = 0; i < 9; ++i) s.probes.push_back({"led"});
             },
             {}},
        Case{"clock", [](auto& s) { s.clock = "led"; }, {I(LogicAnalyzerSettingsIssue::UnknownClock{"led"})}},
        Case{"triggerValues",
             [](auto& s) {
               s.probes.push_back({"led"});
               // led is 8 bits wide, so its largest value is 255 and 256 needs a ninth bit. The
               // issue carries the width so that the message can state it.
               s.trigger = LogicAnalyzerSettings::Trigger{"led", Condition::equals, 256};
               // The store condition is checked apart from the trigger, against the list of
               // probes. A rising condition has no value, and none is asked for here.
               s.storeWhen = LogicAnalyzerSettings::Trigger{"other", Condition::rising, std::nullopt};
             },
             {I(LogicAnalyzerSettingsIssue::TriggerValueTooWide{"led", 8}), I(LogicAnalyzerSettingsIssue::StoreWhenProbeNotProbed{"other"})}},
        Case{"triggerWithinWidth",
             [](auto& s) {
               s.probes.push_back({"led"});
               // 255 is the largest value that fits in 8 bits, the accepted side of the limit
               // tested above.
               s.trigger = LogicAnalyzerSettings::Trigger{"led", Condition::equals, 255};
               // Unlike rising or change, notEquals compares with a value, so leaving it out is an
               // issue.
               s.storeWhen = LogicAnalyzerSettings::Trigger{"led", Condition::notEquals, std::nullopt};
             },
             {I(LogicAnalyzerSettingsIssue::StoreWhenNeedsValue{})}},
        Case{"ranges",
             [](auto& s) { s.sampleEvery = 0, s.depth = 100, s.preTrigger = -1; },
             {I(LogicAnalyzerSettingsIssue::SampleEveryOutOfRange{0}), I(LogicAnalyzerSettingsIssue::DepthNotPowerOfTwo{100}), I(LogicAnalyzerSettingsIssue::PreTriggerOutOfRange{-1})}},
        Case{"baudTheBoardsClockCantBeDividedTo", [](auto& s) { s.transport = Transport::uart, s.baud = 10'000'000; },
             {I(LogicAnalyzerSettingsIssue::BaudOutOfRange{10'000'000, 25'000'000})}, test::ice40(), true},
        Case{"baudOutOfAnyUARTsRange", [](auto& s) { s.transport = Transport::uart, s.baud = 0; },
             {I(LogicAnalyzerSettingsIssue::BaudOutOfRange{0, std::nullopt})}, test::ice40(), true},
        Case{"depthTooLarge", [](auto& s) { s.depth = 131072, s.sampleEvery = 1'000'000'000; },
             {I(LogicAnalyzerSettingsIssue::DepthOutOfRange{131072}), I(LogicAnalyzerSettingsIssue::NotEnoughBlockRAM{171, 56})}},
        Case{"blockRAM", [](auto& s) { s.depth = 65536; }, {I(LogicAnalyzerSettingsIssue::NotEnoughBlockRAM{86, 56})}},
        Case{"vendorToolsAlone", [](auto& s) { s.depth = 3; }, {I(LogicAnalyzerSettingsIssue::VendorToolFamily{"xilinx7"})},
             DeviceTarget{"xilinx7", "XC7A35T", "FTG256", "1"}},
        Case{"jtagOnIce40", [](auto& s) { s.transport = Transport::jtag; }, {I(LogicAnalyzerSettingsIssue::JTAGNotAvailable{"ice40"})},
             test::ice40()},
        Case{"autoOnIce40WithoutABoardAsksForTheBoard", [](auto&) {}, {I(LogicAnalyzerSettingsIssue::NoUART{true})},
             test::ice40()},
        Case{"autoOnIce40UsesTheBoardsUART", [](auto&) {}, {}, test::ice40(), true},
        Case{"gatemateFromFlash", [](auto&) {}, {I(LogicAnalyzerSettingsIssue::ChipJTAGNeedsSRAM{})},
             DeviceTarget{"gatemate", "CCGM1A1", std::nullopt, std::nullopt}, false, ProgrammingTarget::flash},
        Case{"jtagPinsChecked",
             [](auto& s) {
               s.transport = Transport::jtagPins;
               // Issues are grouped by kind and not by pin: first the names the board lacks, then
               // the repeated one, then those the design uses. led[3] is reported twice, since it
               // is no signal of this board and also a bit of the design's led port.
               s.jtagPins = std::vector<std::string>{"p1", "zz", "p1", "led[3]"};
             },
             {I(LogicAnalyzerSettingsIssue::UnknownJTAGPin{"zz"}), I(LogicAnalyzerSettingsIssue::UnknownJTAGPin{"led[3]"}), I(LogicAnalyzerSettingsIssue::DuplicateJTAGPin{"p1"}),
              I(LogicAnalyzerSettingsIssue::JTAGPinsInUse{{"led[3]"}})},
             test::ecp5(), true},
        Case{"jtagPinsDefaultFromPmod", [](auto& s) { s.transport = Transport::jtagPins; }, {}, test::ecp5(), true},
        Case{"fivePins",
             [](auto& s) {
               s.transport = Transport::jtagPins;
               // JTAG takes exactly four pins. With five the count alone is reported, and the
               // names are not looked up one by one.
               s.jtagPins = std::vector<std::string>{"a", "b", "c", "d", "e"};
             },
             {I(LogicAnalyzerSettingsIssue::NoJTAGPins{})}, test::ecp5(), true},
        Case{"uartPins", [](auto& s) { s.transport = Transport::uartPins; s.uartPins = std::vector<std::string>{"p1"}; },
             {I(LogicAnalyzerSettingsIssue::NoUARTPins{})}, test::ice40(), true},
        Case{"unsafePath", [](auto& s) { s.probes = {{"u_cnt.q;exec ls"}}; },
             {I(LogicAnalyzerSettingsIssue::UnsafeName{"u_cnt.q;exec ls"})}}),
    [](const auto& info) { return info.param.name; });

// The UART divides its clock by clock ÷ baud, rounded down, into a 24-bit
// counter: a baud it can't reach within 2 % is refused, with the clock
// named when it is known.
TEST(LogicAnalyzerChecks, ABaudTheUARTCantRunAtIsRefused) {
  // A few rows worked through: 12 MHz ÷ 115,200 is 104.2, rounded down to 104, which runs at about
  // 115,385 baud, 0.2 % off. 2,500,000 gives 4.8, so 4, which is 3,000,000 baud and 20 % off. At 1
  // baud the divider is the clock rate itself: 12,000,000 fits below 2^24 = 16,777,216, and
  // 100,000,000 does not. Without a known clock, the range of 1 to 12,000,000 is all that can be
  // checked.
  const struct {
    std::int64_t baud;
    std::optional<std::int64_t> clockHz;
    bool refused;
  } cases[] = {
      {115'200, 12'000'000, false},           {3'000'000, 12'000'000, false},  {12'000'000, std::nullopt, false},
      {1, 12'000'000, false},                 {0, std::nullopt, true},         {-9600, 12'000'000, true},
      {1'000'000'000'000'000'000, std::nullopt, true}, {12'000'001, std::nullopt, true},
      {24'000'000, 12'000'000, true},  // divides to nothing
      {5'000'000, 12'000'000, true},   // 6 MHz, 20 % off
      {2'500'000, 12'000'000, true},   {1, 100'000'000, true},  // past the counter
  };
  for (const auto& [baud, clockHz, refused] : cases) {
    const auto issue = LogicAnalyzerChecks::baudIssue(baud, clockHz);
    EXPECT_EQ(issue.has_value(), refused) << baud << " on " << clockHz.value_or(0);
    if (issue) { EXPECT_TRUE(std::holds_alternative<LogicAnalyzerSettingsIssue::BaudOutOfRange>(issue->value)); }
  }
  // This baud lies within the general range and fails just on this clock, so the message names the
  // clock.
  EXPECT_EQ(LogicAnalyzerChecks::baudIssue(5'000'000, 12'000'000)->message(),
            "The UART can't run at 5000000 baud on a 12 MHz clock, which divides to no baud within 2 % of it; choose "
            "another (115,200 is the usual).");
  // Here the baud is outside the general range, so no clock could help: the message gives the
  // range and leaves out the clock, although one was passed.
  EXPECT_EQ(LogicAnalyzerChecks::baudIssue(0, 12'000'000)->message(),
            "The UART can't run at 0 baud: choose 1 to 12,000,000 (115,200 is the usual).");
}

TEST(LogicAnalyzerChecks, ClockAndDefaultPins) {
  VerilogStructure::Module top;
  VerilogStructure::Port clk, sys;
  clk.name = "clk", clk.direction = VerilogStructure::Port::Direction::input;
  sys.name = "sys_clk", sys.direction = VerilogStructure::Port::Direction::input;
  top.ports = {clk, sys};
  auto board = test::boardWithUART();
  LogicAnalyzerSettings settings;
  // Captures by reference and works out the design's clocks at each call, so the changes to
  // settings, top and board below take effect without rebuilding anything.
  const auto clockOf = [&](const BoardDefinition* on) {
    return LogicAnalyzerChecks::clockSignal(settings, DesignClocks::of({}, test::ice40(), on, &top), &top);
  };
  EXPECT_EQ(clockOf(nullptr), "clk");
  board.clocks[0].name = "sys_clk";
  // A board clock that shares its name with a port decides over the port called clk.
  EXPECT_EQ(clockOf(&board), "sys_clk");

  // The probes are sampled on the clock their logic runs on, where the
  // design's own logic runs on another.
  VerilogStructure::Port fast = clk;
  fast.name = "fast_clk";
  top.ports = {clk, sys, fast};
  board.clocks.push_back(BoardClock{.name = "fast_clk", .pin = "F1", .frequencyMHz = 100});
  // Each entry ties a clock to the registers that run on it. These names are what the probes are
  // matched with below.
  top.clockedLogic = {{"sys_clk", {"count", "state"}, 3}, {"sys_clk", {"led"}, 9}, {"fast_clk", {"sample"}, 12}};
  EXPECT_EQ(clockOf(&board), "sys_clk");
  settings.probes = {{"sample"}};
  EXPECT_EQ(clockOf(&board), "fast_clk");
  // The bit select in state[2] has to be matched to the register state. If it were not, sample
  // alone would count and fast_clk would win instead of a tie.
  settings.probes = {{"state[2]"}, {"sample"}};
  EXPECT_EQ(clockOf(&board), "sys_clk") << "a tie goes to the design's first";
  settings.clock = "fast_clk";
  settings.probes = {{"count"}};
  EXPECT_EQ(clockOf(&board), "fast_clk") << "a configured clock stays";
  // Clears the configured clock and the probes along with the clocked logic, because any of them
  // could still decide the clock in the last case.
  settings = {};
  top.clockedLogic.clear();

  top.ports = {sys};
  // With no board and no clocked logic, an input merely named sys_clk is not taken for a clock,
  // and the caller gets no answer rather than a guess.
  EXPECT_EQ(clockOf(nullptr), std::nullopt);

  // The pins come from the front of the board's first PMOD group, as many as asked for.
  EXPECT_EQ(LogicAnalyzerChecks::jtagPinsChoice(4, &board), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(LogicAnalyzerChecks::jtagPinsChoice(2, &board), (std::vector<std::string>{"p1", "p2"}));
  // Leaves the first PMOD group with fewer than four signals. Index 5 therefore has to stay one of
  // that group's pins if the order of signals in the test board changes. The eight signals added
  // as pmod2 must not make up for the gap.
  board.signals.erase(board.signals.begin() + 5);
  for (const char* name : {"q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8"})
    board.signals.push_back(BoardSignal{.name = name, .pin = "X", .group = "pmod2"});
  EXPECT_EQ(LogicAnalyzerChecks::jtagPinsChoice(4, &board), std::nullopt) << "only the first PMOD group counts";
}

// A design clocked by the part's own oscillator, with no clock input, has
// that oscillator's clock to sample with.
TEST(LogicAnalyzerChecks, ADesignOnThePartsOwnOscillatorIsSampledOnItsClock) {
  test::TempFolder folder;
  const auto index = ModuleIndex::indexFile({folder.write("top.v", test::oscillatorBlink)});
  // Takes a copy of the parsed module, which is passed by address below. The map's at() throws if
  // the source was not indexed under the name top.
  const auto top = index.declarationsByModule().at("top").front().module;
  const auto board = test::boardWithUART();
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"count"}};
  EXPECT_EQ(LogicAnalyzerChecks::issues(settings, index, "top", &board, test::ice40(), nullptr, std::nullopt,
                                        std::nullopt),
            std::vector<LogicAnalyzerSettingsIssue>{});
  // The answer is an internal net. The test board does have a clock of its own, but the design has
  // no input for it, so it is not chosen.
  EXPECT_EQ(LogicAnalyzerChecks::clockSignal(settings, DesignClocks::of({}, test::ice40(), &board, &top), &top),
            "int_osc");
}

// A clock slower than the probed signals' own builds, and says that it can
// miss their changes; the signals' own clock, a faster one, or a clock of
// unknown frequency says nothing.
TEST(LogicAnalyzerChecks, SamplingSlowerThanTheProbedSignalsClockIsSaid) {
  VerilogStructure::Module top;
  for (const char* name : {"clk", "fast_clk", "odd_clk"})
    top.ports.push_back({.name = name, .direction = VerilogStructure::Port::Direction::input});
  // One register per clock, so that choosing a probe chooses the clock it is compared with.
  top.clockedLogic = {{"clk", {"led"}, 9}, {"fast_clk", {"sample"}, 4}, {"odd_clk", {"other"}, 2}};
  auto board = test::boardWithUART();
  // odd_clk is left off the board, which makes its frequency unknown.
  board.clocks = {BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12},
                  BoardClock{.name = "fast_clk", .pin = "36", .frequencyMHz = 48}};
  LogicAnalyzerSettings settings;
  settings.probes = {{"sample"}};
  // Sets the clock at each call, while the probes stay as last assigned, so a group of checks
  // shares the probe set before it.
  const auto slow = [&](std::optional<std::string> clock) {
    settings.clock = std::move(clock);
    return LogicAnalyzerChecks::slowSampling(settings, {}, test::ice40(), &board, &top);
  };
  const auto found = slow("clk");
  ASSERT_TRUE(found);
  // sample runs on fast_clk at 48 MHz and is sampled at 12 MHz. The result holds both clocks with
  // their rates, which the message is written from.
  EXPECT_EQ(*found, (LogicAnalyzerChecks::SlowSampling{"clk", 12, "fast_clk", 48}));
  EXPECT_EQ(found->message(),
            "The analyzer samples on “clk” at 12 MHz, slower than the 48 MHz of “fast_clk”, which the probed signals "
            "run on: it can miss their changes. Choose “fast_clk” as its clock to see every one.");
  EXPECT_EQ(slow(std::nullopt), std::nullopt) << "left to itself it takes the signals' clock";
  EXPECT_EQ(slow("fast_clk"), std::nullopt);
  settings.probes = {{"led"}};
  EXPECT_EQ(slow("fast_clk"), std::nullopt) << "faster than the signals' own";
  settings.probes = {{"other"}};
  EXPECT_EQ(slow("clk"), std::nullopt) << "the signals' clock has no known frequency";
  EXPECT_EQ(LogicAnalyzerChecks::slowSampling(settings, {}, test::ice40(), &board, nullptr), std::nullopt);
}

// The package pins an instrumented build takes for each readout, with the
// ports it puts there: what the pin planner shows as the analyzer's.
TEST(LogicAnalyzerChecks, TheReadoutsPackagePins) {
  using T = LogicAnalyzerSettings::Transport;
  using Pins = std::vector<LogicAnalyzerChecks::ReadoutPin>;
  const auto board = test::boardWithUART();
  // The chosen signals are put into both the UART and the JTAG fields, and the transport decides
  // which of them counts. The part and package are placeholders, as these expectations depend on
  // the family.
  const auto pinsOf = [&](T transport, std::string_view family = "ice40",
                          std::optional<std::vector<std::string>> chosen = std::nullopt) {
    LogicAnalyzerSettings settings;
    settings.enabled = true;
    settings.transport = transport;
    settings.uartPins = chosen;
    settings.jtagPins = chosen;
    return LogicAnalyzerChecks::readoutPins(settings, DeviceTarget{std::string(family), "x", "y", std::nullopt}, &board);
  };
  // The board's own UART keeps its signal names as ports, while a readout on chosen pins gets
  // ports of the analyzer's own that begin with la_.
  EXPECT_EQ(pinsOf(T::uart), (Pins{{"8", "uart_tx"}, {"9", "uart_rx"}}));
  EXPECT_EQ(pinsOf(T::automatic), (Pins{{"8", "uart_tx"}, {"9", "uart_rx"}})) << "iCE40 has no JTAG of its own";
  EXPECT_EQ(pinsOf(T::uartPins), (Pins{{"A1", "la_uart_tx"}, {"A2", "la_uart_rx"}})) << "the first PMOD's";
  // A name the board doesn't know is left out rather than failing the whole list. The order is
  // kept: p4 comes first and so carries the transmit line, and the receive line has no pin to
  // show.
  EXPECT_EQ(pinsOf(T::uartPins, "ice40", std::vector<std::string>{"p4", "nowhere"}), (Pins{{"A4", "la_uart_tx"}}));
  EXPECT_EQ(pinsOf(T::jtagPins), (Pins{{"A1", "la_tck"}, {"A2", "la_tms"}, {"A3", "la_tdi"}, {"A4", "la_tdo"}}));
  // These pins belong to the chip and not to the board, so they are the same ones the GateMate
  // build writes into its constraints.
  EXPECT_EQ(pinsOf(T::jtag, "gatemate"),
            (Pins{{"IO_WA_A5", "la_tck"}, {"IO_WA_B4", "la_tms"}, {"IO_WA_A4", "la_tdi"}, {"IO_WA_B3", "la_tdo"}}));
  EXPECT_EQ(pinsOf(T::automatic, "ecp5"), Pins{}) << "JTAGG reads through the chip's own JTAG";
  LogicAnalyzerSettings off;
  // Settings that were not enabled take no pins, even with a board at hand.
  EXPECT_EQ(LogicAnalyzerChecks::readoutPins(off, test::ice40(), &board), Pins{});
}

TEST(LogicAnalyzerChecks, OffersFreePinsWhenTheDesignUsesTheAnalyzersOnes) {
  VerilogStructure::Module top;
  for (const char* name : {"clk", "uart_tx", "uart_rx", "p1"}) {
    VerilogStructure::Port port;
    port.name = name;
    top.ports.push_back(port);
  }
  auto board = test::boardWithUART();
  // Signals are taken in the board's order from the first PMOD group, and too few free ones give
  // no answer at all rather than a shorter list.
  EXPECT_EQ(LogicAnalyzerChecks::freePins(2, &board, &top), (std::vector<std::string>{"p2", "p3"}))
      << "the design's p1 is passed over";
  EXPECT_EQ(LogicAnalyzerChecks::freePins(4, &board, &top), std::nullopt) << "three are free";

  LogicAnalyzerSettings settings;
  settings.transport = Transport::uart;
  const std::vector<LogicAnalyzerSettingsIssue> uartClash{{LogicAnalyzerSettingsIssue::UARTPinsInUse{{"uart_tx", "uart_rx"}}}};
  // The list of issues says what clashed, and that decides whether there is an offer. The result
  // is a changed copy: it moves from the board's UART to two free pins, while the caller's
  // settings stay as they were.
  const auto moved = LogicAnalyzerChecks::freePinsSettings(settings, uartClash, &board, &top);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->transport, Transport::uartPins);
  EXPECT_EQ(moved->uartPins, (std::vector<std::string>{"p2", "p3"}));

  settings.transport = Transport::jtagPins;
  const std::vector<LogicAnalyzerSettingsIssue> jtagClash{{LogicAnalyzerSettingsIssue::JTAGPinsInUse{{"p1"}}}};
  EXPECT_EQ(LogicAnalyzerChecks::freePinsSettings(settings, jtagClash, &board, &top), std::nullopt)
      << "four JTAG pins don't fit in three";
  EXPECT_EQ(LogicAnalyzerChecks::freePinsSettings(settings, {}, &board, &top), std::nullopt) << "no clash, no offer";
}

// Pins are compared, not port names: a two-bit led on the board's led[0]
// and led[1] leaves led[2] and led[3] free for the analyzer's UART.
TEST(LogicAnalyzerChecks, AVectorPortTakesOnlyTheBitsOfItsRange) {
  auto board = test::boardWithUART();
  // Puts led[0] to led[3] on pins 40 to 43, the numbers that the sets of taken pins below refer
  // to.
  for (int i = 0; i < 4; ++i)
    board.signals.push_back(BoardSignal{.name = "led[" + std::to_string(i) + "]", .pin = std::to_string(40 + i)});
  test::TempFolder folder;
  const auto index = ModuleIndex::indexFile({folder.write(
      "top.v", "module top #(parameter N = 2) (input clk, output [1:0] led, output [N-1:0] bus, output dbg);\n"
               "  wire probe = clk;\nendmodule\n")});
  const auto top = index.declarationsByModule().at("top").front().module;
  // Each row gives the pins asked for and those found in use. The design's led covers bits 1 to 0,
  // and bus does as well, with N at its default of 2, so bus[7] is free. A one-bit port is matched
  // by its plain name and not as dbg[0], the bare name of a vector counts as used, and ledx[0] and
  // led[x] match nothing.
  for (const auto& [pins, used] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
           {{"led[2]", "led[3]"}, {}},
           {{"led[1]", "led[2]"}, {"led[1]"}},
           {{"dbg", "dbg[0]"}, {"dbg"}},
           {{"bus[1]", "bus[7]"}, {"bus[1]"}},
           {{"ledx[0]", "led[x]", "led"}, {"led"}}})
    EXPECT_EQ(LogicAnalyzerChecks::checkPins(pins, &board, &top, {"41"}).inUse, used) << pins.front();

  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"probe"}};
  settings.transport = Transport::uartPins;
  settings.uartPins = std::vector<std::string>{"led[2]", "led[3]"};
  // The set says that the design's led is placed on pins 40 and 41. The analyzer wants 42 and 43,
  // so sharing the name led causes no clash.
  EXPECT_EQ(LogicAnalyzerChecks::issues(settings, index, "top", &board, test::ice40(), nullptr, std::nullopt,
                                        std::nullopt, {}, {"40", "41"}),
            std::vector<LogicAnalyzerSettingsIssue>{});
  EXPECT_EQ(LogicAnalyzerChecks::issues(settings, index, "top", &board, test::ice40(), nullptr, std::nullopt,
                                        std::nullopt, {}, {"40", "42"}),
            (std::vector<LogicAnalyzerSettingsIssue>{{LogicAnalyzerSettingsIssue::UARTPinsInUse{{"led[2]"}}}}))
      << "the design's led[1] is on led[2]'s pin";
}

TEST(LogicAnalyzerChecks, APinTheProjectsConstraintsGiveAPortIsNotFree) {
  // The design's dbg port is on A2, p2's pin: p2 is taken though no port is named so.
  VerilogStructure::Module top;
  for (const char* name : {"clk", "uart_tx", "dbg"}) top.ports.push_back({.name = name});
  auto board = test::boardWithUART();
  // A2 is p2's pin and 9 is uart_rx's. No port of the design bears either name, so only a
  // comparison by package pin can find these clashes.
  const std::set<std::string> taken{"A2", "9"};
  EXPECT_EQ(LogicAnalyzerChecks::freePins(2, &board, &top, taken), (std::vector<std::string>{"p1", "p3"}));
  EXPECT_EQ(LogicAnalyzerChecks::checkPins({"p1", "p2"}, &board, &top, taken).inUse, std::vector<std::string>{"p2"});

  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"dbg"}};
  settings.transport = Transport::uart;
  test::TempFolder folder;
  const auto index =
      ModuleIndex::indexFile({folder.write("top.v", "module top(input clk, output uart_tx, output dbg); endmodule\n")});
  const auto issues = LogicAnalyzerChecks::issues(settings, index, "top", &board, test::ice40(), nullptr,
                                                  std::nullopt, std::nullopt, {}, taken);
  // The two signals clash for different reasons: the design has a port named uart_tx, and uart_rx
  // is caught by its pin. Both end up in a single issue.
  EXPECT_EQ(issues, (std::vector<LogicAnalyzerSettingsIssue>{
                        {LogicAnalyzerSettingsIssue::UARTPinsInUse{{"uart_tx", "uart_rx"}}}}))
      << "uart_rx's pin 9 is another port's";
  // The taken pins have to be passed here again. Without them p2 would look free, and the offer
  // would lead straight to another clash.
  const auto moved = LogicAnalyzerChecks::freePinsSettings(settings, issues, &board, &top, taken);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->uartPins, (std::vector<std::string>{"p1", "p3"}));
}
}  // namespace
}  // namespace quarnel
