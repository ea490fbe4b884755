#include "rtl/RTLSelection.hpp"

#include <algorithm>

namespace quarnel {

std::unordered_set<std::string> RTLSelection::highlightedEdges(const RTLGraph& graph) const {
  std::unordered_set<std::string> ids;
  if (kind == Kind::node) {
    for (const auto* edge : graph.edgesTouching(id)) ids.insert(edge->id);
    return ids;
  }
  const auto selected = std::ranges::find(graph.edges, id, &RTLEdge::id);
  if (selected == graph.edges.end()) return ids;
  for (const auto& edge : graph.edges)
    if (edge.from == selected->from) ids.insert(edge.id);
  return ids;
}

}  // namespace quarnel
