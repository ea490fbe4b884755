/*
 * Holds every way of reading a netlist to one result: decoded whole, parsed from text, read from a
 * file, and read through buffers of a few bytes into an RTLGraphBuilder. The parameterised test
 * runs this over the list from netlists(), which mixes real fixtures with awkward hand-written
 * JSON. The other tests pin down what that shared result is for repeated keys and late attributes,
 * and that faults give equal errors from text and from file. Agreement alone would not show a
 * mistake common to all readers, so the expected graphs and error texts are spelled out there.
 */
#include "rtl/NetlistParser.hpp"
#include "rtl/RTLGraphBuilder.hpp"
#include "rtl/YosysNetlistReader.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The name becomes part of a GoogleTest test name, so it must be unique in the list and made of
// letters and digits only. PrintTo keeps GoogleTest from printing the whole JSON text when a case
// fails.
struct Netlist {
  const char* name;
  std::string text;
  friend void PrintTo(const Netlist& netlist, std::ostream* out) { *out << netlist.name; }
};

std::string fixtureText(std::string_view name) { return readFile(std::string(QUARNEL_TESTS_DIR "/rtl/fixtures/") + std::string(name)).value(); }

// The body must be a complete JSON object; the two closing braces end the module table and the
// root.
std::string oneModule(std::string_view body) { return std::string(R"({"modules": {"m": )") + std::string(body) + "}}"; }

// The order matters: another test picks repeatedKeys as entry 3 and attributesLast as entry 4, so
// new entries belong at the end. Each call builds the list anew and reads the fixture files again.
std::vector<Netlist> netlists() {
  return {
      {"counter", fixtureText("counter_ice40.json")},
      {"hierarchy", fixtureText("hierarchy.json")},
      {"memory", fixtureText("memory.json")},
      // A later module, table or record of a name replaces the earlier one.
      {"repeatedKeys", R"({"modules": {
        "m": {"cells": {"gone": {"type": "$not", "connections": {"A": [2], "Y": [3]}}}},
        "m": {"ports": {"a": {"direction": "input", "bits": [2]}, "a": {"direction": "input", "bits": [4, 5]},
                        "y": {"direction": "output", "bits": [3]}},
              "cells": {"old": {"type": "$not", "connections": {}}},
              "cells": {"u": {"type": "$not", "connections": {"A": [2], "Y": [3]}},
                        "u": {"type": "$and", "connections": {"A": [4], "B": [5], "Y": [3]}}},
              "netnames": {"n": {"bits": [3]}, "n": {"hide_name": 1, "bits": [4]}, "b": {"bits": [5]}}}}})"},
      // Attributes after the tables still make the top module and the black boxes.
      {"attributesLast", R"({"modules": {
        "sub": {"ports": {"i": {"direction": "input", "bits": [2]}}, "attributes": {"top": 0}},
        "prim": {"ports": {}, "attributes": {"blackbox": "00000000000000000000000000000001"}},
        "top": {"cells": {"s": {"type": "sub", "connections": {"i": [2]}}, "p": {"type": "prim", "connections": {}}},
                "attributes": {"top": "00000000000000000000000000000001"}}}})"},
      {"nullTablesAndConstants", oneModule(R"({"ports": null, "cells": {"c": {"type": "$mux", "port_directions": null,
          "connections": {"A": ["0", "x"], "Y": [7]}}}, "netnames": null})")},
      // Escapes, non-ASCII names and a name longer than a read's buffer.
      {"namesAndEscapes", oneModule(R"({"ports": {"\u00e9t\u00e9": {"direction": "input", "bits": [2]},
          "q\"\\/": {"direction": "output", "bits": [3]}},
          "cells": {"\ud83d\ude00": {"type": "\\LUT\n", "connections": {"A": [2], "Y": [3]}},
                    ")" + std::string(300, 'w') + R"(": {"type": "$buf", "connections": {"A": [3], "Y": [4]}}},
          "netnames": {"ü": {"bits": [2, 3]}}})")},
      // Skipped values of every shape, numbers cut anywhere.
      {"skippedValues", oneModule(R"({"parameters": {"x": [1.5e-3, -0, 123456789012345678, true, false, null, {"a": [[]]}]},
          "ports": {"a": {"direction": "input", "bits": [2], "offset": 12345678, "upto": 1e2}},
          "cells": {"c": {"type": "$not", "parameters": {"W": 1.0E+3}, "connections": {"A": [2], "Y": [3]}}},
          "netnames": {"y": {"hide_name": 0.0, "bits": [3]}}})")},
  };
}

