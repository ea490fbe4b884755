/*
 * Answers questions about a module's diagram and renders it as SVG. The order of the node and edge
 * vectors is the drawing order, so hit tests walk them backwards to find what lies on top. Edges
 * are grouped into nets by their driving pin, both when counting nets and when the SVG decides
 * which edges get a label. Lookups return pointers into the graph's own vectors, which hold only
 * until those vectors change.
 */
#include "rtl/RTLGraph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace quarnel {

namespace {

/// What follows a net's name in its label.
std::string rangeText(std::int64_t width) { return width < 2 ? std::string() : fmt::format("[{}:0]", width - 1); }

}  // namespace

std::string RTLEdge::label() const { return netName.str() + rangeText(width); }

// Has to add up the same two parts as the label method, or the sizes drift apart.
std::size_t RTLEdge::labelSize() const { return netName.size() + rangeText(width).size(); }

std::string RTLEdge::readableLabel() const { return RTLName::readable(netName.view()) + rangeText(width); }

std::string RTLEdge::id() const {
  return fmt::format("{}.{}>{}.{}", from.node.view(), from.pin, to.node.view(), to.pin);
}

// Strips the parts of the id off the front of the text one after another. For an edge from pin Y
// of a to pin A of b, "a.Y>b.A" is used up completely and matches.
bool RTLEdge::hasId(std::string_view text) const {
  for (const std::string_view part : {from.node.view(), std::string_view("."), std::string_view(from.pin),
                                      std::string_view(">"), to.node.view(), std::string_view("."),
                                      std::string_view(to.pin)}) {
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
  }
  // Leftover text means that the id is only a prefix of it, which is no match.
  return text.empty();
}

const RTLNode* RTLGraph::nodeAt(RTLPoint point) const {
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (it->frame.contains(point)) return &*it;
  return nullptr;
}

const RTLEdge* RTLGraph::edgeNear(RTLPoint point, double tolerance) const {
  // An edge with fewer than two points has no segment and is never found.
  for (auto it = edges.rbegin(); it != edges.rend(); ++it)
    for (std::size_t i = 1; i < it->points.size(); ++i)
      if (distanceToSegment(point, it->points[i - 1], it->points[i]) <= tolerance) return &*it;
  return nullptr;
}

std::vector<const RTLEdge*> RTLGraph::edgesTouching(std::string_view nodeId) const {
  std::vector<const RTLEdge*> result;
  // An edge from a node back to itself is listed once, since one test covers both ends.
  for (const auto& edge : edges)
    if (edge.from.node == nodeId || edge.to.node == nodeId) result.push_back(&edge);
  return result;
}

std::size_t RTLGraph::cellCount() const {
  return std::size_t(std::ranges::count_if(nodes, [](const RTLNode& n) { return !n.isPort(); }));
}

std::size_t RTLGraph::registerCount() const {
  return std::size_t(std::ranges::count_if(nodes, [](const RTLNode& n) { return n.kind == RTLNode::Kind::register_; }));
}

std::size_t RTLGraph::netCount() const { return drivers().count; }

RTLGraph::Drivers RTLGraph::drivers() const {
  std::unordered_map<RTLPin, std::uint32_t> numbers;
  numbers.reserve(edges.size());
  Drivers drivers;
  drivers.ofEdge.reserve(edges.size());
  // The map's size is read before the insertion, so a new pin gets the next free number and a
  // known pin keeps its own. Edges driven by pins A, B, A get 0, 1, 0, and the count is 2.
  for (const auto& edge : edges)
    drivers.ofEdge.push_back(numbers.try_emplace(edge.from, std::uint32_t(numbers.size())).first->second);
  drivers.count = numbers.size();
  return drivers;
}

