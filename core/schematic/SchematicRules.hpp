#pragma once
// The circuit rules of a schematic turned into Verilog: which parts are
// left out as support parts, which nets are ground or supply, which pins
// drive a net, and what will not behave on an FPGA as it did on the board.

#include "schematic/KiCadNetlist.hpp"
#include "schematic/SchematicPartModel.hpp"
#include "schematic/SchematicReport.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct SchematicRules {
  enum class PowerLevel { ground, supply };
  /// A schematic part that has a model.
  struct Part {
    KiCadNetlist::Component component;
    SchematicPartModel model;
    friend bool operator==(const Part&, const Part&) = default;
  };
  using PartsByReference = std::map<std::string, const Part*, std::less<>>;

  /// The model a component answers to: its symbol's logic part number,
  /// else its value's; nothing with `unmapped` false for a support part.
  struct Lookup {
    const SchematicPartModel* model = nullptr;
    bool unmapped = false;
  };
  static Lookup lookup(const KiCadNetlist& netlist, const KiCadNetlist::Component& component,
                       const SchematicModels& models);
  static bool isSupportPart(const KiCadNetlist& netlist, const KiCadNetlist::Component& component);
  static std::optional<PowerLevel> powerLevel(std::string_view netName);
  /// From the name and the pins; power pins on a net named neither way
  /// raise `unknownPowerNet` into `issues` and count as supply.
  static std::optional<PowerLevel> netPowerLevel(const KiCadNetlist::Net& net,
                                                 std::vector<SchematicReport::Issue>& issues);
  static std::vector<const KiCadNetlist::Node*> drivers(const KiCadNetlist::Net& net, const PartsByReference& parts);
  /// The clock, asynchronous-input and open-collector issues.
  static std::vector<SchematicReport::Issue> check(const KiCadNetlist& netlist, const std::vector<Part>& parts,
                                                   const std::set<std::string>& inputPortNets,
                                                   const std::set<std::string>& powerNets);
  static std::string pinLabel(std::string_view reference, std::string_view pin);
};

}  // namespace quarnel
