#include "rtl/RTLLayoutEngine.hpp"

#include "support/WorkSharing.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <unordered_map>

// The layout follows the layered method of Sugiyama, Tagawa and Toda,
// "Methods for visual understanding of hierarchical system structures"
// (IEEE SMC 11(2), 1981): cycles broken by depth-first search, longest-path
// layering, then a fixed number of barycentre ordering sweeps, which keeps
// the whole run near-linear in the size of the netlist. Channel tracks per
// driver pin follow the usual orthogonal routing of schematic drawings.

namespace quarnel {

namespace {

using RTLNodeKind = RTLNode::Kind;

bool leftAligned(RTLNodeKind k) { return k == RTLNodeKind::inputPort || k == RTLNodeKind::inoutPort; }

/// The characters of `text`, counted up to `limit` at most.
std::size_t characterCount(std::string_view text, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count >= limit) break;
  return count;
}

constexpr std::size_t none = RTLLayoutEngine::unknown;
/// Edges worth a thread of their own: a large design's tens of thousands.
constexpr std::size_t edgesPerThread = 20000;

void assignPositions(const std::vector<std::size_t>& column, std::vector<double>& position) {
  const std::size_t n = column.size();
  for (std::size_t j = 0; j < n; ++j) position[column[j]] = n == 1 ? 0.5 : double(j) / double(n - 1);
}

double pinFraction(const std::vector<std::string>& pins, std::string_view pin) {
  const auto it = std::ranges::find(pins, pin);
  const std::size_t i = it == pins.end() ? 0 : std::size_t(it - pins.begin());
  return double(i + 1) / double(pins.size() + 1);
}

RTLPoint sourceAnchor(const RTLNode& node, std::string_view pin) {
  return {node.frame.maxX(), node.frame.y + node.frame.height * pinFraction(node.outputs, pin)};
}

RTLPoint targetAnchor(const RTLNode& node, std::string_view pin) {
  return {node.frame.x, node.frame.y + node.frame.height * pinFraction(node.inputs, pin)};
}

// In place: a route per edge, and a second list per edge was most of
// the routing's allocations.
void removeRepeatedPoints(std::vector<RTLPoint>& points) {
  const auto first = points.begin();
  const auto last = std::unique(first, points.end());
  if (last - first >= 2) points.erase(last, points.end());
}

/// The links that leave each node, in link order, as one flat list: a
/// list per node was most of the ordering's allocations.
struct Outgoing {
  std::vector<std::size_t> start;  ///< per node, into `links`, and one past the last
  std::vector<std::size_t> links;  ///< positions in the links

  Outgoing(std::size_t nodeCount, const RTLLayoutEngine::Links& all) : start(nodeCount + 1, 0), links(all.size()) {
    for (const auto& link : all) ++start[link.first + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::size_t> filled(start.begin(), start.end() - 1);
    for (std::size_t l = 0; l < all.size(); ++l) links[filled[all[l].first]++] = l;
  }
  std::size_t count(std::size_t node) const { return start[node + 1] - start[node]; }
};

}  // namespace

RTLSize RTLLayoutEngine::nodeSize(const RTLNode& node) const {
  // Counted where the texts lie, a cell's title being its type and its
  // subtitle two pieces of its name; and only as far as the widest box,
  // past which more characters change nothing: names of synthesized cells
  // run to kilobytes.
  const auto enough = [&](double characterWidth) {
    const double count = maximumNodeWidth / characterWidth;
    return characterWidth > 0 && count >= 0 && count < 1e9 ? std::size_t(count) + 2
                                                            : std::numeric_limits<std::size_t>::max();
  };
  const std::size_t titleLimit = enough(titleCharacterWidth), subtitleLimit = enough(subtitleCharacterWidth);
  const std::size_t title =
      node.isPort() ? characterCount(node.label(), titleLimit) : characterCount(node.cellType, titleLimit);
  const auto [head, tail] = node.subtitleParts();
  const std::size_t headCount = characterCount(head, subtitleLimit);
  const std::size_t subtitle = headCount >= subtitleLimit ? headCount : headCount + characterCount(tail, subtitleLimit - headCount);
  const double text = std::max(double(title) * titleCharacterWidth, double(subtitle) * subtitleCharacterWidth);
  if (node.isPort())
    return {std::min(std::max(portMinimumSize.width, text + 30), maximumNodeWidth), portMinimumSize.height};
  const double pins = double(std::max(node.inputs.size(), node.outputs.size()) + 1);
  return {std::min(std::max(cellMinimumSize.width, text + 20), maximumNodeWidth),
          std::max(cellMinimumSize.height, pins * pinSpacing)};
}

std::vector<bool> RTLLayoutEngine::backEdges(const std::vector<RTLNode>& nodes, const Links& links) {
  const Outgoing outgoing(nodes.size(), links);
  std::vector<Mark> mark(nodes.size(), Mark::new_);
  std::vector<bool> back(links.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  auto search = [&](std::size_t start) {
    if (mark[start] != Mark::new_) return;
    mark[start] = Mark::active;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == outgoing.count(node)) {
        mark[node] = Mark::done;
        stack.pop_back();
        continue;
      }
      const std::size_t link = outgoing.links[outgoing.start[node] + next++];
      const std::size_t target = links[link].second;
      if (mark[target] == Mark::new_) {
        mark[target] = Mark::active;
        stack.emplace_back(target, 0);
      } else if (mark[target] == Mark::active) {
        back[link] = true;
      }
    }
  };
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (leftAligned(nodes[i].kind)) search(i);
  for (std::size_t i = 0; i < nodes.size(); ++i) search(i);
  return back;
}

