#include "rtl/RTLDrawing.hpp"

namespace quarnel {

std::vector<std::shared_ptr<const RTLDrawing>> RTLDrawing::of(std::vector<RTLGraph> graphs) {
  std::vector<std::shared_ptr<const RTLDrawing>> drawings;
  drawings.reserve(graphs.size());
  for (auto& graph : graphs) drawings.push_back(std::make_shared<const RTLDrawing>(std::move(graph)));
  return drawings;
}

}  // namespace quarnel
