#include "instruments/LogicAnalyzerSettings.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

using Settings = LogicAnalyzerSettings;
using Condition = Settings::Trigger::Condition;
using Transport = Settings::Transport;

Settings fullSettings() {
  Settings s;
  s.enabled = true;
  s.probes = {{"count"}, {"u_core.state"}};
  s.clock = "clk";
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
  EXPECT_EQ(encodeJson(*decoded), Json::parse(R"({"baud": 115200, "depth": 1024, "enabled": false,
    "preTrigger": 25, "probes": [], "transport": "auto"})"));
}

TEST(LogicAnalyzerSettings, NullAndUnknownKeysReadAsMissing) {
  const auto decoded = decodeJsonText<Settings>(
      R"({"depth": null, "clock": null, "trigger": null, "future": {"x": 1}, "probes": null})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, Settings{});
}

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
    const auto decoded = decodeJson<Settings::Trigger>(Json{{"probe", "a"}, {"condition", text}});
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded->condition, condition);
  }
}

struct BadDocument {
  const char* name;
  const char* text;
};

class LogicAnalyzerSettingsRefuses : public testing::TestWithParam<BadDocument> {};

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

}  // namespace
}  // namespace quarnel
