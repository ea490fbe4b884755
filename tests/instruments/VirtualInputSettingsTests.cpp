/*
 * Checks the settings for driving signals inside a design: the JSON form of the record, the
 * reading of typed values, the search for a signal's initial value in its declaration and the
 * sentences shown for problems. An input's default is optional, and its absence is kept apart from
 * 0 all the way through. Typed text goes through a parser that knows Verilog literals, and the
 * default check then compares the result with the signal's width. Reading a malformed document
 * yields no record at all.
 */
#include "instruments/VirtualInputSettings.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

TEST(VirtualInputSettings, FullRecordRoundTripsThroughText) {
  const VirtualInputSettings s{
      true,
      {{"u_core.mode", 9}, {"sw", std::nullopt}, {"wide", std::numeric_limits<std::uint64_t>::max()}},
      "sys_clk"};
  const Json json = encodeJson(s);
  // The input without a default has no "defaultValue" key, rather than a null.
  EXPECT_EQ(json, Json::parse(R"({"enabled": true, "clock": "sys_clk", "inputs": [
    {"path": "u_core.mode", "defaultValue": 9}, {"path": "sw"},
    {"path": "wide", "defaultValue": 18446744073709551615}]})"));
  EXPECT_EQ(decodeJsonText<VirtualInputSettings>(json.dump()).value(), s);
}

TEST(VirtualInputSettings, MissingKeysTakeDefaultsAndOnlyClockIsLeftOut) {
  const auto empty = decodeJsonText<VirtualInputSettings>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, VirtualInputSettings{});
  // The switch and the list are written even at their defaults; the clock is left out when it
  // isn't set.
  EXPECT_EQ(encodeJson(*empty), Json::parse(R"({"enabled": false, "inputs": []})"));

  const auto onlyInputs = decodeJsonText<VirtualInputSettings>(R"({"inputs": [{"path": "a"}]})");
  ASSERT_TRUE(onlyInputs);
  EXPECT_FALSE(onlyInputs->enabled);
  EXPECT_EQ(onlyInputs->clock, std::nullopt);
  EXPECT_EQ(encodeJson(*onlyInputs), Json::parse(R"({"enabled": false, "inputs": [{"path": "a"}]})"));
}

TEST(VirtualInputSettings, EqualityCoversTheDefaultValue) {
  // No default and a default of 0 are different settings, so a change from one to the other must
  // count as a change.
  EXPECT_NE((VirtualInputSettings::Input{"a", std::nullopt}), (VirtualInputSettings::Input{"a", 0}));
  EXPECT_EQ((VirtualInputSettings::Input{"a", 0}), (VirtualInputSettings::Input{"a", 0}));
}

TEST(VirtualInputSettings, MalformedDocumentsFailWhole) {
  // Covers wrong types at both levels: a number has to be a JSON number, so "0xff" as text is
  // refused here although the parser for typed values reads it.
  for (const char* text : {
           R"({"inputs": [{"defaultValue": 1}]})",          // an input needs its path
           R"({"inputs": [{"path": "a", "defaultValue": -1}]})",
           R"({"inputs": [{"path": "a", "defaultValue": "0xff"}]})",
           R"({"inputs": {"path": "a"}})",
           R"({"enabled": "true"})",
           R"({"clock": 5})",
       })
    EXPECT_FALSE(decodeJsonText<VirtualInputSettings>(text)) << text;
}


