/*
 * Lays out graphs and checks the geometry: node sizes, columns, vertical order, edge routes and
 * the total size. Most graphs come from inline JSON through moduleGraph, so node and edge order
 * follow the parser's sorting, and some tests rely on that order by index. Exact coordinates are
 * checked on tiny graphs, where they can be worked out by hand. The fixture tests check general
 * rules instead, such as no overlaps and right-angled edges. The last test covers loading from a
 * file, both into graphs and into indexed drawings, including failure and cancellation.
 */
#include "rtl/NetlistParser.hpp"
#include "rtl/RTLLayoutEngine.hpp"

#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace quarnel {
namespace {

using Kind = RTLNode::Kind;

// The doubled braces are literal ones for fmt. A failed parse gives an empty graph, and the test
// goes on.
RTLGraph moduleGraph(std::string_view moduleJson) {
  auto graphs = NetlistParser::parse(fmt::format(R"({{"modules": {{"m": {}}}}})", moduleJson));
  EXPECT_TRUE(graphs);
  return graphs && graphs->size() == 1 ? graphs->front() : RTLGraph{};
}

// The search result is dereferenced unchecked, so the id must exist in the graph. The reference
// points into that graph, which therefore has to be a named object and not a temporary.
const RTLNode& node(const RTLGraph& g, std::string_view id) {
  return *std::ranges::find_if(g.nodes, [&](const RTLNode& n) { return n.id == id; });
}
const RTLEdge& layoutEdge(const RTLGraph& g, std::string_view id) {
  return *std::ranges::find_if(g.edges, [&](const RTLEdge& e) { return e.hasId(id); });
}

TEST(RTLLayoutEngine, NodeSizesFollowTheirTexts) {
  const RTLLayoutEngine engine;
  RTLNode cell{.id = "cell:abcdefghijklmn", .kind = Kind::lut, .name = "abcdefghijklmn", .cellType = "SB_LUT4_WIDE",
               .width = 1, .inputs = {"A", "B", "C"}, .outputs = {"O"}, .frame = {}};
  // The long type and name push the width just over its minimum, and the fraction calls for a
  // tolerance.
  EXPECT_NEAR(engine.nodeSize(cell).width, 100.4, 1e-9);
  EXPECT_EQ(engine.nodeSize(cell).height, 64);
  cell.cellType = "LUT";
  cell.name = "u";
  cell.inputs = {"A"};
  // Short texts fall back to the minimum width of 100. With one input instead of three the height
  // drops from 64 to 44.
  EXPECT_EQ(engine.nodeSize(cell), (RTLSize{100, 44}));
  cell.cellType = std::string(100, 'x');
  // A type of 100 characters stops at the maximum width of 240.
  EXPECT_EQ(engine.nodeSize(cell).width, 240);
  RTLNode port{.id = "port:clk", .kind = Kind::inputPort, .name = "clk", .cellType = "", .width = 1,
               .inputs = {}, .outputs = {"clk"}, .frame = {}};
  EXPECT_EQ(engine.nodeSize(port), (RTLSize{64, 28}));
}

TEST(RTLLayoutEngine, EmptyGraphStaysEmpty) {
  RTLGraph g;
  g.moduleName = "m";
  EXPECT_EQ(RTLLayoutEngine{}.layout(g), g);
}

TEST(RTLLayoutEngine, InputDrivingOutputDirectly) {
  const auto g = RTLLayoutEngine{}.layout(moduleGraph(R"({"ports": {
    "a": {"direction": "input", "bits": [2]}, "q": {"direction": "output", "bits": [2]}}})"));
  // Width: margin 40, port 64, gap 60, port 64, margin 40, which makes 268. Height: 40 + 28 + 40 =
  // 108.
  EXPECT_EQ(g.size, (RTLSize{268, 108}));
  EXPECT_EQ(node(g, "port:a").frame, (RTLRect{40, 40, 64, 28}));
  EXPECT_EQ(node(g, "port:q").frame, (RTLRect{164, 40, 64, 28}));
  // The edge leaves at the middle of the port's height, 40 + 14 = 54, and its track is halfway
  // through the gap, 104 + 30 = 134. Both ports are level, so the bend lies on a straight line.
  EXPECT_EQ(g.edges[0].points, (std::vector<RTLPoint>{{104, 54}, {134, 54}, {164, 54}}));
}

