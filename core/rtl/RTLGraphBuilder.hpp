#pragma once
// Builds the RTL graphs of a yosys netlist from its records as they are
// read: of each record it keeps only the names, directions and wire
// numbers a diagram needs, so that reading a large netlist costs memory in
// proportion to what is drawn, not to the text.

#include "rtl/RTLGraph.hpp"
#include "rtl/RTLNameArena.hpp"
#include "rtl/YosysNetlistReader.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarnel {

class RTLGraphBuilder final : public YosysNetlistReader::Records {
 public:
  void creator(std::optional<std::string>) override {}
  void module(const std::string& name) override;
  void moduleAttributes(YosysAttributes attributes) override;
  void table(Table table) override;
  void port(const std::string& name, YosysPort port) override;
  void cell(const std::string& name, YosysCell cell) override;
  void net(const std::string& name, YosysNet net) override;
  bool keepsCellAttributes() const override { return false; }

  /// Hands a decoded netlist's records over as a read would.
  void add(const YosysNetlist& netlist);

  /// One graph per design module, the top module first, then by name.
  /// Library primitives that synthesis leaves in the netlist as black
  /// boxes get no graph; cells of their type are drawn as primitives.
  std::vector<RTLGraph> graphs();

  /// The most readable name of every bit: visible before hidden, then
  /// shorter, then first in text order.
  static std::unordered_map<std::int64_t, std::string> netNamesByBit(const std::map<std::string, YosysNet>& netnames);

  /// Into a module's wire numbers: [first, last).
  struct Bits {
    std::uint32_t first = 0, last = 0;
  };
  struct Port {
    std::string name;
    YosysDirection direction = YosysDirection::input;
    std::int64_t width = 0;  ///< constants included
    Bits bits;
  };
  struct Pin {
    std::string name;
    bool output = false;
    Bits bits;
  };
  struct Cell {
    RTLName id;  ///< "cell:" and the name, which the graph's node takes
    std::string type;
    std::vector<Pin> pins;  ///< by name
  };
  struct Net {
    RTLName name;  ///< shared by the edges of the net
    bool hidden = false;
    Bits bits;
  };
  /// A module as kept: records in the order read, only their wire numbers.
  struct Module {
    bool library = false;
    bool top = false;
    std::vector<Port> ports;
    std::vector<Cell> cells;
    std::vector<Net> nets;
    std::vector<std::int64_t> bits;
  };

 private:
  void add(const std::string& name, const YosysModule& module);
  Bits keep(const std::vector<YosysBit>& bits);

  std::map<std::string, Module, std::less<>> modules_;
  Module* module_ = nullptr;
  RTLNameArena names_;
};

}  // namespace quarnel
