#pragma once
// One module of a synthesized design as a diagram: port and cell nodes and
// the connections from driving pins to driven pins.

#include "rtl/RTLNode.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct RTLEdge {
  RTLPin from;
  RTLPin to;
  std::int64_t width = 1;  ///< distinct bits joining the two pins
  RTLName netName;         ///< net of the first bit that made the edge
  std::vector<RTLPoint> points;

  /// The net's name, with its range when wider than one bit.
  std::string label() const;
  /// `label().size()`, without making it.
  std::size_t labelSize() const;
  /// `label()` of the net's readable name, as the diagram shows it.
  std::string readableLabel() const;
  /// "<from node>.<from pin>><to node>.<to pin>", made on each call: ids
  /// of cells with long names are long, and graphs keep none of them.
  std::string id() const;
  /// Whether `id()` is `text`, without making it.
  bool hasId(std::string_view text) const;
  friend bool operator==(const RTLEdge&, const RTLEdge&) = default;
};

struct RTLGraph {
  std::string moduleName;
  bool isTop = false;
  std::vector<RTLNode> nodes;  ///< ports by name, then cells by name
  std::vector<RTLEdge> edges;  ///< in creation order
  RTLSize size;

  /// The topmost node whose frame contains the point.
  const RTLNode* nodeAt(RTLPoint point) const;
  /// The topmost edge with a segment within `tolerance` of the point.
  const RTLEdge* edgeNear(RTLPoint point, double tolerance) const;
  std::vector<const RTLEdge*> edgesTouching(std::string_view nodeId) const;
  std::size_t cellCount() const;
  std::size_t registerCount() const;
  /// Nets by their driving pins: a net that fans out to several loads is
  /// several edges but one net.
  std::size_t netCount() const;
  /// The driving pin of each edge as a number, one per distinct pin in
  /// order of first use: what groups the edges of a net.
  struct Drivers {
    std::vector<std::uint32_t> ofEdge;
    std::size_t count = 0;
  };
  Drivers drivers() const;
  /// The whole diagram as a standalone SVG document in fixed light colours;
  /// names from the netlist are escaped for XML.
  std::string svg() const;

  friend bool operator==(const RTLGraph&, const RTLGraph&) = default;
};

}  // namespace quarnel