TEST(RTLLayoutEngine, SelfLoopRunsBelowItsNode) {
  const auto g = RTLLayoutEngine{}.layout(moduleGraph(R"({
    "ports": {"clk": {"direction": "input", "bits": [2]}},
    "cells": {"r": {"type": "$dff", "connections": {"CLK": [2], "D": [3], "Q": [3]}}}})"));
  const auto& loop = layoutEdge(g, "cell:r.Q>cell:r.D");
  const auto& r = node(g, "cell:r").frame;
  // The six points are the output pin, out to the right, down, back to the left under the node,
  // up, and in at the input pin.
  ASSERT_EQ(loop.points.size(), 6u);
  EXPECT_EQ(loop.points[2].y, r.maxY() + 12);
  EXPECT_EQ(loop.points[1].x, r.maxX() + 12);
  EXPECT_EQ(loop.points[4].x, r.x - 12);
  EXPECT_LT(node(g, "port:clk").frame.maxX(), r.x);  // no link, so the register still follows its clock
}

TEST(RTLLayoutEngine, CycleIsBrokenAtTheEdgeThatClosesIt) {
  const RTLGraph input = moduleGraph(R"({
    "ports": {"a": {"direction": "input", "bits": [2]}, "q": {"direction": "output", "bits": [4]}},
    "cells": {"X": {"type": "f", "connections": {"A": [2, 4], "Y": [3]}},
              "Y": {"type": "g", "connections": {"A": [3], "Y": [4]}}}})");
  // Each pair is driver and sink as node indexes: port a is 0, port q is 1, cell X is 2 and cell Y
  // is 3.
  const RTLLayoutEngine::Links links{{3, 1}, {0, 2}, {3, 2}, {2, 3}};  // edges in creation order
  // Walking from a reaches X and then Y, and the link from Y back to X meets a node still on the
  // path. Only that third link is marked.
  EXPECT_EQ(RTLLayoutEngine::backEdges(input.nodes, links), (std::vector<bool>{false, false, true, false}));
  // With the back link left out, a is in layer 0, X in 1, Y in 2 and q in 3, listed here in node
  // order.
  EXPECT_EQ(RTLLayoutEngine::layers(input.nodes, {{3, 1}, {0, 2}, {2, 3}}), (std::vector<std::size_t>{0, 3, 1, 2}));
  const auto g = RTLLayoutEngine{}.layout(input);
  double lowest = 0;
  for (const auto& n : g.nodes) lowest = std::max(lowest, n.frame.maxY());
  const auto& back = layoutEdge(g, "cell:Y.Y>cell:X.A");
  ASSERT_EQ(back.points.size(), 6u);
  // A back edge passes below all the nodes and not just below its own two; the drawing's height
  // then adds the margin of 40 to that line.
  EXPECT_EQ(back.points[2].y, lowest + 24);
  EXPECT_LT(node(g, "cell:X").frame.maxX(), node(g, "cell:Y").frame.x);
  EXPECT_EQ(g.size.height, lowest + 24 + 40);
}

TEST(RTLLayoutEngine, LoopOffsetsRepeatAfterTwelve) {
  std::string directions, connections;
  // The two-digit pin names make name order equal to number order, so edge k is the loop from Qk
  // to Dk.
  for (int i = 0; i < 14; ++i) {
    directions += fmt::format(R"({}"Q{:02}": "output", "D{:02}": "input")", i ? "," : "", i, i);
    connections += fmt::format(R"({}"Q{:02}": [{}], "D{:02}": [{}])", i ? "," : "", i, 10 + i, i, 10 + i);
  }
  const auto g = RTLLayoutEngine{}.layout(moduleGraph(fmt::format(
      R"({{"cells": {{"r": {{"type": "X", "port_directions": {{{}}}, "connections": {{{}}}}}}}}})", directions,
      connections)));
  ASSERT_EQ(g.edges.size(), 14u);
  // Takes off the 12 by which a self-loop clears its node, leaving the extra shift. That is 4 for
  // each loop, so loop 11 has 44, and loop 12 starts again at 0.
  auto offset = [&](std::size_t k) { return g.edges[k].points[1].x - g.edges[k].points[0].x - 12; };
  EXPECT_EQ(offset(0), 0);
  EXPECT_EQ(offset(11), 44);
  EXPECT_EQ(offset(12), 0);
  EXPECT_EQ(offset(13), 4);
}

TEST(RTLLayoutEngine, PortsArePinnedToTheOuterColumns) {
  // z holds only a constant and has no edge, so nothing but its direction can place it in the last
  // column beside q. The inout port goes with the inputs.
  const auto g = RTLLayoutEngine{}.layout(moduleGraph(R"({"ports": {
    "a": {"direction": "input", "bits": [2]}, "long_inout_name": {"direction": "inout", "bits": [5]},
    "q": {"direction": "output", "bits": [3]}, "z": {"direction": "output", "bits": ["0"]}}})"));
  const auto& a = node(g, "port:a").frame;
  const auto& io = node(g, "port:long_inout_name").frame;
  EXPECT_EQ(a.maxX(), io.maxX());  // flush right in column 0
  EXPECT_GT(io.width, a.width);
  EXPECT_EQ(node(g, "port:q").frame.x, node(g, "port:z").frame.x);
  EXPECT_GT(node(g, "port:q").frame.x, io.maxX());
}

