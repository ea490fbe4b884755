/*
 * Checks the analyzer's settings record: how it is written to and read from JSON, and what is
 * worked out from it. Reading is tolerant of absent, null and unknown keys, which fall back to
 * defaults, but a wrong spelling or type refuses the whole record. Numbers out of range still
 * load, because judging them is left to a separate step. The remaining cases cover typed values,
 * the capture window, the choice of transport, the memory needed and the removal of a probe.
 */
#include "instruments/LogicAnalyzerSettings.hpp"

#include "devices/DeviceEntry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

using Settings = LogicAnalyzerSettings;
using Condition = Settings::Trigger::Condition;
using Transport = Settings::Transport;

// Sets each field the record test expects in the JSON, most of them away from their defaults, so
// that a forgotten key shows in the comparison. The probe removal case reuses it, relying on the
// trigger watching "count" and the store condition watching "u_core.state".
Settings fullSettings() {
  Settings s;
  s.enabled = true;
  s.probes = {{"count"}, {"u_core.state"}};
  s.clock = "clk";
  // The largest 64-bit value would lose digits if it passed through a double or a signed number.
  s.trigger = Settings::Trigger{"count", Condition::notEquals, std::numeric_limits<std::uint64_t>::max()};
  s.depth = 4096;
  s.preTrigger = 50;
  s.transport = Transport::uartPins;
  s.baud = 921600;
  s.jtagPins = std::vector<std::string>{"pmod1", "pmod2", "pmod3", "pmod4"};
  s.uartPins = std::vector<std::string>{"pmod7", "pmod8"};
  s.sampleEvery = 10;
  s.storeWhen = Settings::Trigger{"u_core.state", Condition::change, std::nullopt};
  return s;
}

TEST(LogicAnalyzerSettings, FullRecordRoundTripsThroughText) {
  const Settings s = fullSettings();
  const Json json = encodeJson(s);
  EXPECT_EQ(json, Json::parse(R"({
    "enabled": true, "probes": [{"path": "count"}, {"path": "u_core.state"}], "clock": "clk",
    "trigger": {"probe": "count", "condition": "notEquals", "value": 18446744073709551615},
    "depth": 4096, "preTrigger": 50, "transport": "uartPins", "baud": 921600,
    "jtagPins": ["pmod1", "pmod2", "pmod3", "pmod4"], "uartPins": ["pmod7", "pmod8"],
    "sampleEvery": 10, "storeWhen": {"probe": "u_core.state", "condition": "change"}})"));
  // Goes through the text and not just the JSON value, so the large number is also printed and
  // parsed.
  EXPECT_EQ(decodeJsonText<Settings>(json.dump()).value(), s);
}

TEST(LogicAnalyzerSettings, EmptyObjectIsTheDefaultAndWritesOnlyItsFixedKeys) {
  const auto decoded = decodeJsonText<Settings>("{}");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, Settings{});
  EXPECT_FALSE(decoded->enabled);
  EXPECT_TRUE(decoded->probes.empty());
  EXPECT_EQ(decoded->depth, 1024);
  EXPECT_EQ(decoded->preTrigger, 25);
  EXPECT_EQ(decoded->transport, Transport::automatic);
  EXPECT_EQ(decoded->baud, 115200);
  // The optional fields, such as clock, trigger and pin lists, are left out when unset, while
  // these six keys are written even at their defaults.
  EXPECT_EQ(encodeJson(*decoded), Json::parse(R"({"baud": 115200, "depth": 1024, "enabled": false,
    "preTrigger": 25, "probes": [], "transport": "auto"})"));
}

