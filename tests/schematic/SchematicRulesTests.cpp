// Component values as drawn, the pulse of an RC one-shot (what the import
// tells of a 74x123 and the parameter its instance gets), and the clock,
// asynchronous-input and open-collector rules.
#include "schematic/SchematicRules.hpp"
#include "schematic/SchematicToVerilog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quarnel {
namespace {

using Kind = KiCadNetlist::PinType::Kind;

// Feeds small hand-built netlists to the schematic rules and compares what they report. Component
// values are checked as text first, then as the resistor and capacitor that set a one-shot's
// pulse, both directly and through the generated Verilog with its report. The clock,
// asynchronous-input and open-collector cases share one fixed set of parts and differ in their
// nets. Each case's nets complete a circuit, the parts that have a model are paired with it, and
// the resulting messages must match in content and order.
TEST(SchematicRules, ComponentValues) {
  // A multiplier letter may stand in for the decimal point, so 4k7 is 4700 and 4R7 is 4.7, and a
  // comma reads as a point. Both Unicode micro signs are accepted. Text is refused when it has no
  // leading digit (k7), a second fraction (4.7k7) or an unknown tail (4k7x).
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"10k", 1e4},     {"4k7", 4.7e3},     {"4R7", 4.7},          {"100n", 1e-7},     {"2,2u", 2.2e-6},
      {"1M", 1e6},      {"47 \u03a9", 47},  {"10k\u03a9", 1e4},    {" 100nF ", 1e-7},  {"4.7\u00b5", 4.7e-6},
      {"3\u03bc3", 3.3e-6}, {"330", 330},   {"1,5", 1.5},          {"10kohm", 1e4},    {"4.7k7", std::nullopt},
      {"", std::nullopt}, {"k7", std::nullopt}, {"4k7x", std::nullopt}, {"abc", std::nullopt}, {"F", std::nullopt}};
  for (const auto& [text, value] : cases) {
    const auto read = SchematicRules::componentValue(text);
    // Has to be an ASSERT: it ends the test on a mismatch, before the line below could dereference
    // an empty result.
    ASSERT_EQ(read.has_value(), value.has_value()) << text;
    if (value) { EXPECT_DOUBLE_EQ(*read, *value) << text; }
  }
}

// U5 a 74x123 half: pins 14 and 15 take the capacitor, 15 the resistor
// from the supply; pin 16 is the supply that the internal resistor option
// would tie to.
struct OneShotCircuit {
  KiCadNetlist netlist;
  // Pin 9 selects the internal resistor of 2000 ohms when its net is a supply. The last number,
  // 40, is the pulse in nanoseconds that applies when no resistor and capacitor pair is found.
  SchematicPartModel::OneShot oneShot{"PULSE_NS", "15", {"14", "15"}, "9", 2000, 40};

  OneShotCircuit() {
    netlist.components = {{"U5", "74LS123", "74xx", "74LS123", "", "/", {}},
                          {"R1", "10k", "Device", "R", "", "/", {}},
                          {"C1", "100n", "Device", "C", "", "/", {}}};
    // R1 runs from the supply to pin 15 and C1 from pin 15 to pin 14, while pin 9 on GND keeps the
    // internal resistor out. The tests below break one of these conditions at a time.
    netlist.nets = {{1, "+5V", {{"R1", "1", KiCadNetlist::PinType::of(Kind::passive)}}},
                    {2, "Net-(U5-Pad15)", {{"U5", "15", {}}, {"R1", "2", {}}, {"C1", "2", {}}}},
                    {3, "Net-(U5-Pad14)", {{"U5", "14", {}}, {"C1", "1", {}}}},
                    {4, "GND", {{"U5", "9", {}}}}};
  }
  // The name must exist, since the search result is dereferenced unchecked. A renamed net is found
  // only under its new name.
  KiCadNetlist::Net& net(std::string_view name) {
    return *std::ranges::find(netlist.nets, name, &KiCadNetlist::Net::name);
  }
};

