/*
 * Checks how a core's manifest is read from JSON and written back. Cases either go through the
 * decode helper, which fills in the required members, or hand CoreManifest::decode a whole text,
 * and then look at the decoded fields or at the path in the error. Round trips encode a manifest,
 * decode the result and compare the two manifests, not their texts. The last tests cover the
 * direction names and the comments written for clock-derived values.
 */
#include "library/CoreManifest.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Holds neither braces nor ports: the users add the braces, and ports stays out so that a case can
// leave it off and see that failure.
const std::string required = R"("schema": 1, "id": "uart_tx", "version": "1.0", "name": "UART transmitter",
  "description": "Sends bytes.", "licence": "MIT", "top": "uart_tx")";

// The comma is written only when members follow, since JSON allows none before the closing brace.
std::expected<CoreManifest, JsonError> decode(const std::string& members) {
  return CoreManifest::decode("{" + required + (members.empty() ? "" : ", " + members) + "}");
}

TEST(CoreManifest, RequiredMembersOnlyLeaveEveryOptionalAbsent) {
  auto m = decode(R"("ports": [])");
  // Stops the test on a failure, because the lines below dereference m and an expected holding an
  // error has no value to read.
  ASSERT_TRUE(m) << m.error().description();
  EXPECT_EQ(m->id, "uart_tx");
  EXPECT_TRUE(m->ports.empty());
  // An optional tests true when it holds a value, whatever that value is, so an empty list or a
  // decoded false would show up here as present.
  EXPECT_FALSE(m->parameters || m->dependencies || m->keywords || m->families || m->requiresFamilies ||
               m->requiresDevices || m->variantOf || m->simulationOnly || m->upstream || m->instantiation ||
               m->localized || m->schematic);
}

TEST(CoreManifest, EmptyAndAbsentStayApartThroughEncoding) {
  auto absent = decode(R"("ports": [])");
  auto empty = decode(R"("ports": [], "parameters": [], "simulationOnly": false, "localized": {})");
  ASSERT_TRUE(absent && empty);
  // The two must compare unequal; otherwise the round trips below could turn one into the other
  // and still pass.
  EXPECT_NE(*absent, *empty);
  for (const auto& m : {*absent, *empty}) {
    auto again = CoreManifest::decode(m.encode());
    ASSERT_TRUE(again) << again.error().description();
    EXPECT_EQ(*again, m);
  }
  // Pins the written form as well: an empty list stays a member of the text, with one space after
  // the colon.
  EXPECT_EQ(empty->encode().find("\"parameters\": []") != std::string::npos, true);
}

TEST(CoreManifest, FullManifestRoundTrips) {
  // The members "extra" and "unknown" stand for additions a reader doesn't know; they must not
  // make decoding fail, at the top level or inside a port.
  auto m = decode(R"("ports": [{"name": "clk", "dir": "in"}, {"name": "data", "dir": "inout", "width": 8,
      "description": "bus", "extra": 1}],
    "parameters": [{"name": "BAUD", "default": 115200, "description": "rate"}, {"name": "N"}],
    "dependencies": ["fifo"], "keywords": ["serial"],
    "families": {"ice40": {"tested": true, "device": "up5k", "resources": {"LUT4": 40}, "fmaxMHz": 100}},
    "requiresFamilies": ["ice40"], "requiresDevices": [], "variantOf": "uart", "simulationOnly": true,
    "upstream": {"url": "https://example.org/uart.git", "commit": "0123456789abcdef"},
    "instantiation": "uart_tx u ();", "localized": {"de": {"name": "Sender", "description": "Sendet."}},
    "schematic": {"parts": ["74x123"], "pins": {"1": "clk"}, "clocks": ["clk"],
      "oneShot": {"parameter": "N", "resistorPin": "15", "capacitorPins": ["14", "15"],
                  "unconnectedNanoseconds": 40}},
    "unknown": {"anything": [1, 2]})");
  ASSERT_TRUE(m) << m.error().description();
  // A declared width is used as it stands, and a port without one counts as one bit.
  EXPECT_EQ(m->ports[1].bits(), 8);
  EXPECT_EQ(m->ports[0].bits(), 1);
  EXPECT_EQ(m->families->at("ice40").fmaxMHz, 100.0);
  EXPECT_EQ(m->schematic->oneShot->unconnectedNanoseconds, 40.0);
  // Left out of the JSON, so it stays absent inside a oneShot that is itself present.
  EXPECT_FALSE(m->schematic->oneShot->internalOhms);
  // German has an entry of its own; French has none and falls back to the manifest's main name.
  EXPECT_EQ(m->texts("de").name, "Sender");
  EXPECT_EQ(m->texts("fr").name, "UART transmitter");
  // result gives a pointer that is null for a family the manifest doesn't list, so it has to be
  // tested before it is read.
  EXPECT_TRUE(m->result("ice40") && m->result("ice40")->tested);
  EXPECT_EQ(m->result("ecp5"), nullptr);
  auto again = CoreManifest::decode(m->encode());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *m);
}

TEST(CoreManifest, NullOptionalsReadAsAbsent) {
  // A null drops an optional member without an error, whereas a required member fails on it, as
  // the "name" case of the next test shows.
  auto m = decode(R"("ports": [], "schematic": null, "upstream": null, "parameters": null)");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->schematic || m->upstream || m->parameters);
}