std::vector<std::size_t> RTLLayoutEngine::layers(const std::vector<RTLNode>& nodes, const Links& acyclicLinks) {
  const std::size_t n = nodes.size();
  std::vector<std::size_t> inDegree(n, 0), layer(n);
  const Outgoing successors(n, acyclicLinks);
  for (const auto& link : acyclicLinks) ++inDegree[link.second];
  for (std::size_t i = 0; i < n; ++i) layer[i] = leftAligned(nodes[i].kind) ? 0 : 1;
  // First in, first out; every node enters once.
  std::vector<std::size_t> queue;
  queue.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (inDegree[i] == 0) queue.push_back(i);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t f = queue[head];
    for (std::size_t k = successors.start[f]; k < successors.start[f + 1]; ++k) {
      const std::size_t s = acyclicLinks[successors.links[k]].second;
      layer[s] = std::max(layer[s], layer[f] + 1);
      if (--inDegree[s] == 0) queue.push_back(s);
    }
  }
  std::size_t outputLayer = 1;  // one after the last cell
  for (std::size_t i = 0; i < n; ++i)
    if (!nodes[i].isPort()) outputLayer = std::max(outputLayer, layer[i] + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (leftAligned(nodes[i].kind)) layer[i] = 0;
    else if (nodes[i].kind == RTLNodeKind::outputPort) layer[i] = outputLayer;
  }
  std::vector<std::size_t> distinct = layer;
  std::ranges::sort(distinct);
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (auto& l : layer) l = std::size_t(std::ranges::lower_bound(distinct, l) - distinct.begin());
  return layer;
}