class NetlistReadings : public ::testing::TestWithParam<Netlist> {};

// The graphs from the netlist decoded whole, from its text read record by
// record, and from its file read through a buffer a few bytes long, so
// that every kind of token is cut at a buffer's end somewhere.
TEST_P(NetlistReadings, EveryWayOfReadingGivesTheSameGraphs) {
  const std::string& text = GetParam().text;
  const auto decoded = YosysNetlist::decode(text);
  ASSERT_TRUE(decoded) << NetlistParser::describe(decoded.error());
  // This is the reference that each of the other readings is compared with.
  const auto whole = NetlistParser::graphs(*decoded);
  EXPECT_EQ(NetlistParser::parse(text), whole);
  // The folder is declared before the readings and must live until the last of them, as the file
  // is opened anew for each buffer size.
  const test::TempFolder folder;
  const auto file = folder.write("netlist.json", text);
  EXPECT_EQ(NetlistParser::read(file), whole);
  // 16 and 17 differ by one, so the cuts fall at shifting places in the same text. The name of 300
  // characters is longer than all three sizes and has to be put together from several fills.
  for (const std::size_t chunk : {16, 17, 64}) {
    // The reader hands its records to the builder, so each pass needs a new one to start without
    // the modules of the pass before.
    RTLGraphBuilder builder;
    const auto read = YosysNetlistReader::read(file, builder, chunk);
    ASSERT_TRUE(read) << chunk;
    EXPECT_EQ(builder.graphs(), whole) << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Netlists, NetlistReadings, ::testing::ValuesIn(netlists()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetlistReadings, RepeatedKeysKeepTheLastAndAttributesCountWherevertheyStand) {
  const auto graphs = NetlistParser::parse(netlists()[3].text).value();
  ASSERT_EQ(graphs.size(), 1u);
  // The three are ports a and y and cell u. "gone" went with the first module m, and "old" with
  // the first cells table.
  ASSERT_EQ(graphs[0].nodes.size(), 3u);
  // The second record of a has bits [4, 5]; the first would give a width of 1.
  EXPECT_EQ(graphs[0].nodes[0].width, 2);
  EXPECT_EQ(graphs[0].nodes[2].cellType, "$and");
  ASSERT_EQ(graphs[0].edges.size(), 3u);
  EXPECT_EQ(graphs[0].edges[1].id(), "port:a.a>cell:u.A");
  // Edge 0 ends at port y, so edge 1 is the first into the cell, over bit 4. The later record of
  // "n" moved that name from bit 3 to bit 4, and though hidden it is still preferred to the
  // fallback "$4".
  EXPECT_EQ(graphs[0].edges[1].netName, "n");
  const auto hierarchy = NetlistParser::parse(netlists()[4].text).value();
  // The black box "prim" gets no graph. "top" leads although "sub" sorts first, since a top
  // attribute of 0 doesn't count.
  ASSERT_EQ(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0].moduleName, "top");
  // Cells are in name order, so node 0 is "p", a black box, and node 1 is "s", a module with its
  // own graph.
  EXPECT_EQ(hierarchy[0].nodes[1].kind, RTLNode::Kind::instance);
  EXPECT_NE(hierarchy[0].nodes[0].kind, RTLNode::Kind::instance);
}

// A fault is the same from the text and from the file, and a file that is
// no JSON at all says so even after a bad record.
TEST(NetlistReadings, MalformedNetlistsFailAlikeWithAClearError) {
  using Error = NetlistParser::Error;
  const Error notANetlist{Error::NotANetlist{}};
  // A prefix is the path to the value at fault, array index included: 1.5 as the first bit of pin
  // A ends in "connections.A.0". A port without a direction is reported at the port, one with an
  // unknown direction at the direction itself.
  const struct {
    std::string text;
    std::optional<std::string> invalidPrefix;  ///< none: not a netlist
  } cases[] = {
      {"", {}},
      {R"({"modules": {"m": {"ports": {)", {}},
      {R"({"modules": {}} trailing)", {}},
      {R"({"modules": {"m": {"cells": {"c": {"type": "\q"}}}}})", {}},
      {R"({"modules": {"m": {"cells": {"c": {"type": "unterminated}}}})", {}},
      {R"({"modules": {"m": {"ports": {"a": {"bits": [1]}}}}, "x": [1 2]})", {}},
      {R"({"modules": {"m": {"ports": {"a": {"bits": [1]}}}}})", "modules.m.ports.a: "},
      {R"({"modules": {"m": {"ports": {"a": {"direction": "sideways", "bits": []}}}}})", "modules.m.ports.a.direction: "},
      {R"({"modules": {"m": {"cells": {"c": {"type": "$and", "connections": {"A": [1.5]}}}}}})",
       "modules.m.cells.c.connections.A.0: "},
      {R"({"modules": {"m": {"netnames": {"n": {"bits": [2], "hide_name": "yes"}}}}})", "modules.m.netnames.n.hide_name: "},
  };
  const test::TempFolder folder;
  for (const auto& c : cases) {
    const auto fromText = NetlistParser::parse(c.text);
    ASSERT_FALSE(fromText) << c.text;
    const auto fromFile = NetlistParser::read(folder.write("bad.json", c.text));
    // Compares the complete results, so the error text must match too and can't mention the file.
    EXPECT_EQ(fromFile, fromText) << c.text;
    if (!c.invalidPrefix) {
      EXPECT_EQ(fromText.error(), notANetlist) << c.text;
      continue;
    }
    const auto* invalid = std::get_if<Error::Invalid>(&fromText.error().reason);
    ASSERT_NE(invalid, nullptr) << c.text;
    EXPECT_TRUE(invalid->text.starts_with(*c.invalidPrefix)) << invalid->text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(fromText.error().message().rfind("The netlist can't be read: ", 0), 0u);
  }
}

