#pragma once
// One structural Verilog module from a KiCad netlist: modelled parts become
// instances, labelled top-sheet nets ports, other nets wires, ground and
// supply the constants 1'b0 and 1'b1. Pure: the same netlist and models
// always give the same text.

#include "schematic/KiCadNetlist.hpp"
#include "schematic/SchematicPartModel.hpp"
#include "schematic/SchematicReport.hpp"

#include <map>
#include <string>
#include <string_view>

namespace quarnel {

/// A legal Verilog identifier made from any schematic name: KiCad's
/// overbar ~{OE} becomes OE_n, other characters "_", a leading digit gets
/// "n_", and a reserved word of Verilog or SystemVerilog a final "_".
std::string verilogIdentifier(std::string_view text, std::string_view fallback);

struct SchematicToVerilog {
  using Report = SchematicReport;
  struct Result {
    std::string module;
    std::string verilog;
    Report report;
    std::map<std::string, std::string> signals;  ///< KiCad net to port, wire, 1'b0 or 1'b1
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// `module` is a legal identifier already. Never fails.
  static Result generate(std::string_view module, const KiCadNetlist& netlist, const SchematicModels& models);
  /// The order of an instance's connections: numbers by value first, then
  /// other pin names as text.
  static bool pinNumberPrecedes(std::string_view a, std::string_view b);
};

}  // namespace quarnel
