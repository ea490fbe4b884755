#include "rtl/RTLSpatialIndex.hpp"

#include "support/WorkSharing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <bit>
#include <span>
#include <tuple>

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

/// One piece of a driver's wiring while the driver's pieces are merged.
/// Along an axis, `from` and `to` are its lower and upper ends.
struct RunPiece {
  /// `loose`: a piece with an end that is no number, kept as it is.
  enum class Line { horizontal, vertical, other, loose };
  Line line = Line::other;
  RTLSpatialIndex::Segment segment;
  std::uint32_t order = 0;  ///< the piece's place in the drawing

  double across() const { return line == Line::horizontal ? segment.from.y : segment.from.x; }
  double low() const { return line == Line::horizontal ? segment.from.x : segment.from.y; }
  double high() const { return line == Line::horizontal ? segment.to.x : segment.to.y; }
  RTLPoint at(double along) const {
    return line == Line::horizontal ? RTLPoint{along, across()} : RTLPoint{across(), along};
  }
  /// Pieces to merge sort together: by line, then along it.
  auto key() const {
    const auto& s = segment;
    if (line == Line::loose) return std::tuple(line, false, 0.0, 0.0, 0.0, 0.0);
    return line == Line::other ? std::tuple(line, s.bus, s.from.x, s.from.y, s.to.x, s.to.y)
                               : std::tuple(line, s.bus, across(), low(), 0.0, 0.0);
  }
};

RunPiece runPiece(RTLPoint a, RTLPoint b, bool bus, bool headAtB, bool slashAtA, std::size_t edge,
                  std::uint32_t order) {
  const bool flipped = before(b, a);
  RunPiece piece{RunPiece::Line::other, {flipped ? b : a, flipped ? a : b, bus}, order};
  auto& s = piece.segment;
  (flipped ? s.headAtFrom : s.headAtTo) = headAtB;
  (flipped ? s.slashAtTo : s.slashAtFrom) = slashAtA;
  s.lastEdge = std::uint32_t(edge);
  const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
  if (!finite) piece.line = RunPiece::Line::loose;
  else if (a.y == b.y && a.x != b.x) piece.line = RunPiece::Line::horizontal;
  else if (a.x == b.x && a.y != b.y) piece.line = RunPiece::Line::vertical;
  return piece;
}

struct Placed {
  std::uint32_t order;
  RTLSpatialIndex::Segment segment;
};

/// Equal pieces off the axes as one segment.
void mergeEqual(std::span<const RunPiece> group, std::vector<Placed>& out) {
  Placed merged{group.front().order, group.front().segment};
  for (const RunPiece& piece : group.subspan(1)) {
    const auto& s = piece.segment;
    auto& m = merged.segment;
    merged.order = std::min(merged.order, piece.order);
    m.lastEdge = std::max(m.lastEdge, s.lastEdge);
    m.headAtFrom |= s.headAtFrom, m.headAtTo |= s.headAtTo, m.slashAtFrom |= s.slashAtFrom, m.slashAtTo |= s.slashAtTo;
  }
  out.push_back(merged);
}

/// Overlapping pieces along one line, sorted by their lower ends, cut at
/// every end of any of them: each stretch between two ends is one segment,
/// carrying the topmost edge and the earliest place of those covering it.
/// A fan-out's wires start together and end apart, so a far view crosses
/// one piece of a line where it used to cross one per load.
/// A priority queue over storage it borrows, kept between lines so that
/// a line of a few pieces allocates nothing.
template <typename Compare>
struct Heap {
  using Open = std::pair<std::uint32_t, double>;
  std::vector<Open>& items;
  void push(Open item) {
    items.push_back(item);
    std::ranges::push_heap(items, Compare());
  }
  void pop() {
    std::ranges::pop_heap(items, Compare());
    items.pop_back();
  }
  const Open& top() const { return items.front(); }
  bool empty() const { return items.empty(); }
};

struct SplitScratch {
  std::vector<double> ends;
  std::vector<std::ptrdiff_t> placedAt;
  std::vector<std::pair<std::uint32_t, double>> topmost, earliest;
};

