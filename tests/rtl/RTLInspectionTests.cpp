/*
 * Checks what is shown for a selected node or net, which edges a selection highlights, and how
 * names are escaped in the SVG. All tests share the graph from fanOut, built by hand without the
 * parser: one flip-flop with 14 loads, enough to pass the limit of twelve listed pins. Its edges
 * are picked by position, so the order in which fanOut adds them matters.
 */
#include "rtl/RTLInspection.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

RTLNode node(std::string id, RTLNode::Kind kind, std::string name, std::string type = {}) {
  RTLNode n;
  n.id = std::move(id);
  n.kind = kind;
  n.name = std::move(name);
  n.cellType = std::move(type);
  n.frame = {0, 0, 10, 10};
  return n;
}

RTLEdge edge(const std::string& from, const std::string& fromPin, const std::string& to, const std::string& toPin,
             std::string net, std::int64_t width = 1) {
  RTLEdge e;
  e.from = {from, fromPin};
  e.to = {to, toPin};
  e.width = width;
  e.netName = std::move(net);
  // Two points give the edge one drawable segment.
  e.points = {{0, 0}, {10, 0}};
  return e;
}

/// One flip-flop whose output fans out to 14 gates, and an input port.
RTLGraph fanOut() {
  RTLGraph graph;
  graph.moduleName = "top";
  graph.nodes.push_back(node("port:weird<name>&x", RTLNode::Kind::inputPort, "weird<name>&x"));
  graph.nodes.push_back(node("cell:q", RTLNode::Kind::register_, "$auto$ff.cc:1$7", "SB_DFF"));
  // This is edge 0; the loop below adds the flip-flop's edges as 1 to 14, and the tests index them
  // so.
  graph.edges.push_back(edge("port:weird<name>&x", "weird<name>&x", "cell:q", "D", "weird<name>&x"));
  for (int i = 0; i < 14; ++i) {
    const std::string gate = "cell:g" + std::to_string(i);
    graph.nodes.push_back(node(gate, RTLNode::Kind::lut, "g" + std::to_string(i), "SB_LUT4"));
    graph.edges.push_back(edge("cell:q", "Q", gate, "I0", "q"));
  }
  return graph;
}

TEST(RTLInspection, ListsANodesPinsAndCapsItsOutputsAtTwelve) {
  const auto graph = fanOut();
  const auto flop = RTLInspection::node(graph, "cell:q").value();
  EXPECT_EQ(flop.title, "SB_DFF");
  EXPECT_EQ(flop.name, "$auto$ff.cc:1$7");
  ASSERT_EQ(flop.inputs.size(), 1u);
  EXPECT_EQ(flop.inputs[0].pin, "D \u2190");
  EXPECT_EQ(flop.inputs[0].link, "weird<name>&x");
  EXPECT_EQ(flop.inputs[0].target, RTLSelection::edge(graph.edges[0].id()));
  // Of the 14 loads twelve are listed and the other two are only counted.
  EXPECT_EQ(flop.outputs.size(), 12u);
  EXPECT_EQ(flop.moreOutputs, 2u);
  EXPECT_EQ(RTLInspection::node(graph, "cell:gone"), std::nullopt);
}

TEST(RTLInspection, ANetListsItsDriverAndItsLoads) {
  const auto graph = fanOut();
  // Edge 5 is just one of the 14 edges of q, yet the result describes the whole net.
  const auto net = RTLInspection::net(graph, graph.edges[5].id()).value();
  EXPECT_EQ(net.title, "q");
  // The generated name "$auto$ff.cc:1$7" is cut to its last part, "$7", while a plain name such as
  // g0 is shown whole.
  EXPECT_EQ(net.driver.link, "SB_DFF $7 \u00b7 Q");
  EXPECT_EQ(net.driver.target, RTLSelection::node("cell:q"));
  EXPECT_EQ(net.loads.size(), 12u);
  EXPECT_EQ(net.moreLoads, 2u);
  EXPECT_EQ(net.loads[0].link, "SB_LUT4 g0 \u00b7 I0");
}

TEST(RTLGraph, CountsNetsByDriverAndHighlightsAWholeNet) {
  const auto graph = fanOut();
  EXPECT_EQ(graph.edges.size(), 15u);
  EXPECT_EQ(graph.netCount(), 2u);  // fan-out is one net
  // Selecting an edge highlights each edge with the same driver, whereas a selected gate
  // highlights only the one that touches it.
  EXPECT_EQ(RTLSelection::edge(graph.edges[3].id()).highlightedEdges(graph).size(), 14u);
  EXPECT_EQ(RTLSelection::node("cell:g1").highlightedEdges(graph).size(), 1u);
  EXPECT_TRUE(RTLSelection::edge("gone").highlightedEdges(graph).empty());
}

TEST(RTLGraph, SvgEscapesNamesFromTheNetlist) {
  auto graph = fanOut();
  graph.size = {400, 300};
  const auto svg = graph.svg();
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_NE(svg.find("weird&lt;name&gt;&amp;x"), std::string::npos);
  EXPECT_EQ(svg.find("<name>"), std::string::npos);
  // A correct "&amp;x" doesn't contain "&x", so finding that would mean a bare ampersand.
  EXPECT_EQ(svg.find("&x"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
