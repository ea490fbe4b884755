#include "rtl/RTLSpatialIndex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <bit>
#include <optional>

namespace quarnel {

namespace {

// About this many boxes share a cell on average; more cells cost memory
// for long wires that cross them, fewer cost visits to far boxes.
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

bool before(RTLPoint a, RTLPoint b) { return std::pair(a.x, a.y) < std::pair(b.x, b.y); }

std::uint64_t mixed(std::uint64_t hash, double value) {
  hash ^= std::bit_cast<std::uint64_t>(value + 0.0);  // -0 and 0 alike
  hash *= 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

/// The segments of one driver's nets, in an open-addressed table of their
/// indexes sized to that driver: a large design has about a million
/// pieces, and one table over all of them missed the cache at every look.
class PieceTable {
 public:
  void reset(std::size_t pieces) { slots_.assign(std::bit_ceil(std::max<std::size_t>(pieces * 2, 16)), 0); }

  /// The index of the equal segment, or none after recording `next` as it.
  std::optional<std::uint32_t> find(const RTLSpatialIndex::Segment& piece,
                                    const std::vector<RTLSpatialIndex::Segment>& segments, std::uint32_t next) {
    std::uint64_t hash = piece.bus;
    for (const double d : {piece.from.x, piece.from.y, piece.to.x, piece.to.y}) hash = mixed(hash, d);
    for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == 0) {
        slots_[slot] = next + 1;
        return std::nullopt;
      }
      const auto& other = segments[slots_[slot] - 1];
      if (other.from == piece.from && other.to == piece.to && other.bus == piece.bus) return slots_[slot] - 1;
    }
  }

 private:
  std::vector<std::uint32_t> slots_;  ///< segment index + 1; 0 is free
};

}  // namespace

// The loads of one driver share its route, and a driver's nets are made
// one after another: pieces are merged within such a run. Two drivers'
// wires meet only where they cross, so what is left twice is rare and
// draws the same.
std::vector<RTLSpatialIndex::Segment> RTLSpatialIndex::distinctSegments(const RTLGraph& graph) {
  std::vector<Segment> segments;
  PieceTable table;
  const auto& edges = graph.edges;
  for (std::size_t first = 0, last = 0; first < edges.size(); first = last) {
    std::size_t pieces = 0;
    for (last = first; last < edges.size() && edges[last].from == edges[first].from; ++last)
      pieces += std::max<std::size_t>(edges[last].points.size(), 1) - 1;
    table.reset(pieces);
    for (std::size_t e = first; e < last; ++e) {
      const auto& points = edges[e].points;
      const bool bus = edges[e].width >= 2;
      for (std::size_t i = 1; i < points.size(); ++i) {
        const RTLPoint a = points[i - 1], b = points[i];
        const bool flipped = before(b, a);
        const Segment piece{flipped ? b : a, flipped ? a : b, bus};
        const auto found = table.find(piece, segments, std::uint32_t(segments.size()));
        Segment& segment = found ? segments[*found] : segments.emplace_back(piece);
        segment.lastEdge = std::uint32_t(e);
        if (i + 1 == points.size()) (flipped ? segment.headAtFrom : segment.headAtTo) = true;
        if (i == 1 && bus) (flipped ? segment.slashAtTo : segment.slashAtFrom) = true;
      }
    }
  }
  return segments;
}

std::vector<std::size_t> RTLSpatialIndex::labelledEdges(const RTLGraph& graph) {
  std::vector<std::size_t> labelled;
  std::set<RTLPin> pins;
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& edge = graph.edges[e];
    if (!edge.points.empty() && !edge.netName.empty() && !edge.netName.starts_with('$') && pins.insert(edge.from).second)
      labelled.push_back(e);
  }
  return labelled;
}