TEST(LogicAnalyzerSettings, NullAndUnknownKeysReadAsMissing) {
  const auto decoded = decodeJsonText<Settings>(
      R"({"depth": null, "clock": null, "trigger": null, "future": {"x": 1}, "probes": null})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, Settings{});
}

// An empty list is written as [] and an absent one not at all; merging the two would lose the
// difference on the next load.
TEST(LogicAnalyzerSettings, EmptyPinListsStayApartFromAbsentOnes) {
  Settings s;
  s.jtagPins = std::vector<std::string>{};
  const Json json = encodeJson(s);
  EXPECT_EQ(json.at("jtagPins"), Json::array());
  EXPECT_FALSE(json.contains("uartPins"));
  EXPECT_EQ(decodeJson<Settings>(json).value(), s);
}

TEST(LogicAnalyzerSettings, EverySpellingIsReadExactly) {
  const std::pair<const char*, Transport> transports[] = {{"auto", Transport::automatic},
      {"jtag", Transport::jtag}, {"jtagPins", Transport::jtagPins}, {"uart", Transport::uart},
      {"uartPins", Transport::uartPins}};
  for (const auto& [text, transport] : transports) {
    const auto decoded = decodeJson<Settings>(Json{{"transport", text}});
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded->transport, transport);
  }
  const std::pair<const char*, Condition> conditions[] = {{"equals", Condition::equals},
      {"notEquals", Condition::notEquals}, {"rising", Condition::rising},
      {"falling", Condition::falling}, {"change", Condition::change}};
  for (const auto& [text, condition] : conditions) {
    // No value is given, so this also shows that a condition reads without one.
    const auto decoded = decodeJson<Settings::Trigger>(Json{{"probe", "a"}, {"condition", text}});
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded->condition, condition);
  }
}

// A document that must be refused, with a name that becomes part of the test's name. GoogleTest
// wants such names unique and made of letters, digits and underscores.
struct BadDocument {
  const char* name;
  const char* text;
};

class LogicAnalyzerSettingsRefuses : public testing::TestWithParam<BadDocument> {};

