#include "rtl/RTLSpatialIndex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quarnel {

namespace {

// About this many boxes share a cell on average; more cells cost memory
// for long nets that cross them, fewer cost visits to far boxes.
constexpr double boxesPerCell = 16;
constexpr std::size_t maximumCellsPerSide = 2048;

struct Extent {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;

  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  bool empty() const { return !(x1 >= x0); }
};

template <typename List>
void addOnce(List& list, std::uint32_t index) {
  if (list.empty() || list.back() != index) list.push_back(index);
}

}  // namespace

RTLSpatialIndex::RTLSpatialIndex(const RTLGraph& graph, double edgeMargin, double nodeMargin)
    : edgeCount_(graph.edges.size()), nodeCount_(graph.nodes.size()) {
  Extent extent;
  for (const auto& node : graph.nodes) {
    extent.add(node.frame.x, node.frame.y);
    extent.add(node.frame.maxX(), node.frame.maxY());
  }
  for (const auto& edge : graph.edges)
    for (const auto& p : edge.points) extent.add(p.x, p.y);
  if (extent.empty()) extent = {0, 0, 1, 1};
  const double width = std::max(extent.x1 - extent.x0, 1.0), height = std::max(extent.y1 - extent.y0, 1.0);
  const double boxes = std::max<double>(double(nodeCount_), 1);
  cellSize_ = std::max({std::sqrt(width * height * boxesPerCell / boxes), width / maximumCellsPerSide,
                        height / maximumCellsPerSide, 1.0});
  columnCount_ = std::size_t(width / cellSize_) + 1;
  rowCount_ = std::size_t(height / cellSize_) + 1;
  originX_ = extent.x0;
  originY_ = extent.y0;
  cells_.resize(columnCount_ * rowCount_);
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& points = graph.edges[e].points;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const auto [a, b] = std::pair{points[i - 1], points[i]};
      eachCell(std::min(a.x, b.x) - edgeMargin, std::min(a.y, b.y) - edgeMargin, std::max(a.x, b.x) + edgeMargin,
               std::max(a.y, b.y) + edgeMargin, [&](Cell& cell) { addOnce(cell.edges, std::uint32_t(e)); });
    }
  }
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const auto& f = graph.nodes[n].frame;
    eachCell(f.x - nodeMargin, f.y - nodeMargin, f.maxX() + nodeMargin, f.maxY() + nodeMargin,
             [&](Cell& cell) { addOnce(cell.nodes, std::uint32_t(n)); });
  }
}

RTLSpatialIndex::Range RTLSpatialIndex::columns(double x0, double x1) const {
  const auto at = [&](double x) {
    const double c = std::floor((x - originX_) / cellSize_);
    return std::size_t(std::clamp(std::isnan(c) ? 0.0 : c, 0.0, double(columnCount_ - 1)));
  };
  return {at(x0), at(x1)};
}

RTLSpatialIndex::Range RTLSpatialIndex::rows(double y0, double y1) const {
  const auto at = [&](double y) {
    const double r = std::floor((y - originY_) / cellSize_);
    return std::size_t(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, double(rowCount_ - 1)));
  };
  return {at(y0), at(y1)};
}

template <typename Add>
void RTLSpatialIndex::eachCell(double x0, double y0, double x1, double y1, Add add) {
  const auto [c0, c1] = columns(x0, x1);
  const auto [r0, r1] = rows(y0, y1);
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c) add(cells_[r * columnCount_ + c]);
}

RTLSpatialIndex::Hits RTLSpatialIndex::near(const RTLRect& area) const {
  Hits hits;
  const auto [c0, c1] = columns(area.x, area.maxX());
  const auto [r0, r1] = rows(area.y, area.maxY());
  // A view of most of the drawing takes everything: gathering and sorting
  // the cells' lists would cost more than the plain list.
  if ((c1 - c0 + 1) * (r1 - r0 + 1) * 2 > cells_.size()) {
    hits.edges.resize(edgeCount_);
    hits.nodes.resize(nodeCount_);
    std::iota(hits.edges.begin(), hits.edges.end(), std::size_t(0));
    std::iota(hits.nodes.begin(), hits.nodes.end(), std::size_t(0));
    return hits;
  }
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c) {
      const Cell& cell = cells_[r * columnCount_ + c];
      hits.edges.insert(hits.edges.end(), cell.edges.begin(), cell.edges.end());
      hits.nodes.insert(hits.nodes.end(), cell.nodes.begin(), cell.nodes.end());
    }
  for (auto* list : {&hits.edges, &hits.nodes}) {
    std::ranges::sort(*list);
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return hits;
}

}  // namespace quarnel
