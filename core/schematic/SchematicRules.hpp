#pragma once
// The circuit rules of a schematic turned into Verilog: which parts are
// left out as support parts, which nets are ground or supply, which pins
// drive a net, and what will not behave on an FPGA as it did on the board.

#include "schematic/KiCadNetlist.hpp"
#include "schematic/NetlistPins.hpp"
#include "schematic/SchematicPartModel.hpp"
#include "schematic/SchematicReport.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct SchematicRules {
  enum class PowerLevel { ground, supply };
  /// A schematic part that has a model: both are the netlist's and the
  /// models' own, which outlive it.
  struct Part {
    const KiCadNetlist::Component* component = nullptr;
    const SchematicPartModel* model = nullptr;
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
  /// Parameter overrides by reference: name and value, in order.
  using Parameters = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
  struct Findings {
    std::vector<SchematicReport::Issue> issues;
    Parameters parameters;
  };
  /// The clock, asynchronous-input, one-shot and open-collector issues,
  /// and the one-shots' pulse parameters.
  static Findings check(const KiCadNetlist& netlist, const NetlistPins& pinNets, const std::vector<Part>& parts,
                        const std::set<std::string>& inputPortNets, const std::set<std::string>& powerNets);

  /// A part value in ohms or farads as drawn: 10k, 4k7, 4R7, 100n, 2,2u,
  /// 47 Ω; nothing when it doesn't read.
  static std::optional<double> componentValue(std::string_view text);
  /// The first two-pin part of the reference prefix ("R", "C") between
  /// `first` and the net named `second`, or a supply net without one.
  static const KiCadNetlist::Component* twoPinPart(const KiCadNetlist& netlist, std::string_view prefix,
                                                   const KiCadNetlist::Net& first,
                                                   const std::optional<std::string>& second);
  struct OneShotTiming {
    double nanoseconds = 0;
    std::optional<std::string> resistor;   ///< "R1 10k" or "internal 2000 Ω"
    std::optional<std::string> capacitor;  ///< "C1 100n"
    friend bool operator==(const OneShotTiming&, const OneShotTiming&) = default;
  };
  /// The pulse an RC one-shot gives: R × ln 2 × C.
  static OneShotTiming oneShotTiming(std::string_view reference, const SchematicPartModel::OneShot& oneShot,
                                     const KiCadNetlist& netlist);
  static std::string pinLabel(std::string_view reference, std::string_view pin);
};

}  // namespace quarnel
