/*
 * Answers questions about a laid-out graph: what lies under a point, which edges meet a node and
 * how many cells it has. The lookups return pointers into the graph's own nodes and edges, which
 * hold only until those lists change.
 */
#include "build/RTLGraph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quarnel {

std::string RTLEdge::label() const {
  // A width of 8 on net "data" gives "data[7:0]"; a width of 1 gives plain "data".
  if (width < 2) return netName;
  return fmt::format("{}[{}:0]", netName, width - 1);
}

const RTLNode* RTLGraph::nodeAt(RTLPoint point) const {
  // Searches from the back, so the later of two overlapping nodes wins.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (it->frame.contains(point)) return &*it;
  return nullptr;
}

namespace {
double distanceToSegment(RTLPoint p, RTLPoint a, RTLPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  RTLPoint nearest = a;
  if (lengthSquared > 0) {
    // Clamping keeps the nearest point on the segment: for p (5,4) and a segment from (0,0) to
    // (2,0), t is 2.5, cut to 1, and the distance is 5. A zero-length segment skips the division
    // and measures to a.
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    nearest = {a.x + t * dx, a.y + t * dy};
  }
  return std::hypot(p.x - nearest.x, p.y - nearest.y);
}
}  // namespace

// Takes the last edge within tolerance, not the closest; an edge with fewer than two points can't
// be hit.
const RTLEdge* RTLGraph::edgeNear(RTLPoint point, double tolerance) const {
  for (auto it = edges.rbegin(); it != edges.rend(); ++it)
    for (std::size_t i = 1; i < it->points.size(); ++i)
      if (distanceToSegment(point, it->points[i - 1], it->points[i]) <= tolerance) return &*it;
  return nullptr;
}

std::vector<const RTLEdge*> RTLGraph::edgesTouching(std::string_view nodeId) const {
  std::vector<const RTLEdge*> result;
  // An edge from a node to itself is listed once.
  for (const auto& edge : edges)
    if (edge.from.node == nodeId || edge.to.node == nodeId) result.push_back(&edge);
  return result;
}

std::size_t RTLGraph::cellCount() const {
  return std::size_t(std::ranges::count_if(nodes, [](const RTLNode& n) { return !n.isPort(); }));
}

std::size_t RTLGraph::registerCount() const {
  return std::size_t(std::ranges::count_if(nodes, [](const RTLNode& n) { return n.kind == RTLNode::Kind::register_; }));
}

}  // namespace quarnel