TEST(CoreManifest, BadMembersFailWithTheirPath) {
  struct Case {
    std::string json;
    std::string path;
  };
  // Paths join members with dots and give list positions from zero, so the third port's direction
  // is ports[2].dir. The first failure in reading order is the one reported: that same case also
  // has a bad "keywords", which goes unmentioned. A missing member is named by its full path, but
  // a url that doesn't parse is blamed on "upstream" as a whole. fromClock needs exactly one of hz
  // and seconds, above zero: none, both, 0 and -0.5 all fail at the rule itself.
  const std::vector<Case> cases = {
      {R"({"schema": 1})", "id"},
      {"{" + required + R"(, "name": null, "ports": []})", "name"},
      {"{" + required + "}", "ports"},
      {"{" + required + R"(, "ports": [{"name": "a", "dir": "in", "width": 8.5}]})", "ports[0].width"},
      {"{" + required + R"(, "ports": [{"name": "a", "dir": "IN"}]})", "ports[0].dir"},
      {"{" + required + R"(, "ports": [{"name": "a", "dir": "input"}]})", "ports[0].dir"},
      {"{" + required +
           R"(, "ports": [{"name": "a", "dir": "in"}, {"name": "b", "dir": "out"}, {"name": "c", "dir": "x"}],
           "keywords": 3})",
       "ports[2].dir"},
      {"{" + required + R"(, "ports": [], "parameters": [{"name": "N", "default": "8"}]})", "parameters[0].default"},
      {"{" + required + R"(, "ports": [], "localized": {"de": {"name": "x"}}})", "localized.de.description"},
      {"{" + required + R"(, "ports": [], "upstream": {"commit": "abc"}})", "upstream.url"},
      {"{" + required + R"(, "ports": [], "upstream": {}})", "upstream.url"},
      {"{" + required + R"(, "ports": [], "upstream": {"url": "not a url", "commit": "abc"}})", "upstream"},
      {"{" + required +
           R"(, "ports": [], "schematic": {"parts": [], "pins": {}, "oneShot": {"parameter": "N",
           "resistorPin": "1", "capacitorPins": []}}})",
       "schematic.oneShot.unconnectedNanoseconds"},
      {"{" + required + R"(, "ports": [], "families": {"ice40": {"tested": "yes"}}})", "families.ice40.tested"},
      {"{" + required + R"(, "ports": [], "parameters": [{"name": "N", "fromClock": {}}]})", "parameters[0].fromClock"},
      {"{" + required + R"(, "ports": [], "parameters": [{"name": "N", "fromClock": {"hz": 9600, "seconds": 1}}]})",
       "parameters[0].fromClock"},
      {"{" + required + R"(, "ports": [], "parameters": [{"name": "N", "fromClock": {"hz": 0}}]})",
       "parameters[0].fromClock"},
      {"{" + required + R"(, "ports": [], "parameters": [{"name": "N", "fromClock": {"seconds": -0.5}}]})",
       "parameters[0].fromClock"},
  };
  for (const auto& c : cases) {
    auto m = CoreManifest::decode(c.json);
    ASSERT_FALSE(m) << c.json;
    EXPECT_EQ(m.error().path, c.path) << c.json;
    EXPECT_NE(m.error().description().find(c.path), std::string::npos) << m.error().description();
  }
  // Valid JSON that is no object fails, and so does text that ends too early.
  EXPECT_FALSE(CoreManifest::decode("[]"));
  EXPECT_FALSE(CoreManifest::decode("{"));
}

TEST(CoreManifest, DirectionTexts) {
  using D = CoreManifest::Port::Direction;
  // Names match letter for letter, so "out" is read and "Out" isn't.
  EXPECT_EQ(jsonName(D::inout), "inout");
  EXPECT_EQ(fromJsonName<D>("out"), D::out);
  EXPECT_FALSE(fromJsonName<D>("Out"));
}

// The comment beside a clock-derived value names its rule and clock, and
// reads back as both.
TEST(CoreManifest, AClockRulesCommentReadsBackAsTheRuleAndTheClock) {
  using FromClock = CoreManifest::FromClock;
  const FromClock baud{.hz = 115200};
  const FromClock debounce{.seconds = 0.02};
  // comment takes the clock in MHz, while the rule itself holds hertz or seconds.
  EXPECT_EQ(baud.comment(48), "48 MHz / 115200 Hz");
  // The fraction must be printed in full, or reading the comment back would give another clock.
  EXPECT_EQ(debounce.comment(15.9375), "0.02 s at 15.9375 MHz");
  // Blank space before the comment is accepted.
  EXPECT_EQ(FromClock::fromComment(" " + baud.comment(48)), std::pair(baud, 48.0));
  EXPECT_EQ(FromClock::fromComment(debounce.comment(15.9375)), std::pair(debounce, 15.9375));
  // Refused are texts without a complete rule, a clock of zero, a number with two points, and a
  // rule with anything after it, so an edited comment no longer counts as derived.
  for (const char* other : {"", "in [7:0]", "48 MHz", "0 MHz / 9600 Hz", "48 MHz / 9600 Hz, changed", "1.2.3 s at 12 MHz"})
    EXPECT_EQ(FromClock::fromComment(other), std::nullopt) << other;
}

}  // namespace
}  // namespace quarnel