// One bad field, even a nested one, fails the decoding as a whole; nothing is returned with that
// field left at its default.
TEST_P(LogicAnalyzerSettingsRefuses, TheWholeRecord) {
  EXPECT_FALSE(decodeJsonText<Settings>(GetParam().text)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    LogicAnalyzerSettings, LogicAnalyzerSettingsRefuses,
    testing::Values(
        BadDocument{"CapitalTransport", R"({"transport": "Jtag"})"},
        BadDocument{"AutoInCapitals", R"({"transport": "AUTO"})"},
        BadDocument{"ConditionWithoutFinalS", R"({"trigger": {"probe": "a", "condition": "equal"}})"},
        BadDocument{"StoreConditionUnknown", R"({"storeWhen": {"probe": "a", "condition": "high"}})"},
        BadDocument{"TriggerWithoutCondition", R"({"trigger": {"probe": "a"}})"},
        BadDocument{"TriggerWithoutProbe", R"({"trigger": {"condition": "rising"}})"},
        BadDocument{"NegativeTriggerValue", R"({"trigger": {"probe": "a", "condition": "equals", "value": -1}})"},
        BadDocument{"FractionalTriggerValue", R"({"trigger": {"probe": "a", "condition": "equals", "value": 1.5}})"},
        BadDocument{"ProbeWithoutPath", R"({"probes": [{"name": "a"}]})"},
        BadDocument{"ProbeAsText", R"({"probes": ["a"]})"},
        BadDocument{"DepthAsText", R"({"depth": "1024"})"},
        BadDocument{"EnabledAsNumber", R"({"enabled": 1})"},
        BadDocument{"PinListOfNumbers", R"({"jtagPins": [1, 2, 3, 4]})"},
        BadDocument{"SampleEveryFractional", R"({"sampleEvery": 2.5})"},
        BadDocument{"NotAnObject", R"([])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogicAnalyzerSettings, OutOfRangeNumbersAreStillReadable) {
  // Depth, share and sample spacing are judged by the settings checks, which
  // explain them; the document itself stays readable.
  const auto decoded = decodeJsonText<Settings>(R"({"depth": 3, "preTrigger": -1, "sampleEvery": 0})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->depth, 3);
  EXPECT_EQ(decoded->preTrigger, -1);
  EXPECT_EQ(decoded->sampleEvery, 0);
}


TEST(LogicAnalyzerSettings, ParsesTypedValues) {
  // Outer spaces and underscores are dropped, but a newline isn't. A prefix without digits, a
  // digit outside the base or a value past 64 bits gives nothing. A sign is read, so "-0" is 0
  // while "-1" is refused.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {" 0x_FF ", 255},   {"0X10", 16},       {"0b1010", 10},          {"1_000", 1000},
      {"0x", std::nullopt}, {"0b", std::nullopt}, {"", std::nullopt},  {"12\n", std::nullopt},
      {"18446744073709551616", std::nullopt}, {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"-0", 0},          {"-1", std::nullopt}, {"0x+1f", 31},         {"0b102", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(Settings::parseValue(text), value) << text;
}

TEST(LogicAnalyzerSettings, CaptureWindowTransportAndMemory) {
  Settings s;
  // The time of the whole window: 1024 samples at 1 MHz take 0.001024 s.
  EXPECT_DOUBLE_EQ(s.sampleInterval(1e6).value(), 0.001024);
  // A spacing of 0 counts as 1; a spacing of 4 makes the window four times as long.
  s.sampleEvery = 0;
  EXPECT_DOUBLE_EQ(s.sampleInterval(1e6).value(), 0.001024);
  s.sampleEvery = 4;
  EXPECT_DOUBLE_EQ(s.sampleInterval(1e6).value(), 0.004096);
  EXPECT_FALSE(s.sampleInterval(0.0));
  // With a store condition the time between stored samples depends on the signal, so no length can
  // be given.
  s.storeWhen = Settings::Trigger{"a", Condition::rising, std::nullopt};
  EXPECT_FALSE(s.sampleInterval(1e6));

  // The automatic choice depends on the family; a transport set explicitly is kept whatever the
  // family.
  EXPECT_EQ(s.effectiveTransport("ice40"), Transport::uart);
  EXPECT_EQ(s.effectiveTransport("ecp5"), Transport::jtag);
  EXPECT_EQ(s.effectiveTransport("ECP5"), Transport::uart) << "family ids are compared exactly";
  s.transport = Transport::jtag;
  EXPECT_EQ(s.effectiveTransport("ice40"), Transport::jtag);

  DeviceEntry device;
  // 540 kbit in 30 blocks is 18 kbit a block. At depth 1024, 8 bits need 8 kbit, so 1 block; 256
  // bits need 256 kbit, and 256 / 18 = 14.2 rounds up to 15.
  device.resources.bramBlocks = 30;
  device.resources.bramKbit = 540;
  EXPECT_EQ(s.memoryFigure(8, device), (Settings::MemoryFigure{1, 30}));
  EXPECT_EQ(s.memoryFigure(256, device), (Settings::MemoryFigure{15, 30}));
  // Without blocks there is no size per block to divide by, so there is no figure.
  device.resources.bramBlocks = 0;
  EXPECT_FALSE(s.memoryFigure(8, device));
  device.resources.bramBlocks = 600000;  // more blocks than bits
  EXPECT_FALSE(s.memoryFigure(8, device));
}

TEST(LogicAnalyzerSettings, RemovingAProbeClearsItsTriggerButKeepsTheStoreCondition) {
  auto s = fullSettings();
  // Returns a changed copy: s stays whole, which the comparisons and the second removal below
  // depend on.
  const auto withoutState = s.removingProbe("u_core.state");
  EXPECT_FALSE(withoutState.captures("u_core.state"));
  // The store condition stays although it watches the very probe that was removed.
  EXPECT_EQ(withoutState.storeWhen, s.storeWhen);
  EXPECT_EQ(withoutState.trigger, s.trigger);
  const auto withoutCount = s.removingProbe("count");
  // The trigger watched "count", so it goes with that probe.
  EXPECT_FALSE(withoutCount.trigger.has_value());
  EXPECT_TRUE(withoutCount.captures("u_core.state"));
}

}  // namespace
}  // namespace quarnel