namespace {

std::string xmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going character by character over the input means that the ampersands of the inserted entities
  // aren't escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

const char* svgKindColor(RTLNode::Kind kind) {
  using K = RTLNode::Kind;
  switch (kind) {
    case K::inputPort: case K::outputPort: case K::inoutPort: return "#007AFF";
    case K::register_: return "#28A745";
    case K::lut: return "#AF52DE";
    case K::carry: return "#FF9500";
    case K::ram: return "#FF2D55";
    case K::io: return "#30B0C7";
    case K::instance: return "#5856D6";
    case K::generic: return "#8E8E93";
  }
  // Reached only by a value outside the listed kinds, which is drawn like a generic cell.
  return "#8E8E93";
}

// Needs at least two points, because the arrowhead takes its direction from the last two; the svg
// method skips shorter edges before calling.
void appendEdge(std::string& out, const RTLEdge& edge) {
  const bool bus = edge.width >= 2;
  const char* color = bus ? "#28A745" : "#8A8A8E";
  std::string points;
  for (const auto& p : edge.points) points += fmt::format("{}{},{}", points.empty() ? "" : " ", p.x, p.y);
  out += fmt::format(R"(<polyline points="{}" fill="none" stroke="{}" stroke-width="{}" stroke-linejoin="round"/>)",
                     points, color, bus ? 2 : 1);
  out += '\n';
  const RTLPoint tip = edge.points.back();
  const RTLPoint before = edge.points[edge.points.size() - 2];
  const double angle = std::atan2(tip.y - before.y, tip.x - before.x);
  // The arrowhead's back corners lie 6 units from the tip, at this angle to either side of the
  // last segment. For a segment running right to (100, 50) they are at about (94.6, 52.6) and
  // (94.6, 47.4).
  const double spread = M_PI / 7;
  out += fmt::format(R"(<polygon points="{},{} {},{} {},{}" fill="{}"/>)", tip.x, tip.y,
                     tip.x - 6 * std::cos(angle - spread), tip.y - 6 * std::sin(angle - spread),
                     tip.x - 6 * std::cos(angle + spread), tip.y - 6 * std::sin(angle + spread), color);
  out += '\n';
  // Buses get a short slanted stroke across the start of the line, placed for a first segment that
  // runs to the right.
  if (bus) {
    const RTLPoint first = edge.points.front();
    out += fmt::format(R"(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="{}" stroke-width="1"/>)", first.x + 5,
                       first.y + 4, first.x + 11, first.y - 4, color);
    out += '\n';
  }
}

void appendNode(std::string& out, const RTLNode& node) {
  const auto& f = node.frame;
  const char* color = svgKindColor(node.kind);
  out += fmt::format(
      R"(<g><title>{}</title><rect x="{}" y="{}" width="{}" height="{}" rx="5" fill="{}" fill-opacity="0.14" stroke="{}" stroke-opacity="0.8"/>)",
      xmlEscaped(node.name.view()), f.x, f.y, f.width, f.height, color, color);
  const std::string subtitle = node.subtitle();
  const double middle = f.y + f.height / 2;
  // A lone title has its baseline 4 below the middle; with a subtitle it moves up to make room. In
  // a frame at y 20 with height 40 that is 44 alone, or 38 with the subtitle at 50.
  const double titleY = subtitle.empty() ? middle + 4 : middle - 2;
  out += fmt::format(R"(<text x="{}" y="{}" text-anchor="middle" font-size="11" font-weight="600" fill="#1D1D1F">{}</text>)",
                     f.x + f.width / 2, titleY, xmlEscaped(node.label()));
  if (!subtitle.empty())
    out += fmt::format(R"(<text x="{}" y="{}" text-anchor="middle" font-size="9" fill="#6E6E73">{}</text>)",
                       f.x + f.width / 2, middle + 10, xmlEscaped(subtitle));
  out += "</g>\n";
}

}  // namespace

std::string RTLGraph::svg() const {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)";
  out += '\n';
  out += fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" font-family="Menlo, DejaVu Sans Mono, monospace">)",
      size.width, size.height);
  out += fmt::format("\n<title>{}</title>\n", xmlEscaped(RTLNode::displayCellType(moduleName)));
  out += R"(<rect x="0" y="0" width="100%" height="100%" fill="#FFFFFF"/>)";
  out += '\n';
  // Driving pins whose net already has its name in the drawing, so that a net with several loads
  // is labelled once.
  std::unordered_set<RTLPin> labelled;
  for (const auto& edge : edges) {
    if (edge.points.size() < 2) continue;
    appendEdge(out, edge);
    // The insertion must stay last: an edge with an empty name or one starting with a dollar sign
    // then doesn't use up its pin's label, and a later edge from that pin can still carry it.
    if (edge.netName.empty() || edge.netName.starts_with('$') || !labelled.insert(edge.from).second) continue;
    const RTLPoint first = edge.points.front();
    out += fmt::format(R"(<text x="{}" y="{}" font-size="9" fill="#6E6E73">{}</text>)", first.x + 6, first.y - 4,
                       xmlEscaped(edge.label()));
    out += '\n';
  }
  // Nodes come after all edges, because SVG paints later elements over earlier ones.
  for (const auto& node : nodes) appendNode(out, node);
  out += "</svg>\n";
  return out;
}

}  // namespace quarnel
