#include "rtl/RTLDrawing.hpp"
#include "rtl/RTLSpatialIndex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quarnel {
namespace {

bool meets(double ax0, double ay0, double ax1, double ay1, const RTLRect& r) {
  return ax0 <= r.maxX() && ax1 >= r.x && ay0 <= r.maxY() && ay1 >= r.y;
}

bool segmentReaches(RTLPoint a, RTLPoint b, const RTLRect& r) {
  return meets(std::min(a.x, b.x) - 20, std::min(a.y, b.y) - 20, std::max(a.x, b.x) + 20, std::max(a.y, b.y) + 20, r);
}

// A scattered diagram with short and drawing-wide nets, L-shaped routes
// and nets of one point.
RTLGraph scattered() {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(0, 20'000), y(0, 8'000);
  RTLGraph graph;
  for (int i = 0; i < 3'000; ++i) {
    RTLNode node;
    node.id = std::to_string(i);
    node.frame = {x(random), y(random), 60, 40};
    graph.nodes.push_back(node);
  }
  for (int i = 0; i < 4'000; ++i) {
    RTLEdge edge;
    edge.to = {std::to_string(i), "A"};
    const RTLPoint a{x(random), y(random)};
    const RTLPoint b = i % 10 == 0 ? RTLPoint{x(random), y(random)} : RTLPoint{a.x + 150, a.y + 90};
    edge.points = i % 97 == 0 ? std::vector{a} : std::vector{a, RTLPoint{b.x, a.y}, b};
    graph.edges.push_back(edge);
  }
  return graph;
}

TEST(RTLSpatialIndex, FindsEveryNetAndBoxThatReachesAnAreaInDrawingOrder) {
  const auto graph = scattered();
  const RTLSpatialIndex index(graph);
  const RTLRect areas[] = {
      {5'000, 2'000, 700, 450},  {0, 0, 100, 100},    {19'900, 7'950, 500, 500}, {-400, -400, 300, 300},
      {9'000, 0, 40, 8'000},     {0, 4'000, 20'000, 5}, {0, 0, 20'000, 8'000},
  };
  for (const auto& area : areas) {
    const auto hits = index.near(area);
    EXPECT_TRUE(std::ranges::is_sorted(hits.segments) &&
                std::ranges::adjacent_find(hits.segments) == hits.segments.end());
    EXPECT_TRUE(std::ranges::is_sorted(hits.nodes) && std::ranges::adjacent_find(hits.nodes) == hits.nodes.end());
    EXPECT_EQ(index.nodesNear(area), hits.nodes);
    for (std::size_t s = 0; s < index.segments().size(); ++s) {
      if (segmentReaches(index.segments()[s].from, index.segments()[s].to, area)) {
        EXPECT_TRUE(std::ranges::binary_search(hits.segments, s)) << "segment " << s << " at " << area.x << "," << area.y;
      }
    }
    for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
      const auto& f = graph.nodes[n].frame;
      if (meets(f.x - 4, f.y - 4, f.maxX() + 4, f.maxY() + 4, area)) {
        EXPECT_TRUE(std::ranges::binary_search(hits.nodes, n)) << "node " << n << " at " << area.x << "," << area.y;
      }
    }
  }
  // A view of a small corner visits a small share of the diagram.
  const auto corner = index.near({5'000, 2'000, 700, 450});
  EXPECT_LT(corner.nodes.size(), graph.nodes.size() / 10);
  EXPECT_LT(corner.segments.size(), index.segments().size() / 5);
}

TEST(RTLSpatialIndex, AnEmptyDiagramHasNothingAnywhere) {
  const RTLSpatialIndex index{RTLGraph{}};
  const auto hits = index.near({0, 0, 1e9, 1e9});
  EXPECT_TRUE(hits.segments.empty());
  EXPECT_TRUE(hits.nodes.empty());
  const RTLDrawing drawing{RTLGraph{}};
  EXPECT_EQ(drawing.nodeAt({0, 0}), nullptr);
  EXPECT_EQ(drawing.edgeNear({0, 0}, 1e9), nullptr);
}

