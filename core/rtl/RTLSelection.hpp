#pragma once
// What is selected in an RTL diagram - a node or a net, by id - and the
// edges drawn highlighted for it.

#include "rtl/RTLGraph.hpp"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace quarnel {

struct RTLSelection {
  enum class Kind { node, edge };
  Kind kind = Kind::node;
  std::string id;

  static RTLSelection node(std::string id) { return {Kind::node, std::move(id)}; }
  static RTLSelection edge(std::string id) { return {Kind::edge, std::move(id)}; }

  /// A node's edges in and out; for an edge, every edge of its driving
  /// pin (the whole net). Nothing for an id the graph no longer has.
  std::unordered_set<std::string> highlightedEdges(const RTLGraph& graph) const;
  /// The same edges by their places in the graph, ascending.
  std::vector<std::size_t> highlightedEdgeIndexes(const RTLGraph& graph) const;

  friend bool operator==(const RTLSelection&, const RTLSelection&) = default;
};

}  // namespace quarnel
