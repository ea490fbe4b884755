#pragma once
// One laid-out module as the views draw it: the graph and its spatial
// index, made together away from the main thread and shared, unchanged,
// by the views of it, so that showing a large design copies and indexes
// nothing on the main thread.

#include "rtl/RTLGraph.hpp"
#include "rtl/RTLSpatialIndex.hpp"

#include <memory>
#include <vector>

namespace quarnel {

class RTLDrawing {
 public:
  explicit RTLDrawing(RTLGraph graph) : graph_(std::move(graph)), index_(graph_) {}

  /// Every graph indexed, in their order.
  static std::vector<std::shared_ptr<const RTLDrawing>> of(std::vector<RTLGraph> graphs);

  const RTLGraph& graph() const { return graph_; }
  const RTLSpatialIndex& index() const { return index_; }

 private:
  RTLGraph graph_;
  RTLSpatialIndex index_;
};

}  // namespace quarnel