RTLSpatialIndex::RTLSpatialIndex(const RTLGraph& graph, double edgeMargin, double nodeMargin)
    : nodeCount_(graph.nodes.size()), segments_(distinctSegments(graph)), labels_(labelledEdges(graph)) {
  Extent extent;
  for (const auto& node : graph.nodes) {
    extent.add(node.frame.x, node.frame.y);
    extent.add(node.frame.maxX(), node.frame.maxY());
  }
  for (const auto& segment : segments_) {
    extent.add(segment.from.x, segment.from.y);
    extent.add(segment.to.x, segment.to.y);
  }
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
  for (std::size_t s = 0; s < segments_.size(); ++s) {
    const auto& [a, b] = std::pair{segments_[s].from, segments_[s].to};
    eachCell(std::min(a.x, b.x) - edgeMargin, std::min(a.y, b.y) - edgeMargin, std::max(a.x, b.x) + edgeMargin,
             std::max(a.y, b.y) + edgeMargin, [&](Cell& cell) { addOnce(cell.segments, std::uint32_t(s)); });
  }
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const auto& f = graph.nodes[n].frame;
    eachCell(f.x - nodeMargin, f.y - nodeMargin, f.maxX() + nodeMargin, f.maxY() + nodeMargin,
             [&](Cell& cell) { addOnce(cell.nodes, std::uint32_t(n)); });
  }
  for (const std::size_t e : labels_) {
    longestLabel_ = std::max(longestLabel_, graph.edges[e].label().size());
    const RTLPoint p = graph.edges[e].points.front();
    eachCell(p.x, p.y, p.x, p.y, [&](Cell& cell) { cell.labels.push_back(std::uint32_t(e)); });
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

// A view of most of the drawing takes everything: gathering and sorting
// the cells' lists would cost more than the plain list.
bool RTLSpatialIndex::coversMost(Range columns, Range rows) const {
  return (columns.last - columns.first + 1) * (rows.last - rows.first + 1) * 2 > cells_.size();
}

template <typename Add>
void RTLSpatialIndex::eachCell(double x0, double y0, double x1, double y1, Add add) {
  const auto [c0, c1] = columns(x0, x1);
  const auto [r0, r1] = rows(y0, y1);
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c) add(cells_[r * columnCount_ + c]);
}

namespace {

/// The indexes below `count` that `lists` hold, each once and ascending:
/// a frame of a large design gathers hundreds of thousands, many of them
/// several times, and marking them costs a fraction of sorting them.
template <typename Lists>
std::vector<std::size_t> ascendingOnce(const Lists& lists, std::size_t count) {
  std::vector<std::uint64_t> marks((count + 63) / 64);
  for (const auto* list : lists)
    for (const std::uint32_t i : *list) marks[i / 64] |= std::uint64_t(1) << (i % 64);
  std::vector<std::size_t> out;
  for (std::size_t w = 0; w < marks.size(); ++w)
    for (std::uint64_t bits = marks[w]; bits; bits &= bits - 1) out.push_back(w * 64 + std::size_t(std::countr_zero(bits)));
  return out;
}

}  // namespace

RTLSpatialIndex::Hits RTLSpatialIndex::near(const RTLRect& area) const {
  Hits hits;
  const auto cs = columns(area.x, area.maxX());
  const auto rs = rows(area.y, area.maxY());
  if (coversMost(cs, rs)) {
    hits.segments.resize(segments_.size());
    hits.nodes.resize(nodeCount_);
    std::iota(hits.segments.begin(), hits.segments.end(), std::size_t(0));
    std::iota(hits.nodes.begin(), hits.nodes.end(), std::size_t(0));
    return hits;
  }
  std::vector<const std::vector<std::uint32_t>*> segmentLists, nodeLists;
  for (std::size_t r = rs.first; r <= rs.last; ++r)
    for (std::size_t c = cs.first; c <= cs.last; ++c) {
      const Cell& cell = cells_[r * columnCount_ + c];
      segmentLists.push_back(&cell.segments);
      nodeLists.push_back(&cell.nodes);
    }
  hits.segments = ascendingOnce(segmentLists, segments_.size());
  hits.nodes = ascendingOnce(nodeLists, nodeCount_);
  return hits;
}

std::vector<std::size_t> RTLSpatialIndex::labelsNear(const RTLRect& area) const {
  const auto cs = columns(area.x, area.maxX());
  const auto rs = rows(area.y, area.maxY());
  if (coversMost(cs, rs)) return labels_;
  std::vector<std::size_t> labels;
  for (std::size_t r = rs.first; r <= rs.last; ++r)
    for (std::size_t c = cs.first; c <= cs.last; ++c) {
      const Cell& cell = cells_[r * columnCount_ + c];
      labels.insert(labels.end(), cell.labels.begin(), cell.labels.end());
    }
  std::ranges::sort(labels);  // each label lies in one cell
  return labels;
}

}  // namespace quarnel
