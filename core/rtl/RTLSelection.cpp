/*
 * Finds the edges to highlight by position in the graph's edge list, then maps them to ids when
 * asked for ids.
 */
#include "rtl/RTLSelection.hpp"

#include <algorithm>

namespace quarnel {

std::unordered_set<std::string> RTLSelection::highlightedEdges(const RTLGraph& graph) const {
  std::unordered_set<std::string> ids;
  for (const std::size_t e : highlightedEdgeIndexes(graph)) ids.insert(graph.edges[e].id());
  return ids;
}

std::vector<std::size_t> RTLSelection::highlightedEdgeIndexes(const RTLGraph& graph) const {
  std::vector<std::size_t> found;
  const auto& edges = graph.edges;
  if (kind == Kind::node) {
    // The subtraction yields a position only because the pointers refer to elements of this
    // graph's own edge list.
    for (const RTLEdge* edge : graph.edgesTouching(id)) found.push_back(std::size_t(edge - edges.data()));
    return found;
  }
  const auto selected = std::ranges::find_if(edges, [&](const RTLEdge& edge) { return edge.hasId(id); });
  if (selected == edges.end()) return found;
  // The selected edge matches itself, so it is included.
  for (std::size_t e = 0; e < edges.size(); ++e)
    if (edges[e].from == selected->from) found.push_back(e);
  return found;
}

}  // namespace quarnel
