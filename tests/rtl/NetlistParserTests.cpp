/*
 * Feeds small hand-written Yosys JSON netlists to the parser and checks the graphs that come out:
 * which nodes and edges exist, in what order, under which names and with what widths. The inline
 * cases go through onlyGraph, which wraps one module body, and look up single edges by their id
 * text. The fixture cases also recount nodes, edges and instances from the raw JSON in
 * independentCounts, and expectCountsMatch holds the parser to those numbers. One last case runs
 * Yosys itself and puts its fresh output through the same recount. Edge ids have the form
 * "node.pin>node.pin", so a changed id format breaks most checks here.
 */
#include "rtl/NetlistParser.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>

namespace quarnel {
namespace {

using Kind = RTLNode::Kind;

// Wraps the given body as the only module, named "m". The expectations don't stop the test, so on
// a failed parse the caller goes on with an empty graph.
RTLGraph onlyGraph(std::string_view moduleJson) {
  auto graphs = NetlistParser::parse(std::string(R"({"modules": {"m": )") + std::string(moduleJson) + "}}");
  EXPECT_TRUE(graphs);
  EXPECT_EQ(graphs ? graphs->size() : 0, 1u);
  return graphs && !graphs->empty() ? graphs->front() : RTLGraph{};
}

// Searches the edges in order by id text and gives null when none matches. The pointer refers into
// the graph passed in, so that graph must outlive it.
const RTLEdge* edge(const RTLGraph& g, std::string_view id) {
  for (const auto& e : g.edges)
    if (e.id() == id) return &e;
  return nullptr;
}

TEST(NetlistParser, EmptyNetlistsAndModules) {
  EXPECT_EQ(NetlistParser::parse(R"({"modules": {}})")->size(), 0u);
  const auto g = onlyGraph("{}");
  EXPECT_EQ(g.moduleName, "m");
  EXPECT_TRUE(g.nodes.empty());
  EXPECT_TRUE(g.edges.empty());
  EXPECT_EQ(NetlistParser::parse("[]").error(), NetlistParser::Error{NetlistParser::Error::NotANetlist{}});
}

TEST(NetlistParser, PortsAndCellsBecomeNodesInNameOrder) {
  // The tables and the pins of u2 are written out of order on purpose, as nodes, pins and edges
  // must come out sorted by name. u2 has no port_directions, so its directions follow from the pin
  // names; u1 states its own.
  const auto g = onlyGraph(R"({
    "ports": {"z": {"direction": "output", "bits": [5]}, "a": {"direction": "input", "bits": [2, 3, "0"]},
              "io": {"direction": "inout", "bits": [9]}},
    "cells": {"u2": {"type": "$and", "connections": {"Y": [5], "B": [3], "A": [2]}},
              "u1": {"type": "\\sub", "port_directions": {"Y": "input", "Z": "output"}, "connections": {"Y": [3], "Z": ["x"]}},
              "u0": {"type": "sub", "connections": {}}},
    "netnames": {}})");
  std::vector<std::string> ids;
  for (const auto& n : g.nodes) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"port:a", "port:io", "port:z", "cell:u0", "cell:u1", "cell:u2"}));
  EXPECT_EQ(g.nodes[0].kind, Kind::inputPort);
  // The width counts every entry of bits, constants too: [2, 3, "0"] is 3.
  EXPECT_EQ(g.nodes[0].width, 3);
  EXPECT_EQ(g.nodes[0].outputs, std::vector<std::string>{"a"});
  EXPECT_TRUE(g.nodes[0].inputs.empty());
  EXPECT_EQ(g.nodes[1].kind, Kind::inoutPort);
  // An inout port carries its pin on both sides, as it can drive a net and load it.
  EXPECT_EQ(g.nodes[1].inputs, g.nodes[1].outputs);
  EXPECT_EQ(g.nodes[2].inputs, std::vector<std::string>{"z"});
  // Y would count as an output by its name, but the stated port_directions win.
  EXPECT_EQ(g.nodes[4].inputs, std::vector<std::string>{"Y"});
  EXPECT_EQ(g.nodes[4].outputs, std::vector<std::string>{"Z"});
  // The JSON text "\\sub" stands for \sub, and the leading backslash is dropped from the type.
  EXPECT_EQ(g.nodes[4].cellType, "sub");
  EXPECT_EQ(g.nodes[5].inputs, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(g.nodes[5].outputs, std::vector<std::string>{"Y"});
  EXPECT_EQ(g.nodes[5].kind, Kind::generic);
  EXPECT_EQ(g.cellCount(), 3u);
  EXPECT_EQ(g.registerCount(), 0u);
  // Bit 5 links u2.Y to z, bit 2 links a to u2.A, and bit 3 links a to both u1.Y and u2.B. The
  // constant on u1.Z gives no edge, nor does bit 9, which only io touches.
  ASSERT_EQ(g.edges.size(), 4u);
  // Sinks in order: output and inout ports, then cell inputs by cell and pin.
  EXPECT_EQ(g.edges[0].id(), "cell:u2.Y>port:z.z");
  EXPECT_EQ(g.edges[1].id(), "port:a.a>cell:u1.Y");
  EXPECT_EQ(g.edges[2].id(), "port:a.a>cell:u2.A");
  EXPECT_EQ(g.edges[3].id(), "port:a.a>cell:u2.B");
  // With no netnames entry for bit 5, the name falls back to "$" and the bit number.
  EXPECT_EQ(g.edges[0].netName, "$5");
  EXPECT_EQ(g.edgesTouching("cell:u2").size(), 3u);
}

