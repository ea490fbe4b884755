// Component values as drawn and the pulse of an RC one-shot: what the
// import tells of a 74x123 and the parameter its instance gets.
#include "schematic/SchematicRules.hpp"
#include "schematic/SchematicToVerilog.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Kind = KiCadNetlist::PinType::Kind;

TEST(SchematicRules, ComponentValues) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"10k", 1e4},     {"4k7", 4.7e3},     {"4R7", 4.7},          {"100n", 1e-7},     {"2,2u", 2.2e-6},
      {"1M", 1e6},      {"47 \u03a9", 47},  {"10k\u03a9", 1e4},    {" 100nF ", 1e-7},  {"4.7\u00b5", 4.7e-6},
      {"3\u03bc3", 3.3e-6}, {"330", 330},   {"1,5", 1.5},          {"10kohm", 1e4},    {"4.7k7", std::nullopt},
      {"", std::nullopt}, {"k7", std::nullopt}, {"4k7x", std::nullopt}, {"abc", std::nullopt}, {"F", std::nullopt}};
  for (const auto& [text, value] : cases) {
    const auto read = SchematicRules::componentValue(text);
    ASSERT_EQ(read.has_value(), value.has_value()) << text;
    if (value) { EXPECT_DOUBLE_EQ(*read, *value) << text; }
  }
}

// U5 a 74x123 half: pins 14 and 15 take the capacitor, 15 the resistor
// from the supply; pin 16 is the supply that the internal resistor option
// would tie to.
struct OneShotCircuit {
  KiCadNetlist netlist;
  SchematicPartModel::OneShot oneShot{"PULSE_NS", "15", {"14", "15"}, "9", 2000, 40};

  OneShotCircuit() {
    netlist.components = {{"U5", "74LS123", "74xx", "74LS123", "", "/", {}},
                          {"R1", "10k", "Device", "R", "", "/", {}},
                          {"C1", "100n", "Device", "C", "", "/", {}}};
    netlist.nets = {{1, "+5V", {{"R1", "1", KiCadNetlist::PinType::of(Kind::passive)}}},
                    {2, "Net-(U5-Pad15)", {{"U5", "15", {}}, {"R1", "2", {}}, {"C1", "2", {}}}},
                    {3, "Net-(U5-Pad14)", {{"U5", "14", {}}, {"C1", "1", {}}}},
                    {4, "GND", {{"U5", "9", {}}}}};
  }
  KiCadNetlist::Net& net(std::string_view name) {
    return *std::ranges::find(netlist.nets, name, &KiCadNetlist::Net::name);
  }
};

TEST(SchematicRules, OneShotPulseFromItsRC) {
  OneShotCircuit c;
  const auto timing = SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist);
  EXPECT_NEAR(timing.nanoseconds, 693147.18, 0.01);
  EXPECT_EQ(timing.resistor, "R1 10k");
  EXPECT_EQ(timing.capacitor, "C1 100n");

  // No resistor to a supply: the internal one when its pin is tied high.
  c.net("+5V").name = "/NOT_POWER";
  EXPECT_EQ(SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist),
            (SchematicRules::OneShotTiming{40, std::nullopt, "C1 100n"}));
  c.net("GND").name = "VCC";
  const auto internal = SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist);
  EXPECT_NEAR(internal.nanoseconds, 2000 * 0.6931471805599453 * 100, 1e-6);
  EXPECT_EQ(internal.resistor, "internal 2000 \u03a9");

  // No capacitor between the two pins: the model's own pulse, nothing named.
  c.netlist.components.pop_back();
  EXPECT_EQ(SchematicRules::oneShotTiming("U5", c.oneShot, c.netlist), (SchematicRules::OneShotTiming{40, {}, {}}));
}

TEST(SchematicRules, AOneShotIsReportedAndItsInstanceGetsThePulse) {
  OneShotCircuit c;
  SchematicPartModel model{"74x123", "ttl_74123", {}, {}, {}, c.oneShot};
  model.pins = {{"14", {"cext", SchematicPartModel::Direction::input}},
                {"15", {"rext", SchematicPartModel::Direction::input}}};
  const auto result = SchematicToVerilog::generate("timer", c.netlist, {{"74x123", model}});
  EXPECT_NE(result.verilog.find("    ttl_74123 #(.PULSE_NS(693147)) U5 ("), std::string::npos) << result.verilog;
  const auto issue = std::ranges::find(result.report.issues, SchematicReport::Issue::Kind::oneShot,
                                       &SchematicReport::Issue::kind);
  ASSERT_NE(issue, result.report.issues.end());
  EXPECT_EQ(issue->pins, std::vector<std::string>{"U5"});
  EXPECT_EQ(issue->message(), "U5 is a one-shot of about 693.1 \u00b5s (R1 10k, C1 100n): there is no RC on an FPGA; a "
                              "counter on the design's clock replaces it");
}

}  // namespace
}  // namespace quarnel