std::vector<std::vector<std::size_t>> RTLLayoutEngine::orderColumns(const std::vector<std::size_t>& layers,
                                                                    const Links& links, std::size_t nodeCount) const {
  const std::size_t columnCount = nodeCount == 0 ? 0 : *std::ranges::max_element(layers) + 1;
  std::vector<std::vector<std::size_t>> columns(columnCount);
  for (std::size_t i = 0; i < nodeCount; ++i) columns[layers[i]].push_back(i);
  // The neighbours of every node in earlier and in later columns, each in
  // link order, as flat lists: the sweeps below read them many times.
  struct Sides {
    std::vector<std::size_t> start;  ///< per node and side, into `nodes`; side 0 earlier, 1 later
    std::vector<std::size_t> nodes;
  } sides{std::vector<std::size_t>(2 * nodeCount + 1, 0), {}};
  const auto side = [&](std::size_t node, std::size_t other) { return 2 * node + (layers[other] > layers[node]); };
  for (const auto& [a, b] : links)
    if (layers[a] != layers[b]) ++sides.start[side(a, b) + 1], ++sides.start[side(b, a) + 1];
  std::partial_sum(sides.start.begin(), sides.start.end(), sides.start.begin());
  sides.nodes.resize(sides.start.back());
  std::vector<std::size_t> filled(sides.start.begin(), sides.start.end() - 1);
  for (const auto& [a, b] : links)
    if (layers[a] != layers[b]) sides.nodes[filled[side(a, b)]++] = b, sides.nodes[filled[side(b, a)]++] = a;
  std::vector<double> position(nodeCount, 0);
  for (const auto& column : columns) assignPositions(column, position);

  // Barycentre heuristic: a node moves to the mean position of its
  // neighbours on one side; a stable sort keeps ties in their order.
  std::vector<std::pair<double, std::size_t>> keyed;
  auto reorderColumn = [&](std::size_t c, bool earlierSide) {
    auto& column = columns[c];
    keyed.clear();
    for (std::size_t node : column) {
      const std::size_t at = 2 * node + (earlierSide ? 0 : 1);
      double sum = 0;
      for (std::size_t k = sides.start[at]; k < sides.start[at + 1]; ++k) sum += position[sides.nodes[k]];
      const std::size_t count = sides.start[at + 1] - sides.start[at];
      keyed.emplace_back(count ? sum / double(count) : position[node], node);
    }
    // Once the sweeps settle most columns are in order already, which a
    // check finds for a fraction of what a sort costs.
    const auto key = &std::pair<double, std::size_t>::first;
    if (!std::ranges::is_sorted(keyed, {}, key)) std::ranges::stable_sort(keyed, {}, key);
    for (std::size_t j = 0; j < column.size(); ++j) column[j] = keyed[j].second;
    assignPositions(column, position);
  };
  for (int sweep = 0; sweep < orderingSweeps && columnCount > 1; ++sweep) {
    for (std::size_t c = 1; c < columnCount; ++c) reorderColumn(c, true);
    for (std::size_t c = columnCount - 1; c-- > 0;) reorderColumn(c, false);
  }
  return columns;
}

namespace {

/// Numbers of keys in an open-addressed table, which allocates nothing per
/// key: tables of nodes keyed by name were most of the wiring's time.
class NumberTable {
 public:
  explicit NumberTable(std::size_t keys)
      : slots_(std::bit_ceil(2 * keys + 2), 0), shift_(64 - std::countr_zero(slots_.size())) {}
  /// The number + 1 of the key with `hash` that `same(number)` accepts,
  /// or the 0 of an empty slot to set for it.
  template <class Same>
  std::uint32_t& slot(std::size_t hash, Same same) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = (std::uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> shift_;; s = (s + 1) & mask)
      if (slots_[s] == 0 || same(slots_[s] - 1)) return slots_[s];
  }

 private:
  std::vector<std::uint32_t> slots_;
  int shift_;
};

}  // namespace

RTLLayoutEngine::Wiring RTLLayoutEngine::wiring(const RTLGraph& graph) {
  const auto& nodes = graph.nodes;
  NumberTable index(nodes.size());
  const auto node = [&](const RTLName& id) -> std::uint32_t& {
    return index.slot(id.hash(), [&](std::uint32_t n) { return nodes[n].id == id; });
  };
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (auto& slot = node(nodes[i].id); slot == 0) slot = std::uint32_t(i + 1);  // the first of an id
  const auto find = [&](const RTLName& id) {
    const std::uint32_t slot = node(id);
    return slot == 0 ? none : std::size_t(slot - 1);
  };
  // A driving pin is its node and its name; numbered in order of first use.
  NumberTable pins(graph.edges.size());
  std::vector<std::pair<std::size_t, std::string_view>> pinKeys;
  const auto pinNumber = [&](std::size_t from, std::string_view pin) {
    const std::pair key(from, pin);
    auto& slot = pins.slot(std::hash<std::string_view>{}(pin) * 31 + from,
                           [&](std::uint32_t n) { return pinKeys[n] == key; });
    if (slot == 0) pinKeys.push_back(key), slot = std::uint32_t(pinKeys.size());
    return std::size_t(slot - 1);
  };
  Wiring wiring;
  // The table is only read now: a few threads look up the edges' ends.
  wiring.ends.resize(graph.edges.size());
  shareRuns(graph.edges.size(), edgesPerThread, [&](std::size_t, std::size_t first, std::size_t last) {
    for (std::size_t e = first; e < last; ++e)
      wiring.ends[e] = {find(graph.edges[e].from.node), find(graph.edges[e].to.node)};
  });
  wiring.driverPins.reserve(graph.edges.size());
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const std::size_t from = wiring.ends[e].first;
    wiring.driverPins.push_back(from == none ? none : pinNumber(from, graph.edges[e].from.pin));
  }
  return wiring;
}

