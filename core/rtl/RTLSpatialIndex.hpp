#pragma once
// Which nets and boxes of a laid-out diagram lie near a rectangle, from a
// grid of square cells over the drawing: a view of a small part of a large
// design visits the nets and boxes of that part instead of every one.

#include "rtl/RTLGraph.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

class RTLSpatialIndex {
 public:
  /// A net counts where one of its segments, grown by `edgeMargin`, lies;
  /// a box where its frame, grown by `nodeMargin`, lies: room for what a
  /// drawing puts beside them (arrowheads, bus marks, borders).
  explicit RTLSpatialIndex(const RTLGraph& graph, double edgeMargin = 20, double nodeMargin = 4);

  struct Hits {
    std::vector<std::size_t> edges;  ///< indexes into the graph's edges, ascending
    std::vector<std::size_t> nodes;  ///< indexes into the graph's nodes, ascending
  };

  /// Every net and box that reaches `area`, and perhaps a few more that
  /// share a cell with it, in the graph's drawing order.
  Hits near(const RTLRect& area) const;

 private:
  struct Cell {
    std::vector<std::uint32_t> edges;
    std::vector<std::uint32_t> nodes;
  };
  struct Range {
    std::size_t first = 0, last = 0;
  };

  Range columns(double x0, double x1) const;
  Range rows(double y0, double y1) const;
  template <typename Add>
  void eachCell(double x0, double y0, double x1, double y1, Add add);

  double originX_ = 0, originY_ = 0, cellSize_ = 1;
  std::size_t columnCount_ = 1, rowCount_ = 1;
  std::size_t edgeCount_ = 0, nodeCount_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace quarnel