// Strings are scanned eight bytes at a time: a byte that ends the plain
// run is found at every place within a word, in a name that is kept and
// in an attribute that is passed over.
TEST(NetlistReadings, EveryByteOfAStringIsCheckedWhereverItStands) {
  // Both arguments go into the JSON as they are, without escaping, so that a test can place broken
  // bytes in them. The name must be kept, while src is skipped by the reader.
  const auto netlist = [](std::string_view name, std::string_view source) {
    return std::string(R"({"modules": {"m": {"cells": {")") + std::string(name) +
           R"(": {"type": "$not", "attributes": {"src": ")" + std::string(source) + R"("}, "connections": {}}}}}})";
  };
  using Error = NetlistParser::Error;
  const Error notANetlist{Error::NotANetlist{}};
  // Gives nothing when the parse succeeds, so a fault that slips through fails the comparison
  // below.
  const auto errorOf = [](const std::string& text) {
    const auto graphs = NetlistParser::parse(text);
    return graphs ? std::nullopt : std::optional(graphs.error());
  };
  // Offsets 0 to 16 move the special byte through two whole words of eight and into the start of a
  // third.
  for (std::size_t at = 0; at < 17; ++at) {
    const std::string before(at, 'a');
    const auto kept = NetlistParser::parse(netlist(before + R"(\"\u00e9\\é )" + before, before + R"(\"é\\)"));
    ASSERT_TRUE(kept) << at;
    EXPECT_EQ(kept->front().nodes.front().name, before + "\"é\\é " + before);
    // JSON allows no raw control characters in a string, so \x01, tab and newline are faults. \xff
    // never occurs in UTF-8, \xc3 needs a continuation byte and "(" is none, and \q is no JSON
    // escape.
    for (const std::string_view fault : {"\x01", "\xff", "\xc3(", "\\q", "\t", "\n"}) {
      const std::string bad = before + std::string(fault) + "z";
      EXPECT_EQ(errorOf(netlist(bad, "s")), notANetlist) << at << " in a name";
      EXPECT_EQ(errorOf(netlist("c", bad)), notANetlist) << at << " in a skipped text";
    }
  }
}

TEST(NetlistReadings, AFileThatCantBeReadIsNamedInTheError) {
  const auto missing = NetlistParser::read("tests/rtl/fixtures/none.json");
  ASSERT_FALSE(missing);
  // An unreadable file is reported as Invalid, with text of its own, and not as NotANetlist.
  const auto* invalid = std::get_if<NetlistParser::Error::Invalid>(&missing.error().reason);
  ASSERT_NE(invalid, nullptr);
  EXPECT_NE(invalid->text.find("none.json"), std::string::npos) << invalid->text;
}

}  // namespace
}  // namespace quarnel