std::vector<std::size_t> RTLLayoutEngine::gapTrackCounts(const Wiring& wiring, const std::vector<std::size_t>& layers,
                                                         std::size_t columnCount) {
  std::vector<std::vector<std::size_t>> driversPerColumn(columnCount);
  for (std::size_t e = 0; e < wiring.ends.size(); ++e) {
    const auto [from, to] = wiring.ends[e];
    if (from == none || to == none || layers[from] >= layers[to]) continue;
    driversPerColumn[layers[to]].push_back(wiring.driverPins[e]);
  }
  std::vector<std::size_t> counts(columnCount, 0);
  for (std::size_t c = 1; c < columnCount; ++c) {
    auto& drivers = driversPerColumn[c];
    std::ranges::sort(drivers);
    counts[c] = std::size_t(std::unique(drivers.begin(), drivers.end()) - drivers.begin());
  }
  return counts;
}

std::vector<RTLLayoutEngine::Column> RTLLayoutEngine::placeColumns(
    std::vector<RTLNode>& nodes, const std::vector<std::vector<std::size_t>>& columns,
    const std::vector<std::size_t>& trackCounts) const {
  std::vector<double> heights;
  double tallest = 0;
  for (const auto& column : columns) {
    double height = column.empty() ? 0 : double(column.size() - 1) * nodeGap;
    for (std::size_t n : column) height += nodes[n].frame.height;
    heights.push_back(height);
    tallest = std::max(tallest, height);
  }
  std::vector<Column> placed;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const double x = c == 0 ? margin
                            : placed.back().maxX +
                                  std::max(minimumLayerGap, double(trackCounts[c] + 1) * trackSpacing + 24);
    double width = 0;
    for (std::size_t n : columns[c]) width = std::max(width, nodes[n].frame.width);
    double y = margin + (tallest - heights[c]) * 0.5;
    for (std::size_t n : columns[c]) {
      RTLRect& f = nodes[n].frame;
      if (leftAligned(nodes[n].kind)) f.x = x + width - f.width;
      else if (nodes[n].kind == RTLNodeKind::outputPort) f.x = x;
      else f.x = x + (width - f.width) * 0.5;
      f.y = y;
      y += f.height + nodeGap;
    }
    placed.push_back({x, x + width, c == 0 ? margin : placed.back().maxX});
  }
  return placed;
}