// Overlapping boxes, crossing nets and pieces shared by several nets: the
// drawing's clicks find what the scan of every node and edge finds, at the
// reach of every zoom.
TEST(RTLSpatialIndex, ClicksFindWhatTheWholeScanFinds) {
  auto shared = scattered();
  // Later nets of the same (empty) driver along earlier routes, one of
  // them the other way: they are on top where they run.
  for (std::size_t e = 0; e < 4'000; e += 40) {
    RTLEdge copy = shared.edges[e];
    copy.to.pin += "'";
    if (e % 80 == 0) std::ranges::reverse(copy.points);
    shared.edges.push_back(std::move(copy));
  }
  // A fan-out along one row and down one column, each load nearer.
  for (int k = 30; k >= 1; --k) {
    RTLEdge fan;
    fan.to = {"fan" + std::to_string(k), "A"};
    fan.points = {{5'000, 4'000}, {5'000 + 250.0 * k, 4'000}, {5'000 + 250.0 * k, 4'000 + 60.0 * k}};
    shared.edges.push_back(std::move(fan));
  }
  const RTLDrawing drawing(std::move(shared));
  const RTLGraph& graph = drawing.graph();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(-100, 20'100), y(-100, 8'100), jitter(-6, 6);
  std::vector<RTLPoint> points;
  for (int i = 0; i < 1'500; ++i) points.push_back({x(random), y(random)});
  for (std::size_t e = 0; e < graph.edges.size(); e += 7) {
    const RTLPoint p = graph.edges[e].points.back();
    points.push_back({p.x + jitter(random), p.y + jitter(random)});
  }
  for (std::size_t n = 0; n < graph.nodes.size(); n += 5) points.push_back({graph.nodes[n].frame.x, graph.nodes[n].frame.y});
  for (int k = 0; k < 200; ++k) points.push_back({5'000 + 40.0 * k, 4'000 + jitter(random)});
  std::size_t nodes = 0, edges = 0;
  for (const RTLPoint p : points) {
    ASSERT_EQ(drawing.nodeAt(p), graph.nodeAt(p)) << p.x << "," << p.y;
    nodes += graph.nodeAt(p) != nullptr;
    for (const double tolerance : {0.0, 1.25, 5.0, 100.0, 3'000.0}) {
      ASSERT_EQ(drawing.edgeNear(p, tolerance), graph.edgeNear(p, tolerance)) << p.x << "," << p.y << " within " << tolerance;
      edges += graph.edgeNear(p, tolerance) != nullptr;
    }
  }
  // The points hit a fair share of both, not only empty ground.
  EXPECT_GT(nodes, 500u);
  EXPECT_GT(edges, 3'000u);
}

RTLEdge edge(std::string from, std::int64_t width, std::string net, std::vector<RTLPoint> points) {
  RTLEdge e;
  e.to = {from + net + std::to_string(points.back().y), "A"};
  e.from = {from, "Q"};
  e.width = width;
  e.netName = std::move(net);
  e.points = std::move(points);
  return e;
}

TEST(RTLSpatialIndex, NetsSharingARouteShareItsSegments) {
  RTLGraph graph;
  // A driver fanning out to five loads along one trunk, two of them
  // leaving or ending on it part way and one routed back along it, and a
  // bus over the same ground.
  graph.edges = {
      edge("a", 1, "n", {{0, 0}, {100, 0}, {100, 50}}),
      edge("a", 1, "n", {{0, 0}, {100, 0}, {100, -50}}),
      edge("a", 1, "n", {{0, 0}, {60, 0}, {60, 20}}),
      edge("a", 1, "n", {{100, 0}, {0, 0}}),
      edge("b", 1, "$auto", {{0, 0}, {50, 0}}),
      edge("c", 8, "bus", {{0, 0}, {100, 0}}),
      edge("d", 1, "lone", {{7, 7}}),
      edge("a", 1, "n", {{0, 0}, {30, 0}}),  // made after other drivers' nets
  };
  using S = RTLSpatialIndex::Segment;
  const std::vector<S> expected = {
      // The trunk, cut where loads leave or end on it; one ends at its start.
      {{0, 0}, {30, 0}, false, true, true, false, false, 7},
      {{30, 0}, {60, 0}, false, false, false, false, false, 3},
      {{60, 0}, {100, 0}, false, false, false, false, false, 3},
      {{100, 0}, {100, 50}, false, false, true, false, false, 0},
      {{100, -50}, {100, 0}, false, true, false, false, false, 1},
      {{60, 0}, {60, 20}, false, false, true, false, false, 2},
      {{0, 0}, {50, 0}, false, false, true, false, false, 4},
      {{0, 0}, {100, 0}, true, false, true, true, false, 5},
  };
  EXPECT_EQ(RTLSpatialIndex::distinctSegments(graph), expected);
  // Drivers enough to be merged on several threads: each copy of the
  // fan-out, moved aside and driven apart, merges as the one alone did.
  // With 10,001 copies the threads' shares would first be cut inside a
  // driver's edges.
  RTLGraph copies;
  std::vector<S> expectedCopies;
  const std::size_t edgesEach = graph.edges.size();
  for (int k = 0; k < 10'001; ++k) {
    const double dx = 1'000.0 * k;
    for (auto e : graph.edges) {
      e.from.node = RTLName(std::string(e.from.node.view()) + std::to_string(k));
      for (auto& p : e.points) p.x += dx;
      copies.edges.push_back(std::move(e));
    }
    for (auto s : expected) {
      s.from.x += dx, s.to.x += dx;
      s.lastEdge += std::uint32_t(edgesEach * std::size_t(k));
      expectedCopies.push_back(s);
    }
  }
  EXPECT_EQ(RTLSpatialIndex::distinctSegments(copies), expectedCopies);
  // One label per driving pin, none for generated names.
  EXPECT_EQ(RTLSpatialIndex::labelledEdges(graph), (std::vector<std::size_t>{0, 5, 6}));
  const RTLSpatialIndex index(graph);
  EXPECT_EQ(index.longestLabel(), std::string("bus[7:0]").size());
}

}  // namespace
}  // namespace quarnel