TEST(SchematicRules, OneShotPulseFromItsRC) {
  OneShotCircuit c;
  const auto timing = SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist);
  // ln 2 × R × C: 0.693147 × 10 000 ohms × 100 nF is 693.147 µs, or 693147.18 ns.
  EXPECT_NEAR(timing.nanoseconds, 693147.18, 0.01);
  EXPECT_EQ(timing.resistor, "R1 10k");
  EXPECT_EQ(timing.capacitor, "C1 100n");

  // No resistor to a supply: the internal one when its pin is tied high.
  c.net("+5V").name = "/NOT_POWER";
  // R1 still hangs on pin 15, but its other net no longer counts as a supply. The fallback pulse
  // applies, and the capacitor is named all the same.
  EXPECT_EQ(SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist),
            (SchematicRules::OneShotTiming{40, std::nullopt, "C1 100n"}));
  c.net("GND").name = "VCC";
  const auto internal = SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist);
  // 100 nF is 100 ns per ohm, hence the factor 100; the pulse comes to about 138629 ns.
  EXPECT_NEAR(internal.nanoseconds, 2000 * 0.6931471805599453 * 100, 1e-6);
  EXPECT_EQ(internal.resistor, "internal 2000 \u03a9");

  // No capacitor between the two pins: the model's own pulse, nothing named.
  c.netlist.components.pop_back();
  // C1 was the last component, so pop_back removes it while the nets still mention it. Pin 9 is
  // still high here: the internal resistor alone gives no pulse.
  EXPECT_EQ(SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist), (SchematicRules::OneShotTiming{40, {}, {}}));
}

TEST(SchematicRules, AOneShotIsReportedAndItsInstanceGetsThePulse) {
  OneShotCircuit c;
  // Keyed without a logic family, yet U5's value 74LS123 has to find it.
  SchematicPartModel model{"74x123", "ttl_74123", {}, {}, {}, c.oneShot};
  model.pins = {{"14", {"cext", SchematicPartModel::Direction::input}},
                {"15", {"rext", SchematicPartModel::Direction::input}}};
  const auto result = SchematicToVerilog::generate("timer", c.netlist, {{"74x123", model}});
  // The parameter is a whole number of nanoseconds: 693147.18 becomes 693147.
  EXPECT_NE(result.verilog.find("    ttl_74123 #(.PULSE_NS(693147)) U5 ("), std::string::npos) << result.verilog;
  const auto issue = std::ranges::find(result.report.issues, SchematicReport::Issue::Kind::oneShot,
                                       &SchematicReport::Issue::kind);
  ASSERT_NE(issue, result.report.issues.end());
  // The generated issue names the part alone, without a pin number.
  EXPECT_EQ(issue->pins, std::vector<std::string>{"U5"});
  EXPECT_EQ(issue->message(), "U5 is a one-shot of about 693.1 \u00b5s (R1 10k, C1 100n): there is no RC on an FPGA; a "
                              "counter on the design's clock replaces it");
}

// U1 a NAND gate, U2 a D flip-flop, U3 a counter (both clocked), U4 an
// unmodelled tri-state buffer, U5 an unmodelled open-collector inverter, J1
// a connector.
struct RuleCircuit {
  SchematicModels models;
  KiCadNetlist netlist;

  explicit RuleCircuit(std::vector<KiCadNetlist::Net> nets) {
    using D = SchematicPartModel::Direction;
    // The two lists after the pins name the clock inputs and then the asynchronous inputs. Both
    // are empty for a gate, which is how a gate's output differs from that of a clocked part when
    // it drives a clock.
    models["74x00"] = {"74x00", "ttl_7400", {{"1", {"a1", D::input}}, {"2", {"b1", D::input}}, {"3", {"y1", D::output}}},
                       {}, {}};
    models["74x74"] = {"74x74", "ttl_7474",
                       {{"1", {"clr1_n", D::input}}, {"2", {"d1", D::input}}, {"3", {"clk1", D::input}},
                        {"5", {"q1", D::output}}},
                       {"clk1"}, {"clr1_n"}};
    models["74x161"] = {"74x161", "ttl_74161", {{"2", {"clk", D::input}}, {"14", {"qa", D::output}}}, {"clk"}, {}};
    for (const auto& [reference, value] : std::vector<std::pair<std::string, std::string>>{
             {"U1", "74HC00"}, {"U2", "74HC74"}, {"U3", "74HC161"}, {"U4", "74HC244"}, {"U5", "74LS05"}, {"J1", "Conn"}})
      netlist.components.push_back({reference, value, "", "", "", "/", {}});
    netlist.nets = std::move(nets);
  }

