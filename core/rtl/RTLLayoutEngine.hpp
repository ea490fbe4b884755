#pragma once
// Left-to-right layered layout of RTL diagrams: inputs in the first column,
// logic in signal-flow order, outputs in the last, orthogonal edges routed
// on channel tracks between the columns.

#include "rtl/RTLGraph.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace quarnel {

struct RTLLayoutEngine {
  double margin = 40;
  double nodeGap = 24;
  double minimumLayerGap = 60;
  double trackSpacing = 8;
  double pinSpacing = 16;
  RTLSize cellMinimumSize{100, 44};
  RTLSize portMinimumSize{64, 28};
  double titleCharacterWidth = 6.7;
  double subtitleCharacterWidth = 5.5;
  double maximumNodeWidth = 240;
  int orderingSweeps = 4;  ///< must not be negative

  /// One placed column; its channel runs from gapStart to minX.
  struct Column {
    double minX = 0;
    double maxX = 0;
    double gapStart = 0;
    friend bool operator==(const Column&, const Column&) = default;
  };

  enum class Mark { new_, active, done };

  /// (from node position, to node position) per edge between two nodes.
  using Links = std::vector<std::pair<std::size_t, std::size_t>>;

  /// The graph with every frame, edge route and the drawing size set.
  /// Deterministic; reads nothing but the graph and these parameters.
  RTLGraph layout(RTLGraph graph) const;

  RTLSize nodeSize(const RTLNode& node) const;
  /// The links that close a cycle, found by depth-first search from the
  /// input ports; true at their positions.
  static std::vector<bool> backEdges(const std::vector<RTLNode>& nodes, const Links& links);
  /// The column of every node, from gap-free longest-path layering with
  /// input ports first and output ports last.
  static std::vector<std::size_t> layers(const std::vector<RTLNode>& nodes, const Links& acyclicLinks);
  /// The nodes of each column in drawing order, top to bottom.
  std::vector<std::vector<std::size_t>> orderColumns(const std::vector<std::size_t>& layers, const Links& links,
                                                     std::size_t nodeCount) const;
  /// Where each edge starts and ends, found once for every step.
  struct Wiring {
    Links ends;  ///< node positions per edge; `unknown` for a node not in the graph
    std::vector<std::size_t> driverPins;  ///< per edge, a number per distinct driving pin
  };
  static constexpr std::size_t unknown = std::size_t(-1);
  static Wiring wiring(const RTLGraph& graph);

  /// Per column, the number of driver pins whose edges enter it from the left.
  static std::vector<std::size_t> gapTrackCounts(const Wiring& wiring, const std::vector<std::size_t>& layers,
                                                 std::size_t columnCount);
  /// Sets the node frames' origins; the frames must hold their sizes.
  std::vector<Column> placeColumns(std::vector<RTLNode>& nodes, const std::vector<std::vector<std::size_t>>& columns,
                                   const std::vector<std::size_t>& trackCounts) const;
  void routeEdges(RTLGraph& graph, const Wiring& wiring, const std::vector<std::size_t>& layers,
                  const std::vector<Column>& columns) const;
  /// Moves the drawing to start at (margin, margin) and sets its size.
  void normalize(RTLGraph& graph) const;

  friend bool operator==(const RTLLayoutEngine&, const RTLLayoutEngine&) = default;
};

}  // namespace quarnel
