/*
 * Looks up executable names both ways through the jsonNames table, and answers from fixed lists
 * what the OSS CAD Suite carries and how to ask for a version.
 */
#include "tools/Tool.hpp"

#include "support/Json.hpp"

namespace quarnel {

std::string_view executableName(Tool tool) { return jsonName(tool); }

std::optional<Tool> toolNamed(std::string_view name) { return fromJsonName<Tool>(name); }

// The loop doesn't check the fixed size, so a tool added to jsonNames needs the 18 raised here and
// in the header.
std::array<Tool, 18> allTools() {
  std::array<Tool, 18> tools{};
  std::size_t i = 0;
  for (const auto& [tool, name] : jsonNames(Tool{})) tools[i++] = tool;
  return tools;
}

bool isInOSSCADSuite(Tool tool) {
  using enum Tool;
  // A list of exceptions: a new tool counts as the suite's until named here.
  return tool != nextpnrXilinx && tool != fasm2frames && tool != xc7frames2bit && tool != xc7pll;
}

std::optional<std::string_view> versionOption(Tool tool) {
  using enum Tool;
  switch (tool) {
    case yosys:
    case iverilog:
    case vvp: return "-V";
    case nextpnrIce40:
    case nextpnrECP5:
    case nextpnrHimbaechel:
    case nextpnrMachXO2:
    case nextpnrXilinx:
    case verilator: return "--version";
    case openFPGALoader: return "--Version";
    default: return std::nullopt;
  }
}

}  // namespace quarnel
