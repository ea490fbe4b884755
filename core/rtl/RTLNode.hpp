#pragma once
// A port or a cell of an RTL diagram, and how a cell's type text is shown.

#include "rtl/RTLGeometry.hpp"
#include "rtl/RTLName.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// One end of an edge: a pin of a cell, or a port node by the port's name.
struct RTLPin {
  RTLName node;  ///< the node's id, shared with the node
  std::string pin;
  friend bool operator==(const RTLPin&, const RTLPin&) = default;
  friend auto operator<=>(const RTLPin&, const RTLPin&) = default;
};

struct RTLNode {
  /// The first three are port kinds, the rest cell kinds.
  enum class Kind { inputPort, outputPort, inoutPort, register_, lut, carry, ram, io, instance, generic };

  RTLName id;  ///< "port:" or "cell:" followed by the name
  Kind kind = Kind::generic;
  RTLName name;          ///< exactly as in the netlist; shares the id's text
  std::string cellType;  ///< display form; empty for ports
  std::int64_t width = 1;  ///< bits of a port; 1 for a cell
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  RTLRect frame;

  bool isPort() const { return isPortKind(kind); }
  static bool isPortKind(Kind k) { return k == Kind::inputPort || k == Kind::outputPort || k == Kind::inoutPort; }

  /// The title: the display type of a cell, or a port's name with its range.
  std::string label() const;
  /// The second line: the cell's name, shortened for generated names.
  std::string subtitle() const;
  /// The two pieces of `subtitle()`, within the name.
  std::pair<std::string_view, std::string_view> subtitleParts() const;

  /// The kind that a primitive or internal cell type is drawn as; it never
  /// gives `instance` (that depends on the netlist's modules).
  static Kind kindForCellType(std::string_view type);
  /// A type as shown: without a leading backslash, a parameterised copy of
  /// a module as its name followed by readable parameter values.
  static std::string displayCellType(std::string_view type);
  /// NAME=WIDTH'BITS as NAME=value when the bits are a plain binary number.
  static std::string formatParameter(std::string_view parameter);

  friend bool operator==(const RTLNode&, const RTLNode&) = default;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::RTLPin> {
  std::size_t operator()(const quarnel::RTLPin& p) const noexcept {
    const std::size_t h = std::hash<quarnel::RTLName>{}(p.node);
    return h ^ (std::hash<std::string>{}(p.pin) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  }
};