TEST(RTLLayoutEngine, ShortColumnsAreCentredOnTheTallest) {
  const auto g = RTLLayoutEngine{}.layout(moduleGraph(R"({"ports": {
    "a": {"direction": "input", "bits": [2]}, "b": {"direction": "input", "bits": [3]},
    "c": {"direction": "input", "bits": [4]}, "q": {"direction": "output", "bits": [2]}}})"));
  // Three inputs make the taller column, so the lone output is level with the middle one, b. Nodes
  // in a column are 24 apart.
  EXPECT_EQ(node(g, "port:q").frame.y, node(g, "port:b").frame.y);
  EXPECT_EQ(node(g, "port:b").frame.y - node(g, "port:a").frame.maxY(), 24);
}

TEST(RTLLayoutEngine, SweepsUncrossEdgesAndZeroSweepsKeepReaderOrder) {
  // a feeds c2 and b feeds c1, so the two edges cross as long as the cells stay in name order.
  const RTLGraph input = moduleGraph(R"({
    "ports": {"a": {"direction": "input", "bits": [2]}, "b": {"direction": "input", "bits": [3]}},
    "cells": {"c1": {"type": "f", "connections": {"A": [3]}}, "c2": {"type": "f", "connections": {"A": [2]}}}})");
  const auto swept = RTLLayoutEngine{}.layout(input);
  EXPECT_LT(node(swept, "cell:c2").frame.y, node(swept, "cell:c1").frame.y);
  RTLLayoutEngine still;
  // Without sweeps nothing reorders a column, and c1 stays above c2 despite the crossing.
  still.orderingSweeps = 0;
  const auto kept = still.layout(input);
  EXPECT_LT(node(kept, "cell:c1").frame.y, node(kept, "cell:c2").frame.y);
}

TEST(RTLLayoutEngine, FanOutSharesOneTrackAndChannelsWidenWithTracks) {
  std::string cells;
  // Pin A of each cell has an input port of its own, while pin B of all eight shares k, which
  // gives one net with a fan-out of eight.
  for (int i = 0; i < 8; ++i)
    cells += fmt::format(R"({}"c{}": {{"type": "f", "connections": {{"A": [{}], "B": [9]}}}})", i ? "," : "", i, 20 + i);
  std::string ports = R"("k": {"direction": "input", "bits": [9]})";
  for (int i = 0; i < 8; ++i) ports += fmt::format(R"(, "i{}": {{"direction": "input", "bits": [{}]}})", i, 20 + i);
  const auto g = RTLLayoutEngine{}.layout(moduleGraph(fmt::format(R"({{"ports": {{{}}}, "cells": {{{}}}}})", ports, cells)));
  std::set<double> trunks;
  // The second point of an edge lies on its vertical track, so a single x value among the eight
  // edges means that they share one.
  for (const auto& e : g.edges)
    if (e.from.node == "port:k") trunks.insert(e.points[1].x);
  EXPECT_EQ(trunks.size(), 1u);
  // Nine driver pins enter column 1: a gap of max(60, 10 × 8 + 24) = 104.
  EXPECT_EQ(node(g, "cell:c0").frame.x - node(g, "port:k").frame.maxX(), 104);
}

TEST(RTLLayoutEngine, EdgesToUnknownNodesKeepNoPoints) {
  RTLGraph g = moduleGraph(R"({"ports": {"a": {"direction": "input", "bits": [2]}}})");
  // The module has one port and no edges, so this becomes edge 0.
  g.edges.push_back(RTLEdge{.from = {"port:a", "a"}, .to = {"cell:gone", "A"}, .width = 1,
                            .netName = "a", .points = {}});
  const auto laid = RTLLayoutEngine{}.layout(g);
  EXPECT_TRUE(laid.edges[0].points.empty());
  // Just the port and its margins, 40 + 64 + 40 by 40 + 28 + 40: the edge to the unknown node adds
  // neither a column nor a gap.
  EXPECT_EQ(laid.size, (RTLSize{144, 108}));
}

// Loads and lays out in one call. A failure gives an empty list, which the tests catch by checking
// the size before they use an element.
std::vector<RTLGraph> loadFixture(std::string_view name) {
  auto graphs = NetlistParser::load(std::string(QUARNEL_TESTS_DIR "/rtl/fixtures/") + std::string(name), RTLLayoutEngine{});
  EXPECT_TRUE(graphs) << (graphs ? "" : graphs.error().message());
  return graphs ? *graphs : std::vector<RTLGraph>{};
}