TEST(VirtualInputSettings, ParsesValueLiterals) {
  // Takes C-like prefixes, 0o for octal, and Verilog literals with or without a size, an "s" for
  // signed, and spaces around the base: "16 'h 00_ff" is 255. Negative numbers, digits outside the
  // base and values past 64 bits give nothing.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {"0X1F", 31}, {"0x1f", 31}, {"0b101", 5}, {"0o17", 15}, {" 1_000 ", 1000}, {"12_000", 12000},
      {"8'hFF", 255}, {"'b1010", 10}, {"4'sd7", 7}, {"16 'h 00_ff", 255}, {"-5", std::nullopt},
      {"0x", std::nullopt}, {"8'b102", std::nullopt}, {"18446744073709551616", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(VirtualInputSettings::parseValue(text), value) << text;
}

TEST(VirtualInputSettings, FindsInitialValuesInDeclarations) {
  // Two signals in one declaration: each name must find its own value and not the first one on the
  // line.
  const std::string line = "reg [7:0] r = 8'h3C, s = 3;";
  EXPECT_EQ(VirtualInputSettings::findSignal(line, "r"), 0x3Cu);
  EXPECT_EQ(VirtualInputSettings::findSignal(line, "s"), 3u);
  // An assignment isn't a declaration, so it gives no initial value.
  EXPECT_EQ(VirtualInputSettings::findSignal("assign r = other;", "r"), std::nullopt);
  EXPECT_EQ(VirtualInputSettings::findSignal("reg [3:0] mode = 4'd9;", "mode"), 9u);
  EXPECT_EQ(VirtualInputSettings::findSignal("wire a.b = 1;", "a.b"), 1u) << "the name is escaped";
  // If the dot were taken as a pattern, "a.b" would match "axb" here.
  EXPECT_EQ(VirtualInputSettings::findSignal("wire axb = 1;", "a.b"), std::nullopt);

  using Kind = VirtualInputSettings::DefaultCheck::Kind;
  // Blank text means no default was typed, which is kept apart from text that isn't a number.
  EXPECT_EQ(VirtualInputSettings::checkDefault("  ", 8).kind, Kind::noValue);
  EXPECT_EQ(VirtualInputSettings::checkDefault("0xFF", 8).value, 255u);
  // Eight bits hold up to 255, so 256 is the first value that doesn't fit.
  EXPECT_EQ(VirtualInputSettings::checkDefault("256", 8).kind, Kind::tooWide);
  EXPECT_EQ(VirtualInputSettings::checkDefault("z", 8).kind, Kind::notANumber);

  std::vector<VirtualInputSettings::Input> inputs{{"a", std::nullopt}, {"b", 1}, {"a", 2}};
  EXPECT_TRUE(containsVirtualInput(inputs, "b"));
  // Changes the list in place and takes out both entries for "a", whatever their defaults.
  removeVirtualInput(inputs, "a");
  EXPECT_EQ(inputs, (std::vector<VirtualInputSettings::Input>{{"b", 1}}));
}

// Pairs a problem with the full text expected for it, so that any change of wording shows up in a
// test.
struct VirtualInputIssueSentence {
  const char* name;
  VirtualInputSettings::Issue issue;
  std::string sentence;
};

class VirtualInputIssueMessage : public testing::TestWithParam<VirtualInputIssueSentence> {};

TEST_P(VirtualInputIssueMessage, SaysTheProblemInOneSentence) {
  EXPECT_EQ(GetParam().issue.message(), GetParam().sentence);
}

using VirtualInputIssue = VirtualInputSettings::Issue;

// The numbers in a problem stand in the order the sentence uses them: 72 bits found, then 64
// allowed. Curly quotes are written as escapes, so the expected text doesn't hang on how this
// source is encoded. The lambda names each test after its problem, and GoogleTest needs those
// names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualInputIssueMessage,
    testing::Values(
        VirtualInputIssueSentence{"unknownSignal", {VirtualInputIssue::UnknownSignal{"u_core.go"}},
                                  "\u201cu_core.go\u201d isn't a signal of the design."},
        VirtualInputIssueSentence{"memorySignal", {VirtualInputIssue::MemorySignal{"u_ram.mem"}},
                                  "\u201cu_ram.mem\u201d is a memory, which can't be driven."},
        VirtualInputIssueSentence{"unknownWidth", {VirtualInputIssue::UnknownWidth{"u_core.bus"}},
                                  "The width of \u201cu_core.bus\u201d can't be worked out."},
        VirtualInputIssueSentence{"topLevelPort", {VirtualInputIssue::TopLevelPort{"btn"}},
                                  "\u201cbtn\u201d is a pin of the top module; drive a signal inside the design instead."},
        VirtualInputIssueSentence{"duplicate", {VirtualInputIssue::Duplicate{"u_core.go"}},
                                  "\u201cu_core.go\u201d is chosen twice."},
        VirtualInputIssueSentence{"inputTooWide", {VirtualInputIssue::InputTooWide{"u_core.wide", 72, 64}},
                                  "\u201cu_core.wide\u201d has 72 bits; one input may have at most 64."},
        VirtualInputIssueSentence{"tooManyBits", {VirtualInputIssue::TooManyBits{1024, 256}},
                                  "The inputs have 1024 bits together; at most 256 fit."},
        VirtualInputIssueSentence{"defaultTooWide", {VirtualInputIssue::DefaultTooWide{"u_core.mode", 4}},
                                  "The default of \u201cu_core.mode\u201d doesn't fit its 4 bits."},
        VirtualInputIssueSentence{"unknownClock", {VirtualInputIssue::UnknownClock{"sys_clk"}},
                                  "\u201csys_clk\u201d isn't an input of the top module."},
        VirtualInputIssueSentence{"notAvailable", {VirtualInputIssue::NotAvailable{"ice40"}},
                                  "Quarnel can't reach the JTAG of this family (ice40) for Virtual Inputs yet: so far "
                                  "AMD 7-series built with openXC7."},
        VirtualInputIssueSentence{"vendorToolFamily", {VirtualInputIssue::VendorToolFamily{"xilinx7"}},
                                  "Projects built with Vivado or Quartus can't have Virtual Inputs yet: build the part "
                                  "with openXC7 (Project Settings \u25b8 General \u25b8 Build With)."},
        VirtualInputIssueSentence{"noInputs", {VirtualInputIssue::NoInputs{}}, "No signal is chosen."},
        VirtualInputIssueSentence{"noClock", {VirtualInputIssue::NoClock{}},
                                  "The top module has no clock input named \u201cclk\u201d: choose the clock the inputs "
                                  "change on."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