void splitAlong(std::span<const RunPiece> group, std::vector<Placed>& out, SplitScratch& scratch) {
  auto& ends = scratch.ends;
  ends.clear();
  for (const RunPiece& piece : group) ends.push_back(piece.low()), ends.push_back(piece.high());
  std::ranges::sort(ends);
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  const auto endIndex = [&](double along) { return std::size_t(std::ranges::lower_bound(ends, along) - ends.begin()); };
  // Pieces still open over the stretch, by topmost edge and by earliest
  // place; those that closed leave when they come to the top.
  scratch.topmost.clear(), scratch.earliest.clear();
  Heap<std::ranges::less> topmost{scratch.topmost};
  Heap<std::ranges::greater> earliest{scratch.earliest};
  auto& placedAt = scratch.placedAt;
  placedAt.assign(ends.size(), -1);
  std::size_t next = 0;
  for (std::size_t j = 0; j + 1 < ends.size(); ++j) {
    for (; next < group.size() && group[next].low() <= ends[j]; ++next) {
      topmost.push({group[next].segment.lastEdge, group[next].high()});
      earliest.push({group[next].order, group[next].high()});
    }
    while (!topmost.empty() && topmost.top().second <= ends[j]) topmost.pop();
    while (!earliest.empty() && earliest.top().second <= ends[j]) earliest.pop();
    if (topmost.empty()) continue;
    RTLSpatialIndex::Segment stretch{group.front().at(ends[j]), group.front().at(ends[j + 1]), group.front().segment.bus};
    stretch.lastEdge = topmost.top().first;
    placedAt[j] = std::ptrdiff_t(out.size());
    out.push_back({earliest.top().first, stretch});
  }
  for (const RunPiece& piece : group) {
    const auto& s = piece.segment;
    auto& first = out[std::size_t(placedAt[endIndex(piece.low())])].segment;
    auto& last = out[std::size_t(placedAt[endIndex(piece.high()) - 1])].segment;
    first.headAtFrom |= s.headAtFrom, first.slashAtFrom |= s.slashAtFrom;
    last.headAtTo |= s.headAtTo, last.slashAtTo |= s.slashAtTo;
  }
}

/// Merges the pieces of each driver in `byDriver` (the edges of one
/// driver together) into `placed`.
void placeDrivers(const std::vector<RTLEdge>& edges, const std::vector<std::uint32_t>& driverOf,
                  std::span<const std::size_t> byDriver, const std::vector<std::uint32_t>& firstPiece,
                  std::vector<Placed>& placed) {
  std::vector<RunPiece> pieces;
  SplitScratch scratch;
  // Merging leaves about as many segments as there were pieces.
  std::size_t pieceCount = 0;
  for (const std::size_t e : byDriver) pieceCount += std::max<std::size_t>(edges[e].points.size(), 1) - 1;
  placed.reserve(pieceCount);
  for (std::size_t first = 0, last = 0; first < byDriver.size(); first = last) {
    pieces.clear();
    for (last = first; last < byDriver.size() && driverOf[byDriver[last]] == driverOf[byDriver[first]]; ++last) {
      const std::size_t e = byDriver[last];
      const auto& points = edges[e].points;
      const bool bus = edges[e].width >= 2;
      for (std::size_t i = 1; i < points.size(); ++i)
        pieces.push_back(runPiece(points[i - 1], points[i], bus, i + 1 == points.size(), i == 1 && bus, e,
                                  firstPiece[e] + std::uint32_t(i - 1)));
    }
    std::ranges::stable_sort(pieces, {}, &RunPiece::key);
    for (std::size_t g = 0, end = 0; g < pieces.size(); g = end) {
      const auto key = pieces[g].key();
      const auto line = pieces[g].line;
      const bool along = line == RunPiece::Line::horizontal || line == RunPiece::Line::vertical;
      for (end = g + 1; end < pieces.size() && line != RunPiece::Line::loose; ++end) {
        const auto next = pieces[end].key();
        if (along ? std::get<0>(next) != std::get<0>(key) || std::get<1>(next) != std::get<1>(key) ||
                        std::get<2>(next) != std::get<2>(key)
                  : next != key)
          break;
      }
      const std::span group(pieces.begin() + std::ptrdiff_t(g), pieces.begin() + std::ptrdiff_t(end));
      along ? splitAlong(group, placed, scratch) : mergeEqual(group, placed);
    }
  }
}

}  // namespace

// The loads of one driver share its route: their pieces are merged, and
// cut where they overlap. Two drivers' wires meet only where they cross,
// so what is left twice is rare and draws the same.
std::vector<RTLSpatialIndex::Segment> RTLSpatialIndex::distinctSegments(const RTLGraph& graph) {
  return distinctSegments(graph, graph.drivers());
}

