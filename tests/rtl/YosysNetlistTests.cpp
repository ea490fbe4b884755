/*
 * Feeds small JSON texts to YosysNetlist::decode and checks both what it keeps and how it refuses.
 * Accepted texts are compared with the decoded modules, ports, cells and names. Refused ones go
 * through two helpers: errorOf turns the decoder's error into a NetlistParser::Error, and
 * invalidText takes the message out of it. The line between the two refusals matters throughout:
 * NotANetlist is for texts that are broken or something else, Invalid for netlists with a bad
 * entry.
 */
#include "rtl/NetlistParser.hpp"
#include "rtl/YosysNetlist.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

NetlistParser::Error errorOf(std::string_view text) {
  auto result = YosysNetlist::decode(text);
  EXPECT_FALSE(result) << text;
  // EXPECT_FALSE only records the failure and goes on, so this return keeps error() from being
  // called on a result that holds a netlist.
  if (result) return {};
  return NetlistParser::failure(result.error());
}

// Another kind of error gives an empty text after the recorded failure, so callers can look into
// the message without a null check.
std::string invalidText(std::string_view text) {
  auto error = errorOf(text);
  auto* invalid = std::get_if<NetlistParser::Error::Invalid>(&error.reason);
  EXPECT_NE(invalid, nullptr) << text;
  return invalid ? invalid->text : "";
}

TEST(YosysNetlist, DecodesTheReadSubsetAndSkipsTheRest) {
  const auto netlist = YosysNetlist::decode(R"({
    "creator": "Yosys 0.23",
    "modules": {
      "top": {
        "attributes": {"top": "00000000000000000000000000000001", "src": "t.v:1.1-9.10", "n": 3},
        "parameter_default_values": {"W": "00000000000000000000000000001000"},
        "ports": {"clk": {"direction": "input", "bits": [2]}, "q": {"direction": "output", "bits": [3, "0", "x"], "signed": 1}},
        "cells": {
          "$auto$1": {"hide_name": 1, "type": "SB_DFF", "parameters": {"INIT": "1", "deep": [[[{"a": [1e3, -0.5, true, null]}]]]},
                      "attributes": {}, "connections": {"C": [2], "D": [4], "Q": [3]}},
          "u": {"type": "sub", "port_directions": {}, "connections": {}}
        },
        "memories": {"mem": {"hide_name": 0, "attributes": {}, "width": 8, "start_offset": 0, "size": 16}, "$m": {}},
        "netnames": {"clk": {"hide_name": 0, "bits": [2], "attributes": {"src": "x"}}, "$x": {"bits": []}}
      },
      "empty": {}
    }
  })");
  ASSERT_TRUE(netlist) << NetlistParser::describe(netlist.error());
  EXPECT_EQ(netlist->creator, "Yosys 0.23");
  const auto& top = netlist->modules.at("top");
  // The attribute is a text of 32 binary digits, and integerValue reads it as 1; the plain JSON
  // number below stays a number.
  EXPECT_EQ(top.attributes.at("top").integerValue(), 1);
  EXPECT_EQ(top.attributes.at("n"), YosysValue::number(3));
  // In a bits array a JSON number is a signal and a string is a constant, so "0" here is not
  // signal 0.
  EXPECT_EQ(top.ports.at("q").bits,
            (std::vector{YosysBit::signal(3), YosysBit::constant("0"), YosysBit::constant("x")}));
  EXPECT_EQ(top.ports.at("clk").direction, YosysDirection::input);
  const auto& dff = top.cells.at("$auto$1");
  EXPECT_EQ(dff.type, "SB_DFF");
  // Absent port directions and an empty object of them are told apart: $auto$1 has none, while u
  // has an empty map.
  EXPECT_FALSE(dff.portDirections.has_value());
  EXPECT_EQ(dff.connections.at("Q"), std::vector{YosysBit::signal(3)});
  ASSERT_TRUE(top.cells.at("u").portDirections.has_value());
  EXPECT_TRUE(top.cells.at("u").portDirections->empty());
  // Only the names of memories are kept, generated ones such as $m included; their width and size
  // are dropped.
  EXPECT_EQ(top.memories, (std::set<std::string>{"$m", "mem"}));
  EXPECT_EQ(top.netnames.at("clk").hideName, 0);
  EXPECT_FALSE(top.netnames.at("$x").hideName);
  // Every section of a module may be left out: an empty object decodes to a default module.
  EXPECT_EQ(netlist->modules.at("empty"), YosysModule{});
}

// The raw string leaves the escapes for the decoder. The surrogate pair d83d, de00 must join into
// the single character U+1F600, and the escaped quote must not end the port's key.
TEST(YosysNetlist, KeysKeepTheirTextAndEscapesAreDecoded) {
  const auto netlist = YosysNetlist::decode(
      R"({"modules": {"a\\b\u00e9\ud83d\ude00": {"ports": {"d\"q": {"direction": "inout", "bits": [1]}}}}})");
  ASSERT_TRUE(netlist);
  EXPECT_TRUE(netlist->modules.at("a\\b\u00e9\U0001F600").ports.contains("d\"q"));
}