TEST(RTLLayoutEngineFixtures, LayoutsAreDeterministicAndNodesDoNotOverlap) {
  for (std::string_view name : {"counter_ice40.json", "hierarchy.json", "memory.json"}) {
    const auto graphs = loadFixture(name);
    ASSERT_FALSE(graphs.empty());
    for (const auto& g : graphs) {
      // The graphs are laid out already, so this also shows that a second layout doesn't depend on
      // the frames and points left by the first.
      EXPECT_EQ(RTLLayoutEngine{}.layout(g), g) << name << " " << g.moduleName;
      for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const RTLRect& a = g.nodes[i].frame;
        EXPECT_GE(a.x, 40);
        EXPECT_LE(a.maxX(), g.size.width - 40);
        // Starting at i + 1 compares each pair of nodes once and no node with itself.
        for (std::size_t j = i + 1; j < g.nodes.size(); ++j) {
          const RTLRect& b = g.nodes[j].frame;
          // The comparisons are strict, so frames that only touch don't count as overlapping.
          EXPECT_FALSE(a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY())
              << g.nodes[i].id << " overlaps " << g.nodes[j].id;
        }
      }
      for (const auto& e : g.edges) {
        ASSERT_GE(e.points.size(), 2u) << e.id();
        for (std::size_t k = 1; k < e.points.size(); ++k)  // orthogonal segments
          EXPECT_TRUE(e.points[k].x == e.points[k - 1].x || e.points[k].y == e.points[k - 1].y) << e.id();
        // Edges leave at the right side of the driver and enter at the left side of the sink, even
        // when they run backwards.
        EXPECT_EQ(e.points.front().x, node(g, e.from.node.view()).frame.maxX()) << e.id();
        EXPECT_EQ(e.points.back().x, node(g, e.to.node.view()).frame.x) << e.id();
        // Some edge must be found at the end point; it need not be this one, as another may end
        // there too.
        EXPECT_NE(g.edgeNear(e.points.back(), 0.01), nullptr);
      }
    }
  }
}

TEST(RTLLayoutEngineFixtures, CounterColumnsFollowTheSignalFlow) {
  const auto graphs = loadFixture("counter_ice40.json");
  ASSERT_EQ(graphs.size(), 1u);
  const auto& g = graphs[0];
  // Input ports are flush right in their column, so the right end of clk holds for the whole
  // column.
  const double inputsEnd = node(g, "port:clk").frame.maxX();
  for (const auto& n : g.nodes) {
    if (n.isPort()) continue;
    EXPECT_GT(n.frame.x, inputsEnd) << n.id;
    EXPECT_LT(n.frame.maxX(), node(g, "port:q").frame.x) << n.id;
  }
  EXPECT_EQ(g.nodeAt({node(g, "port:q").frame.x + 1, node(g, "port:q").frame.y + 1})->id, "port:q");
}

TEST(NetlistParser, LoadFailsForUnreadableFilesAndGivesIndexedDrawings) {
  auto missing = NetlistParser::load("tests/rtl/fixtures/none.json", RTLLayoutEngine{});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<NetlistParser::Error::Invalid>(missing.error().reason));

  const auto delivered = NetlistParser::loadDrawings(QUARNEL_TESTS_DIR "/rtl/fixtures/memory.json", RTLLayoutEngine{});
  ASSERT_TRUE(delivered);
  // The reference belongs to a drawing held by the delivered list, so that list must stay alive
  // while it is used.
  const RTLDrawing& drawing = *delivered->front();
  // Loading drawings must give the same layout as the plain load does.
  EXPECT_EQ(drawing.graph(), loadFixture("memory.json").front());
  // Indexed with the graph, as a view would draw it.
  EXPECT_EQ(drawing.index().segments(), RTLSpatialIndex::distinctSegments(drawing.graph()));

  // A stopped load gives none of its graphs, laid out or not.
  std::stop_source stop;
  // The stop is requested before the load begins, so the outcome doesn't hang on timing.
  stop.request_stop();
  const auto stopped = NetlistParser::loadDrawings(QUARNEL_TESTS_DIR "/rtl/fixtures/memory.json", RTLLayoutEngine{}, stop.get_token());
  ASSERT_FALSE(stopped);
  // Cancellation has a reason of its own, so a caller can tell it from a netlist that can't be
  // read.
  EXPECT_TRUE(std::holds_alternative<Cancelled>(stopped.error().reason));
}

}  // namespace
}  // namespace quarnel