void RTLLayoutEngine::routeEdges(RTLGraph& graph, const Wiring& wiring, const std::vector<std::size_t>& layers,
                                 const std::vector<Column>& columns) const {
  const auto& ends = wiring.ends;
  const auto& nodes = graph.nodes;

  // Channel tracks: the driver pins entering each column from the left,
  // ordered top to bottom so that trunks of a fan-out do not cross. Edges
  // are grouped by column and driver pin by sorting, not by a map per column.
  struct Entering {
    std::size_t column;
    std::size_t pin;
    std::size_t edge;
  };
  std::vector<Entering> entering;
  for (std::size_t e = 0; e < ends.size(); ++e) {
    const auto [from, to] = ends[e];
    if (from != none && to != none && layers[from] < layers[to]) entering.push_back({layers[to], wiring.driverPins[e], e});
  }
  std::ranges::sort(entering, {}, [](const Entering& x) { return std::pair(x.column, x.pin); });
  struct Driver {
    double y;
    std::size_t node;
    std::string_view pin;
    std::size_t first;  ///< the driver's first entry in `entering`
  };
  std::vector<std::size_t> track(ends.size(), 0), trackCount(columns.size(), 0);
  std::vector<Driver> drivers;
  for (std::size_t i = 0; i < entering.size();) {
    const std::size_t column = entering[i].column;
    drivers.clear();
    std::size_t end = i;
    for (; end < entering.size() && entering[end].column == column; ++end) {
      if (end > i && entering[end].pin == entering[end - 1].pin) continue;
      const std::size_t from = ends[entering[end].edge].first;
      const std::string& pin = graph.edges[entering[end].edge].from.pin;
      drivers.push_back({sourceAnchor(nodes[from], pin).y, from, pin, end});
    }
    std::ranges::sort(drivers, [&](const Driver& x, const Driver& y) {
      if (x.y != y.y) return x.y < y.y;
      if (nodes[x.node].id != nodes[y.node].id) return nodes[x.node].id < nodes[y.node].id;
      return x.pin < y.pin;
    });
    for (std::size_t t = 0; t < drivers.size(); ++t)
      for (std::size_t k = drivers[t].first; k < end && entering[k].pin == entering[drivers[t].first].pin; ++k)
        track[entering[k].edge] = t;
    trackCount[column] = drivers.size();
    i = end;
  }

  double lowest = 0;
  for (const auto& n : nodes) lowest = std::max(lowest, n.frame.maxY());
  // Each edge's route is its own once the loops back are numbered: a few
  // threads share them.
  std::vector<std::size_t> loop(ends.size(), 0);
  for (std::size_t e = 0, loops = 0; e < ends.size(); ++e) {
    const auto [from, to] = ends[e];
    if (from != none && to != none && layers[from] >= layers[to]) loop[e] = loops++;
  }
  shareRuns(ends.size(), edgesPerThread, [&](std::size_t, std::size_t first, std::size_t last) {
    for (std::size_t e = first; e < last; ++e) {
      auto& edge = graph.edges[e];
      const auto [from, to] = ends[e];
      if (from == none || to == none) continue;
      const RTLPoint s = sourceAnchor(nodes[from], edge.from.pin);
      const RTLPoint t = targetAnchor(nodes[to], edge.to.pin);
      if (layers[from] < layers[to]) {
        const std::size_t c = layers[to];
        const double index = double(track[e]);
        const double count = double(std::max<std::size_t>(trackCount[c], 1));
        const Column& col = columns[c];
        const double x = col.gapStart + (index + 1) * (col.minX - col.gapStart) / (count + 1);
        edge.points = {s, {x, s.y}, {x, t.y}, t};
        removeRepeatedPoints(edge.points);
      } else {
        const double o = double(loop[e] % 12) * trackSpacing * 0.5;
        const double loopY = from == to ? nodes[from].frame.maxY() + nodeGap * 0.5 : lowest + nodeGap;
        edge.points = {s, {s.x + 12 + o, s.y}, {s.x + 12 + o, loopY + o}, {t.x - 12 - o, loopY + o},
                       {t.x - 12 - o, t.y}, t};
      }
    }
  });
}

void RTLLayoutEngine::normalize(RTLGraph& graph) const {
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  auto include = [&](double x0, double y0, double x1, double y1) {
    minX = std::min(minX, x0), minY = std::min(minY, y0);
    maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
  };
  for (const auto& n : graph.nodes) include(n.frame.x, n.frame.y, n.frame.maxX(), n.frame.maxY());
  for (const auto& e : graph.edges)
    for (const auto& p : e.points) include(p.x, p.y, p.x, p.y);
  const double dx = margin - minX, dy = margin - minY;
  for (auto& n : graph.nodes) n.frame.x += dx, n.frame.y += dy;
  for (auto& e : graph.edges)
    for (auto& p : e.points) p.x += dx, p.y += dy;
  graph.size = {maxX - minX + 2 * margin, maxY - minY + 2 * margin};
}

RTLGraph RTLLayoutEngine::layout(RTLGraph graph) const {
  if (graph.nodes.empty()) return graph;
  const Wiring wired = wiring(graph);
  Links links;
  links.reserve(wired.ends.size());
  for (const auto& [from, to] : wired.ends)
    if (from != none && to != none && from != to) links.emplace_back(from, to);
  for (auto& node : graph.nodes) {
    const RTLSize size = nodeSize(node);
    node.frame = {0, 0, size.width, size.height};
  }
  for (auto& edge : graph.edges) edge.points.clear();
  const auto back = backEdges(graph.nodes, links);
  Links acyclic;
  acyclic.reserve(links.size());
  for (std::size_t l = 0; l < links.size(); ++l)
    if (!back[l]) acyclic.push_back(links[l]);
  const auto layer = layers(graph.nodes, acyclic);
  const auto columns = orderColumns(layer, links, graph.nodes.size());
  const auto tracks = gapTrackCounts(wired, layer, columns.size());
  const auto placed = placeColumns(graph.nodes, columns, tracks);
  routeEdges(graph, wired, layer, placed);
  normalize(graph);
  return graph;
}

}  // namespace quarnel