// Broken syntax outweighs a bad entry: the text with direction "in" is also cut short, so it
// counts as no netlist rather than an invalid one. A lone surrogate and a byte that is not UTF-8
// are refused the same way.
TEST(YosysNetlist, WhatIsNotANetlist) {
  for (std::string_view text : {"", "{}", "[]", R"({"modules": 3})", R"({"modules": {}, "creator": 5})",
                                "{\"modules\": {\"m\": {}}", R"({"modules": {}} x)", "nul",
                                R"({"modules": {"m": {"ports": {"a": {"direction": "in"}}}}, )",
                                R"({"modules": {"m": "\ud800"}})", "{\"modules\": {\"\xff\": {}}}"})
    EXPECT_EQ(errorOf(text), NetlistParser::Error{NetlistParser::Error::NotANetlist{}}) << text;
}

// The path joins keys and array positions with dots, positions counted from 0, so true as the
// second bit is at bits.1. A missing member is reported at the object that lacks it and named in
// the message, while a wrong value is reported at its own path.
TEST(YosysNetlist, BadEntriesFailTheFileWithTheirPath) {
  EXPECT_TRUE(invalidText(R"({"modules": {"m": 5}})").starts_with("modules.m: "));
  const auto missing = invalidText(R"({"modules": {"top": {"ports": {"clk": {"bits": [1]}}}}})");
  EXPECT_TRUE(missing.starts_with("modules.top.ports.clk: ")) << missing;
  EXPECT_NE(missing.find("direction"), std::string::npos);
  EXPECT_TRUE(invalidText(R"({"modules": {"m": {"ports": {"a": {"direction": "in", "bits": []}}}}})")
                  .starts_with("modules.m.ports.a.direction: "));
  EXPECT_EQ(invalidText(R"({"modules": {"m": {"ports": {"a": {"direction": "input", "bits": [1, true]}}}}})")
                .substr(0, 25),
            "modules.m.ports.a.bits.1:");
  EXPECT_FALSE(invalidText(R"({"modules": {"m": {"cells": {"c": {"type": 4}}}}})").empty());
  EXPECT_FALSE(invalidText(R"({"modules": {"m": {"attributes": {"a": 1.5}}}})").empty());
  EXPECT_FALSE(invalidText(R"({"modules": null})").empty());
  // A missing value deeper down is still a bad netlist, not a foreign file.
  EXPECT_FALSE(invalidText(R"({"modules": {"m": {"netnames": {"n": {}}}}})").empty());
}

// The brackets balance and sit under a key the decoder skips, so the depth alone is what gets this
// text refused. Skipping must therefore keep a limit too, or a decoder that recurses could run out
// of stack.
TEST(YosysNetlist, DeepNestingInSkippedValuesIsRefused) {
  const std::string deep = R"({"modules": {}, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(errorOf(deep), NetlistParser::Error{NetlistParser::Error::NotANetlist{}});
}

// Texts are read as at most 64 binary digits, and 65 zeros are refused for their length though
// their value is 0. A 0 and 63 ones give INT64_MAX; a leading 1 in 64 digits gives 2^63, which
// doesn't fit, and is refused rather than read as negative.
TEST(YosysNetlist, IntegerValueReadsNumbersAndBinaryTexts) {
  struct Case {
    YosysValue value;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {YosysValue::number(7), 7},
      {YosysValue::string("1"), 1},
      {YosysValue::string("0000"), 0},
      {YosysValue::string(std::string(31, '0') + "1"), 1},
      {YosysValue::string(""), std::nullopt},
      {YosysValue::string("t.v:1.1-2.3"), std::nullopt},
      {YosysValue::string("0120"), std::nullopt},
      {YosysValue::string(std::string(65, '0')), std::nullopt},
      {YosysValue::string("0" + std::string(63, '1')), INT64_MAX},
      {YosysValue::string("1" + std::string(63, '0')), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.integerValue(), c.expected);
}

// Equal bits must hash alike, as unordered containers need. Signal 0 and constant "0" must differ
// though their payloads look the same.
TEST(YosysNetlist, BitsAndValuesHashByCaseAndPayload) {
  std::hash<YosysBit> bitHash;
  EXPECT_EQ(bitHash(YosysBit::signal(5)), bitHash(YosysBit::signal(5)));
  EXPECT_NE(YosysBit::signal(0), YosysBit::constant("0"));
  EXPECT_NE(YosysValue::number(1), YosysValue::string("1"));
}

}  // namespace
}  // namespace quarnel
