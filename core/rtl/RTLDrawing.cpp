#include "rtl/RTLDrawing.hpp"

#include <ranges>

namespace quarnel {

RTLDrawing::RTLDrawing(RTLGraph graph)
    : graph_(std::move(graph)),
      index_(graph_),
      statistics_{graph_.cellCount(), index_.netCount(), graph_.registerCount()} {}

std::vector<std::shared_ptr<const RTLDrawing>> RTLDrawing::of(std::vector<RTLGraph> graphs) {
  std::vector<std::shared_ptr<const RTLDrawing>> drawings;
  drawings.reserve(graphs.size());
  for (auto& graph : graphs) drawings.push_back(std::make_shared<const RTLDrawing>(std::move(graph)));
  return drawings;
}

const RTLNode* RTLDrawing::nodeAt(RTLPoint point) const {
  const auto near = index_.near({point.x, point.y, 0, 0});
  for (const std::size_t n : std::views::reverse(near.nodes))
    if (graph_.nodes[n].frame.contains(point)) return &graph_.nodes[n];
  return nullptr;
}

// The segments a click may hit carry the topmost edge along them; the
// highest of those among the segments in reach is the one the whole scan
// would meet first.
const RTLEdge* RTLDrawing::edgeNear(RTLPoint point, double tolerance) const {
  if (!(tolerance >= 0)) return nullptr;
  const auto near = index_.near({point.x - tolerance, point.y - tolerance, 2 * tolerance, 2 * tolerance});
  const RTLEdge* found = nullptr;
  for (const std::size_t s : near.segments) {
    const auto& segment = index_.segments()[s];
    const RTLEdge& edge = graph_.edges[segment.lastEdge];
    if ((!found || &edge > found) && distanceToSegment(point, segment.from, segment.to) <= tolerance) found = &edge;
  }
  return found;
}

}  // namespace quarnel