TEST(NetlistParser, EdgesCountDistinctBitsAndSkipWhatHasNoDriver) {
  // Pin D mixes the cases that add no width: bit 2 comes twice, bit 40 has no driver and "1" is a
  // constant. That leaves one distinct driven bit.
  const auto g = onlyGraph(R"({
    "ports": {"a": {"direction": "input", "bits": [2, 3, 4, 5, 6, 7, 8, 9]},
              "io": {"direction": "inout", "bits": [20]},
              "bus": {"direction": "inout", "bits": [30]}},
    "cells": {"c": {"type": "X", "port_directions": {"A": "input", "D": "input", "Y": "output"},
                    "connections": {"A": [2, 3, 4, 5, 6, 7, 8, 9], "D": [2, 2, 40, "1"], "Y": [30]}}},
    "netnames": {"a": {"bits": [2, 3, 4, 5, 6, 7, 8, 9]}, "$auto$x": {"bits": [2]}}})");
  // The three are bus from c.Y, c.A from a, and c.D from a. Bit 20 is touched by io alone, which
  // could only be linked to itself, so it gives none.
  ASSERT_EQ(g.edges.size(), 3u);
  EXPECT_EQ(g.edges[0].id(), "cell:c.Y>port:bus.bus");  // the cell, not the inout port, drives bit 30
  const auto* wide = edge(g, "port:a.a>cell:c.A");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width, 8);
  // Bit 2 also belongs to "$auto$x", but the visible name wins.
  EXPECT_EQ(wide->netName, "a");
  EXPECT_EQ(wide->label(), "a[7:0]");
  EXPECT_EQ(edge(g, "port:a.a>cell:c.D")->width, 1);
  EXPECT_EQ(edge(g, "port:io.io>port:io.io"), nullptr);
}

// Each bit from 1 to 4 has two candidate names that differ in one respect, so each rule of the
// choice is tested alone.
TEST(NetlistParser, NetNamesPreferVisibleShortAndFirst) {
  std::map<std::string, YosysNet> nets;
  auto bits = [](std::int64_t b) { return YosysNet{{YosysBit::signal(b)}, std::nullopt}; };
  nets["$auto$x"] = bits(1);
  nets["count"] = bits(1);
  nets["cnt"] = bits(2);
  nets["count2"] = bits(2);
  nets["b1"] = bits(3);
  nets["a1"] = bits(3);
  // The 1 marks zz as hidden, which puts it level with "$y". Both names are two characters long,
  // so the first in name order wins, and "$" sorts before "z".
  nets["zz"] = YosysNet{{YosysBit::signal(4)}, 1};
  nets["$y"] = bits(4);
  nets["unused"] = YosysNet{{YosysBit::constant("0")}, std::nullopt};
  const auto names = NetlistParser::netNamesByBit(nets);
  EXPECT_EQ(names.at(1), "count");
  EXPECT_EQ(names.at(2), "cnt");
  EXPECT_EQ(names.at(3), "a1");
  EXPECT_EQ(names.at(4), "$y");
  // The constant bit of "unused" is no signal and gets no entry, which leaves bits 1 to 4.
  EXPECT_EQ(names.size(), 4u);
}