std::vector<RTLSpatialIndex::Segment> RTLSpatialIndex::distinctSegments(const RTLGraph& graph,
                                                                         const RTLGraph::Drivers& drivers) {
  const auto& edges = graph.edges;
  const auto& driverOf = drivers.ofEdge;
  // The edges of each driver together, drivers in order of first use, by
  // their numbers rather than by sorting: names of synthesized cells are
  // long, and comparing them was most of the work.
  std::vector<std::size_t> byDriver(edges.size());
  {
    std::vector<std::size_t> starts(drivers.count + 1, 0);
    for (const std::uint32_t d : driverOf) ++starts[d + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    for (std::size_t e = 0; e < edges.size(); ++e) byDriver[starts[driverOf[e]]++] = e;
  }
  std::vector<std::uint32_t> firstPiece(edges.size() + 1);
  for (std::size_t e = 0; e < edges.size(); ++e)
    firstPiece[e + 1] = firstPiece[e] + std::uint32_t(std::max<std::size_t>(edges[e].points.size(), 1) - 1);
  // Drivers are merged apart from each other, so a few threads take runs
  // of them; each run's pieces land in their own list, which in the runs'
  // order is the list one thread would have made.
  const std::size_t threads = threadsFor(edges.size(), 20000), runs = threads == 1 ? 1 : threads * 4;
  std::vector<std::size_t> bounds{0};
  for (std::size_t k = 1; k < runs; ++k) {
    std::size_t at = std::max(bounds.back(), byDriver.size() * k / runs);
    while (at > 0 && at < byDriver.size() && driverOf[byDriver[at]] == driverOf[byDriver[at - 1]]) ++at;
    bounds.push_back(at);
  }
  bounds.push_back(byDriver.size());
  std::vector<std::vector<Placed>> placed(runs);
  shareWork(runs, threads, [&](std::size_t run, std::size_t) {
    placeDrivers(edges, driverOf, std::span(byDriver).subspan(bounds[run], bounds[run + 1] - bounds[run]),
                 firstPiece, placed[run]);
    return true;
  });
  std::vector<std::size_t> firstOfRun{0};
  for (const auto& list : placed) firstOfRun.push_back(firstOfRun.back() + list.size());
  // In the order the nets first draw them, ties as made: sorting the
  // places with their positions moves a word where a segment is many.
  std::vector<std::uint64_t> keys;
  keys.reserve(firstOfRun.back());
  for (std::size_t run = 0; run < runs; ++run)
    for (std::size_t i = 0; i < placed[run].size(); ++i)
      keys.push_back(std::uint64_t(placed[run][i].order) << 32 | (firstOfRun[run] + i));
  std::ranges::sort(keys);
  std::vector<Segment> segments;
  segments.reserve(keys.size());
  for (const std::uint64_t key : keys) {
    const std::size_t i = key & 0xffffffffu;
    const std::size_t run = std::size_t(std::ranges::upper_bound(firstOfRun, i) - firstOfRun.begin()) - 1;
    segments.push_back(placed[run][i - firstOfRun[run]].segment);
  }
  return segments;
}

std::vector<std::size_t> RTLSpatialIndex::labelledEdges(const RTLGraph& graph) {
  return labelledEdges(graph, graph.drivers());
}

std::vector<std::size_t> RTLSpatialIndex::labelledEdges(const RTLGraph& graph, const RTLGraph::Drivers& drivers) {
  std::vector<std::size_t> labelled;
  std::vector<bool> named(drivers.count, false);
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& edge = graph.edges[e];
    if (edge.points.empty() || edge.netName.empty() || edge.netName.starts_with('$')) continue;
    if (!named[drivers.ofEdge[e]]) named[drivers.ofEdge[e]] = true, labelled.push_back(e);
  }
  return labelled;
}

RTLSpatialIndex::RTLSpatialIndex(const RTLGraph& graph, double edgeMargin, double nodeMargin)
    : nodeCount_(graph.nodes.size()) {
  const auto drivers = graph.drivers();
  netCount_ = drivers.count;
  segments_ = distinctSegments(graph, drivers);
  labels_ = labelledEdges(graph, drivers);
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
    longestLabel_ = std::max(longestLabel_, graph.edges[e].labelSize());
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
/// several times, and marking them costs a fraction of sorting them. A
/// few, as near a click or a label, are sorted instead: marks cost a pass
/// over a word per 64 of the whole drawing's, which a sort of n costs
/// about n log n, so only a few hundred of a large drawing sort faster.
template <typename Lists>
std::vector<std::size_t> ascendingOnce(const Lists& lists, std::size_t count) {
  std::size_t total = 0;
  for (const auto* list : lists) total += list->size();
  if (total * 1024 < count) {
    std::vector<std::size_t> out;
    out.reserve(total);
    for (const auto* list : lists) out.insert(out.end(), list->begin(), list->end());
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  std::vector<std::uint64_t> marks((count + 63) / 64);
  for (const auto* list : lists)
    for (const std::uint32_t i : *list) marks[i / 64] |= std::uint64_t(1) << (i % 64);
  std::vector<std::size_t> out;
  for (std::size_t w = 0; w < marks.size(); ++w)
    for (std::uint64_t bits = marks[w]; bits; bits &= bits - 1) out.push_back(w * 64 + std::size_t(std::countr_zero(bits)));
  return out;
}

}  // namespace

std::vector<std::size_t> RTLSpatialIndex::gathered(const RTLRect& area, std::vector<std::uint32_t> Cell::*list,
                                                   std::size_t count) const {
  const auto cs = columns(area.x, area.maxX());
  const auto rs = rows(area.y, area.maxY());
  if (coversMost(cs, rs)) {
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), std::size_t(0));
    return all;
  }
  std::vector<const std::vector<std::uint32_t>*> lists;
  for (std::size_t r = rs.first; r <= rs.last; ++r)
    for (std::size_t c = cs.first; c <= cs.last; ++c) lists.push_back(&(cells_[r * columnCount_ + c].*list));
  return ascendingOnce(lists, count);
}

RTLSpatialIndex::Hits RTLSpatialIndex::near(const RTLRect& area) const {
  return {gathered(area, &Cell::segments, segments_.size()), gathered(area, &Cell::nodes, nodeCount_)};
}

std::vector<std::size_t> RTLSpatialIndex::nodesNear(const RTLRect& area) const {
  return gathered(area, &Cell::nodes, nodeCount_);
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
