#pragma once
// A vendor cell library as synthesis reads it: yosys takes the family's
// models with "read_verilog -lib", as black boxes made of their ports and
// parameters. Lint gets the same, so that a cell is judged by its ports
// alone and no simulation body (a pull-up tested with === 1'bz, a pad
// driven through a tristate) stands in the design's way.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace quarnel {

struct CellStubs {
  /// The library with each module's body left out but for its port,
  /// parameter and function declarations and its directive lines.
  std::string text;
  /// The inout ports of each cell, by the cell's name: a pad's pin, which
  /// the build connects to a top port of any direction.
  std::map<std::string, std::set<std::string>> inoutPorts;
  /// The names of the library's cells.
  std::set<std::string> cells;

  static CellStubs of(std::string_view library);

  friend bool operator==(const CellStubs&, const CellStubs&) = default;
};

}  // namespace quarnel