TEST(NetlistParser, TopModuleFirstThenByName) {
  // b stands last in the text and second by name, so only its top attribute can bring it to the
  // front. The attribute is a string of binary digits, not a JSON number.
  const auto graphs = NetlistParser::parse(R"({"modules": {
    "a": {}, "c": {}, "b": {"attributes": {"top": "00000000000000000000000000000001"}}}})");
  ASSERT_EQ(graphs->size(), 3u);
  EXPECT_EQ((*graphs)[0].moduleName, "b");
  EXPECT_TRUE((*graphs)[0].isTop);
  EXPECT_EQ((*graphs)[1].moduleName, "a");
  EXPECT_EQ((*graphs)[2].moduleName, "c");
}

TEST(NetlistParser, LibraryBlackBoxesAreDrawnAsPrimitivesAndGetNoGraph) {
  const auto graphs = NetlistParser::parse(R"({"modules": {
    "SB_DFF": {"attributes": {"blackbox": "00000000000000000000000000000001"},
               "ports": {"Q": {"direction": "output", "bits": [2]}}},
    "sub": {},
    "top": {"cells": {"q": {"type": "SB_DFF", "connections": {}}, "u": {"type": "sub", "connections": {}}}}}})");
  ASSERT_EQ(graphs->size(), 2u);
  // Neither module is marked as top, so name order puts "sub" at 0 and "top" at 1. SB_DFF is a
  // black box and takes no place in the list.
  const auto& top = (*graphs)[1];
  EXPECT_EQ(top.moduleName, "top");
  EXPECT_EQ(top.nodes[0].kind, Kind::register_);
  EXPECT_EQ(top.nodes[1].kind, Kind::instance);
  EXPECT_EQ(top.registerCount(), 1u);
}

TEST(NetlistParser, HitTestsUseHalfOpenFramesAndNearestSegments) {
  // The two frames overlap from 5 to 10 on both axes, so a point there tells which node is
  // preferred.
  RTLGraph g;
  g.nodes.resize(2);
  g.nodes[0].id = "a";
  g.nodes[0].frame = {0, 0, 10, 10};
  g.nodes[1].id = "b";
  g.nodes[1].frame = {5, 5, 10, 10};
  EXPECT_EQ(g.nodeAt({0, 0})->id, "a");
  // Both frames hold this point, and the later node wins.
  EXPECT_EQ(g.nodeAt({7, 7})->id, "b");
  // x = 15 is the right edge of b (5 + 10), which no longer belongs to it; the left and top edges
  // do, as the hit at {0, 0} shows.
  EXPECT_EQ(g.nodeAt({15, 10}), nullptr);
  EXPECT_EQ(g.nodeAt({4, 10}), nullptr);
  g.edges.resize(3);
  g.edges[0].to = {"e0", "A"};
  g.edges[0].points = {{0, 0}, {100, 0}};
  g.edges[1].to = {"e1", "A"};
  g.edges[1].points = {{50, 3}};
  g.edges[2].to = {"e2", "A"};
  g.edges[2].points = {{200, 200}, {200, 200}, {200, 300}};
  // The lone point of e1 is only 1 away and the line of e0 is 2 away, yet e0 is found: an edge
  // with a single point has no segment to hit. The distance equals the limit of 2, so the limit is
  // inclusive.
  EXPECT_EQ(g.edgeNear({50, 2}, 2)->to.node, "e0");
  EXPECT_EQ(g.edgeNear({50, 3}, 0.5), nullptr);
  // The nearest spot is the end at {0, 0}, at a distance of 5 by the 3-4-5 triangle. The distance
  // is thus to the segment, not to its endless line, which is only 4 away.
  EXPECT_EQ(g.edgeNear({-3, 4}, 5)->to.node, "e0");
  EXPECT_EQ(g.edgeNear({203, 250}, 3)->to.node, "e2");
  // e2 begins with a repeated point, a segment of no length, and that must not spoil the distance
  // of 3 measured here.
  EXPECT_EQ(g.edgeNear({200, 197}, 3)->to.node, "e2");
}

