#pragma once
// One laid-out module as the views draw it: the graph, its spatial index
// and its figures, made together away from the main thread and shared,
// unchanged, by the views of it, so that showing a large design copies,
// indexes and counts nothing on the main thread.

#include "rtl/RTLGraph.hpp"
#include "rtl/RTLSpatialIndex.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace quarnel {

class RTLDrawing {
 public:
  struct Statistics {
    std::size_t cells = 0;
    std::size_t nets = 0;  ///< by driving pin, as `RTLGraph::netCount`
    std::size_t registers = 0;
    friend bool operator==(const Statistics&, const Statistics&) = default;
  };

  explicit RTLDrawing(RTLGraph graph);

  /// Every graph indexed, in their order.
  static std::vector<std::shared_ptr<const RTLDrawing>> of(std::vector<RTLGraph> graphs);

  const RTLGraph& graph() const { return graph_; }
  const RTLSpatialIndex& index() const { return index_; }
  const Statistics& statistics() const { return statistics_; }

  /// `RTLGraph::nodeAt` and `RTLGraph::edgeNear`, answered from the index:
  /// the same node or edge, found among those near the point.
  const RTLNode* nodeAt(RTLPoint point) const;
  const RTLEdge* edgeNear(RTLPoint point, double tolerance) const;

 private:
  RTLGraph graph_;
  RTLSpatialIndex index_;
  Statistics statistics_;
};

}  // namespace quarnel
