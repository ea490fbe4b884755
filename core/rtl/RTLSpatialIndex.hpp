#pragma once
// What of a laid-out diagram lies near a rectangle, from a grid of square
// cells over the drawing: a view of a small part of a large design visits
// the wires and boxes of that part instead of every one. Wires are kept as
// segments, not nets: a net crossing a view of a large design reaches it
// with a piece or two, and a frame visits only those pieces.

#include "rtl/RTLGraph.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

class RTLSpatialIndex {
 public:
  /// One piece of wire, however many nets run along it. `from` is the
  /// smaller end, so both directions of a piece are one segment.
  struct Segment {
    RTLPoint from, to;
    bool bus = false;
    bool headAtFrom = false, headAtTo = false;    ///< a net ends there, coming along this piece
    bool slashAtFrom = false, slashAtTo = false;  ///< a bus starts there
    std::uint32_t lastEdge = 0;  ///< the last of the graph's edges along it: the one on top
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  /// Every stretch of wire once: the pieces of one driver's nets merged,
  /// and cut where they overlap, in the order the nets first draw them.
  static std::vector<Segment> distinctSegments(const RTLGraph& graph);
  /// The net that names each driving pin: the first with a shown name.
  static std::vector<std::size_t> labelledEdges(const RTLGraph& graph);

  /// A segment counts where it lies grown by `edgeMargin`, a box where its
  /// frame grown by `nodeMargin` lies: room for what a drawing puts beside
  /// them (arrowheads, bus marks, borders).
  explicit RTLSpatialIndex(const RTLGraph& graph, double edgeMargin = 20, double nodeMargin = 4);

  const std::vector<Segment>& segments() const { return segments_; }
  /// `RTLGraph::netCount` of the graph.
  std::size_t netCount() const { return netCount_; }
  /// Bytes in the longest net label, a bound on its characters.
  std::size_t longestLabel() const { return longestLabel_; }

  struct Hits {
    std::vector<std::size_t> segments;  ///< indexes into segments(), ascending
    std::vector<std::size_t> nodes;     ///< indexes into the graph's nodes, ascending
  };

  /// Every segment and box that reaches `area`, and perhaps a few more
  /// that share a cell with it, in drawing order.
  Hits near(const RTLRect& area) const;
  /// The boxes of `near` alone.
  std::vector<std::size_t> nodesNear(const RTLRect& area) const;
  /// The labelled edges whose first point lies in `area`, ascending.
  std::vector<std::size_t> labelsNear(const RTLRect& area) const;

 private:
  struct Cell {
    std::vector<std::uint32_t> segments;
    std::vector<std::uint32_t> nodes;
    std::vector<std::uint32_t> labels;
  };
  struct Range {
    std::size_t first = 0, last = 0;
  };

  static std::vector<Segment> distinctSegments(const RTLGraph& graph, const RTLGraph::Drivers& drivers);
  static std::vector<std::size_t> labelledEdges(const RTLGraph& graph, const RTLGraph::Drivers& drivers);

  Range columns(double x0, double x1) const;
  Range rows(double y0, double y1) const;
  bool coversMost(Range columns, Range rows) const;
  /// The indexes below `count` that the cells reaching `area` hold in
  /// their `list`, or all of them for an area over most of the drawing.
  std::vector<std::size_t> gathered(const RTLRect& area, std::vector<std::uint32_t> Cell::*list,
                                    std::size_t count) const;
  template <typename Add>
  void eachCell(double x0, double y0, double x1, double y1, Add add);

  double originX_ = 0, originY_ = 0, cellSize_ = 1;
  std::size_t columnCount_ = 1, rowCount_ = 1;
  std::size_t nodeCount_ = 0;
  std::size_t netCount_ = 0;
  std::vector<Segment> segments_;
  std::vector<std::size_t> labels_;
  std::size_t longestLabel_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace quarnel