// Counts of a yosys netlist made straight from its bits through the
// generic JSON tree, apart from the reader under test.
struct Counts {
  std::size_t nodes = 0;
  std::size_t edges = 0;
  std::size_t instances = 0;
};

// Works in two passes per module: the first notes which pin drives each bit and which pins read
// bits, the second joins them through the bit number. The rules for drivers, directions and
// self-links are written out again here, so a change of the parser's rules has to be made in both
// places.
std::map<std::string, Counts> independentCounts(const std::string& text) {
  const Json netlist = parseJson(text).value();
  std::set<std::string> designs;
  // The mere presence of a blackbox attribute excludes a module here; its value isn't looked at.
  for (const auto& [name, module] : netlist["modules"].items())
    if (!module.contains("attributes") || !module["attributes"].contains("blackbox")) designs.insert(name);
  std::map<std::string, Counts> result;
  for (const auto& name : designs) {
    const Json& module = netlist["modules"][name];
    Counts& counts = result[name];
    std::map<std::int64_t, std::pair<std::string, std::string>> driver;
    // Sinks are kept with their bits until the end, since a bit's driver may be a cell that is
    // read later.
    std::vector<std::tuple<std::string, std::string, Json>> sinks;
    for (const auto& [port, p] : module["ports"].items()) {
      const std::string dir = p["direction"];
      // An inout port passes both this test and the one for sinks, so it is entered as driver and
      // as sink.
      if (dir != "output")
        for (const auto& b : p["bits"]) if (b.is_number()) driver[b] = {"port:" + port, port};
      if (dir != "input") sinks.emplace_back("port:" + port, port, p["bits"]);
      ++counts.nodes;
    }
    // Cells come after the ports so that a cell output overwrites an inout port as the driver of
    // the same bit.
    for (const auto& [cell, c] : module["cells"].items()) {
      ++counts.nodes;
      if (designs.contains(c["type"])) ++counts.instances;
      for (const auto& [pin, bits] : c["connections"].items()) {
        // A direction stated for the pin decides; otherwise a few output pin names do, and any
        // other pin counts as an input.
        const bool out = c.contains("port_directions") && c["port_directions"].contains(pin)
                             ? c["port_directions"][pin] == "output"
                             : (pin == "Y" || pin == "Q" || pin == "O" || pin == "CO" || pin == "OUT");
        if (out) for (const auto& b : bits) if (b.is_number()) driver[b] = {"cell:" + cell, pin};
        if (!out) sinks.emplace_back("cell:" + cell, pin, bits);
      }
    }
    // A set of ids, so that an eight-bit bus between two pins is one edge and not eight.
    std::set<std::string> edges;
    for (const auto& [node, pin, bits] : sinks)
      for (const auto& b : bits) {
        if (!b.is_number() || !driver.contains(b)) continue;
        const auto& [dn, dp] = driver[b];
        // Only a pin linked to itself is dropped, as with an inout port. A register whose Q feeds
        // its own D keeps its edge, because the pins differ.
        if (dn != node || dp != pin) edges.insert(dn + "." + dp + ">" + node + "." + pin);
      }
    counts.edges = edges.size();
  }
  return result;
}

// A failed ASSERT leaves only this helper, not the test that called it. The module is named in the
// messages because one netlist can hold several graphs.
void expectCountsMatch(const std::string& text, const std::vector<RTLGraph>& graphs) {
  const auto expected = independentCounts(text);
  ASSERT_EQ(graphs.size(), expected.size());
  for (const auto& g : graphs) {
    const Counts& c = expected.at(g.moduleName);
    EXPECT_EQ(g.nodes.size(), c.nodes) << g.moduleName;
    EXPECT_EQ(g.edges.size(), c.edges) << g.moduleName;
    EXPECT_EQ(std::ranges::count(g.nodes, Kind::instance, &RTLNode::kind), std::ptrdiff_t(c.instances));
  }
}

std::string fixture(std::string_view name) {
  return readFile(std::string(QUARNEL_TESTS_DIR "/rtl/fixtures/") + std::string(name)).value();
}