  std::vector<std::string> messages(const std::set<std::string>& inputPorts, const std::set<std::string>& power) const {
    std::vector<SchematicRules::Part> parts;
    // Taken by reference because the part keeps the component's address; a loop copy would leave
    // it dangling. U4, U5 and J1 have no model and drop out here, but their pins remain in the
    // netlist that is checked.
    for (const auto& component : netlist.components)
      if (const auto found = SchematicRules::lookup(netlist, component, models); found.model)
        parts.push_back({&component, found.model});
    std::vector<std::string> result;
    for (const auto& issue : SchematicRules::check(netlist, NetlistPins(netlist), parts, inputPorts, power).issues)
      result.push_back(issue.message());
    return result;
  }
};

// The kind matters for parts without a model. For modelled ones the model's direction decides, so
// most nodes can leave it unspecified.
KiCadNetlist::Node ruleNode(std::string reference, std::string pin, Kind kind = Kind::unspecified) {
  return {std::move(reference), std::move(pin), KiCadNetlist::PinType::of(kind)};
}

struct RuleCase {
  std::string name;
  std::vector<KiCadNetlist::Net> nets;
  std::vector<std::string> messages;
  friend void PrintTo(const RuleCase& rule, std::ostream* out) { *out << rule.name; }
};

class SchematicRuleCases : public testing::TestWithParam<RuleCase> {};

TEST_P(SchematicRuleCases, RaiseTheIssuesOfTheirCircuit) {
  const RuleCircuit circuit(GetParam().nets);
  // Ports and supplies are given by full net name, slash included. A clock or clear on one of
  // these nets raises no issue.
  EXPECT_EQ(circuit.messages({"/CLK"}, {"+5V", "GND"}), GetParam().messages);
}

// Begins with the bracket that closes the driver list, so a case spells out just its net and
// drivers. Being a std::string lets a literal be joined to it with a plus.
const std::string clockFromLogicEnd = "): on an FPGA, clock it from the real clock with a clock enable";
const std::string rippleClockEnd = "): ripple counting; on an FPGA use one clock and enables";

// U2.3 is the clock input throughout. One clocked driver is enough for a ripple, even beside gate
// U1.3, and the message then lists both. The last two rows show the model overruling the drawn
// kind: U2.3 drawn as an output is no driver, and neither is U1.7, which the gate's model doesn't
// list.
INSTANTIATE_TEST_SUITE_P(
    Clocks, SchematicRuleCases,
    testing::Values(
        RuleCase{"GateDrivesAClock",
                 {{1, "Net-(U1-Pad3)", {ruleNode("U1", "3"), ruleNode("U2", "3")}}},
                 {"U2.3 is clocked from logic (net Net-(U1-Pad3), driven by U1.3" + clockFromLogicEnd}},
        RuleCase{"CounterDrivesAClock",
                 {{1, "/div/Q0", {ruleNode("U2", "3"), ruleNode("U3", "14")}}},
                 {"U2.3 is clocked by another flip-flop or counter (net div/Q0, U3.14" + rippleClockEnd}},
        RuleCase{"OneClockedDriverAmongOthersMakesARipple",
                 {{1, "/Q", {ruleNode("U1", "3"), ruleNode("U3", "14"), ruleNode("U2", "3")}}},
                 {"U2.3 is clocked by another flip-flop or counter (net Q, U1.3, U3.14" + rippleClockEnd}},
        RuleCase{"UnmodelledTriStateDrivesAClock",
                 {{1, "Net-(U4-Pad3)", {ruleNode("U4", "3", Kind::triState), ruleNode("U2", "3")}}},
                 {"U2.3 is clocked from logic (net Net-(U4-Pad3), driven by U4.3" + clockFromLogicEnd}},
        RuleCase{"ClockFromAnInputPort", {{1, "/CLK", {ruleNode("J1", "1", Kind::output), ruleNode("U2", "3")}}}, {}},
        RuleCase{"ClockTiedToASupply", {{1, "+5V", {ruleNode("J1", "1", Kind::powerOut), ruleNode("U2", "3")}}}, {}},
        RuleCase{"ClockFromAPassiveConnectorPin",
                 {{1, "/sub/CLK", {ruleNode("J1", "1", Kind::passive), ruleNode("U2", "3", Kind::output)}}}, {}},
        RuleCase{"ClockOnAPinTheDriversModelDoesNotList",
                 {{1, "Net-(U1-Pad7)", {ruleNode("U1", "7", Kind::output), ruleNode("U2", "3")}}}, {}}),
    [](const auto& info) { return info.param.name; });

// In the last row the clear's net comes first in the netlist, yet the clock's issue is reported
// first: the order within a part doesn't follow the order of nets.
INSTANTIATE_TEST_SUITE_P(
    AsynchronousInputs, SchematicRuleCases,
    testing::Values(
        RuleCase{"GateClearsAFlipFlop",
                 {{1, "/sub/CLR", {ruleNode("U1", "3"), ruleNode("U2", "1")}}},
                 {"U2.1 is set or cleared asynchronously by logic (net sub/CLR, U1.3): a glitch triggers it; make it "
                  "synchronous"}},
        RuleCase{"ClearFromAnInputPortOrGround",
                 {{1, "/CLK", {ruleNode("J1", "1", Kind::output), ruleNode("U2", "1")}},
                  {2, "GND", {ruleNode("J1", "2", Kind::powerOut), ruleNode("U2", "2")}}},
                 {}},
        RuleCase{"ClockAndClearOfOnePartInThatOrder",
                 {{1, "/A", {ruleNode("U1", "3"), ruleNode("U2", "1")}}, {2, "/B", {ruleNode("U3", "14"), ruleNode("U2", "3")}}},
                 {"U2.3 is clocked by another flip-flop or counter (net B, U3.14" + rippleClockEnd,
                  "U2.1 is set or cleared asynchronously by logic (net A, U1.3): a glitch triggers it; make it "
                  "synchronous"}}),
    [](const auto& info) { return info.param.name; });

// These issues rest on the drawn pin kind, as U5 has no model. Each net gives one message listing
// its open pins, and a single open pin is enough, open emitter included. Unlike clocks, a net in
// the power set isn't exempt, so U5.8 on GND is reported. Tri-state outputs don't count.
INSTANTIATE_TEST_SUITE_P(
    OpenCollectors, SchematicRuleCases,
    testing::Values(
        RuleCase{"WiredAnd",
                 {{1, "/READY", {ruleNode("U5", "2", Kind::openCollector), ruleNode("U5", "4", Kind::openCollector),
                                 ruleNode("U1", "1")}}},
                 {"open-collector outputs on net READY: U5.2, U5.4 (wired logic with a pull-up); on an FPGA use an "
                  "AND/OR"}},
        RuleCase{"OneOpenEmitterOnAnUnconnectedNetAndOneOnGround",
                 {{1, "unconnected-(U5-Pad6)", {ruleNode("U5", "6", Kind::openEmitter)}},
                  {2, "GND", {ruleNode("U5", "8", Kind::openCollector)}}},
                 {"open-collector outputs on net unconnected-(U5-Pad6): U5.6 (wired logic with a pull-up); on an "
                  "FPGA use an AND/OR",
                  "open-collector outputs on net GND: U5.8 (wired logic with a pull-up); on an FPGA use an AND/OR"}},
        RuleCase{"TotemPoleOutputs", {{1, "/READY", {ruleNode("U4", "3", Kind::triState), ruleNode("U1", "1")}}}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