TEST(NetlistParserFixtures, SynthesizedCounterShowsPrimitivesOnly) {
  const std::string text = fixture("counter_ice40.json");
  const auto graphs = NetlistParser::parse(text).value();
  ASSERT_EQ(graphs.size(), 1u);  // the ice40 library boxes get no graph
  const auto& g = graphs[0];
  EXPECT_EQ(g.moduleName, "counter");
  EXPECT_TRUE(g.isTop);
  EXPECT_EQ(g.registerCount(), 4u);
  // Comparing the whole set of kinds also shows that no generic cell and no instance is left after
  // synthesis.
  std::set<Kind> kinds;
  for (const auto& n : g.nodes) kinds.insert(n.kind);
  EXPECT_EQ(kinds, (std::set<Kind>{Kind::inputPort, Kind::outputPort, Kind::register_, Kind::lut, Kind::carry}));
  EXPECT_EQ(std::ranges::find_if(g.nodes, [](const RTLNode& n) { return n.id == "port:q"; })->label(), "q[3:0]");
  expectCountsMatch(text, graphs);
}

TEST(NetlistParserFixtures, HierarchyShowsInstancesOfItsModules) {
  const std::string text = fixture("hierarchy.json");
  const auto graphs = NetlistParser::parse(text).value();
  std::vector<std::string> names;
  for (const auto& g : graphs) names.push_back(g.moduleName);
  // The top module leads, and "$" sorts before the letters, so the parameterised adder comes ahead
  // of the plain one.
  EXPECT_EQ(names, (std::vector<std::string>{"top", "$paramod\\adder\\WIDTH=s32'00000000000000000000000000001000",
                                             "adder", "flop"}));
  const auto& top = graphs[0];
  EXPECT_EQ(top.cellCount(), 3u);
  const auto wide = std::ranges::find_if(top.nodes, [](const RTLNode& n) { return n.id == "cell:wide"; });
  EXPECT_EQ(wide->kind, Kind::instance);
  // The module's long name is shown as its base name and parameters, with the binary digits
  // ...1000 read as 8.
  EXPECT_EQ(wide->label(), "adder (WIDTH=8)");
  EXPECT_EQ(wide->inputs, (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(edge(top, "port:sda.sda>cell:keep.d"), nullptr);
  // Width belongs to the edge and not to the driving port: the same port a gives eight bits to one
  // adder and four to the other.
  EXPECT_EQ(edge(top, "port:a.a>cell:wide.a")->width, 8);
  EXPECT_EQ(edge(top, "port:a.a>cell:narrow.a")->width, 4);
  expectCountsMatch(text, graphs);
}

TEST(NetlistParserFixtures, MemoryIsOneRamCell) {
  const std::string text = fixture("memory.json");
  const auto graphs = NetlistParser::parse(text).value();
  ASSERT_EQ(graphs.size(), 1u);
  const auto mem = std::ranges::find_if(graphs[0].nodes, [](const RTLNode& n) { return n.id == "cell:mem"; });
  ASSERT_NE(mem, graphs[0].nodes.end());
  EXPECT_EQ(mem->kind, Kind::ram);
  EXPECT_EQ(mem->cellType, "$mem_v2");
  expectCountsMatch(text, graphs);
}

TEST(NetlistParserRealTools, FreshIce40NetlistReadsLikeTheFixture) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder folder;
  const auto out = folder.path() / "counter.json";
  const std::string command = "yosys -q -p 'synth_ice40 -top counter -json " + out.string() +
                              "' '" QUARNEL_TESTS_DIR "/rtl/fixtures/counter.v'";
  // The exit status is checked first, as the output file can only be relied on after a successful
  // run.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = readFile(out).value();
  const auto graphs = NetlistParser::parse(text).value();
  ASSERT_EQ(graphs.size(), 1u);
  EXPECT_EQ(graphs[0].moduleName, "counter");
  // Only the name, the registers and the recount are compared, so the test doesn't depend on the
  // exact cells that Yosys picks.
  EXPECT_EQ(graphs[0].registerCount(), 4u);
  expectCountsMatch(text, graphs);
}

}  // namespace
}  // namespace quarnel
