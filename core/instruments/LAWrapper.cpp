/*
 * Builds the Verilog text of the generated top module. The design's ports and clocks are checked
 * first, and every refusal is returned before the module text is joined. Then the wrapper's ports,
 * the connections of u_top and one expression per lane are collected, and the pieces are put
 * together in one of two forms: with the capture core and a UART or JTAG readout, or without them.
 * Ports such as quarnel_probe_0 and quarnel_vin_0 are numbered by position, so whatever creates
 * them on the top must count the same way.
 */
#include "instruments/LAWrapper.hpp"

#include "instruments/InstrumentNames.hpp"
#include "instruments/LAReadout.hpp"
#include "support/QuotedName.hpp"

#include <algorithm>

namespace quarnel {
namespace {

using Port = VerilogStructure::Port;
using Failure = LAWrapper::Failure;


std::string directionText(Port::Direction direction) {
  switch (direction) {
    case Port::Direction::input: return "input";
    case Port::Direction::output: return "output";
    case Port::Direction::inout: return "inout";
  }
  return "input";
}

// Gives one declaration per port in the top's order, or the first port that can't be declared. The
// bounds are kept as the design has them, so a port with msb 7 and lsb 0 becomes "input wire [7:0]
// data".
std::expected<std::vector<std::string>, Failure> portDeclarations(const VerilogStructure::Module& top) {
  std::vector<std::string> lines;
  for (const auto& port : top.ports) {
    if (!InstrumentNames::isModuleName(port.name)) return std::unexpected(Failure{Failure::Case::invalidName, port.name});
    if (!port.direction) return std::unexpected(Failure{Failure::Case::noDirection, port.name});
    if (port.range && (!port.msb || !port.lsb))
      return std::unexpected(Failure{Failure::Case::unknownPortWidth, port.name});
    // The net type is spelled out because the generated file sets default_nettype to none, under
    // which an input without one is an error.
    std::string line = directionText(*port.direction) + " wire ";
    if (port.range) line += "[" + std::to_string(*port.msb) + ":" + std::to_string(*port.lsb) + "] ";
    lines.push_back(line + port.name);
  }
  return lines;
}

bool hasPort(const VerilogStructure::Module& top, std::string_view name) {
  return std::any_of(top.ports.begin(), top.ports.end(), [&](const Port& p) { return p.name == name; });
}

// The input's bits in the shared vector: offset 8 and width 4 give "quarnel_vin[11:8]".
std::string slice(const VirtualInputLayout::Input& input) {
  return "quarnel_vin[" + std::to_string(input.offset + input.width - 1) + ":" + std::to_string(input.offset) + "]";
}

// Lines separated by commas at their ends, each after `indent`.
std::string commaLines(const std::vector<std::string>& lines, std::string_view indent) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += std::string(indent) + lines[i] + (i + 1 < lines.size() ? "," : "") + "\n";
  return text;
}

}  // namespace

std::string LAWrapper::Failure::message() const {
  switch (kind) {
    case Case::unknownPortWidth:
      return "The width of the top module's port " + quotedName(name) + " can't be worked out, so the analyzer can't wrap it.";
    case Case::noDirection: return "The top module's port " + quotedName(name) + " has no direction (input or output).";
    case Case::clockNotAnInput: return quotedName(name) + " isn't a one-bit clock input of the top module.";
    case Case::portInUse:
      // The UART test must come before the one for "la_", since "la_uart_rx" matches both. The
      // board's uart_rx and uart_tx match neither and get the last sentence.
      if (name.starts_with("la_uart"))
        return "The top module already has a port " + name + ", which the analyzer needs for its UART.";
      if (name.starts_with("la_"))
        return "The top module already has a port " + name + ", which the analyzer needs for its JTAG port.";
      return "The design already uses " + name + ", which the analyzer needs for its UART.";
    case Case::invalidName:
      return quotedName(name) + " isn't a plain Verilog name, so Quarnel can't write it into the generated top module.";
  }
  return name;
}

std::string LAWrapper::Failure::virtualInputsMessage() const {
  switch (kind) {
    case Case::unknownPortWidth:
      return "The width of the top module's port " + quotedName(name) +
             " can't be worked out, so Quarnel can't wrap the design for Virtual Inputs.";
    case Case::portInUse: return "The top module already has a port " + name + ", which Quarnel needs.";
    // The other cases read the same in both kinds of build.
    default: return message();
  }
}

// A port without a known direction doesn't count as an input, and a range with an unknown bound
// doesn't count as one bit.
bool LAWrapper::isOneBitInput(std::string_view name, const VerilogStructure::Module& top) {
  return std::any_of(top.ports.begin(), top.ports.end(), [&](const Port& p) {
    return p.name == name && p.direction == Port::Direction::input &&
           (!p.range || (p.msb && p.lsb && *p.msb == *p.lsb));
  });
}

std::expected<std::string, LAWrapper::Failure> LAWrapper::generate(
    const VerilogStructure::Module& top, const std::optional<CaptureCore::Parameters>& capture,
    const std::string& clock, const Readout& readout, const std::optional<VirtualInputLayout>& virtualInputs) {
  if (!InstrumentNames::isModuleName(top.name)) return std::unexpected(Failure{Failure::Case::invalidName, top.name});
  auto ports = portDeclarations(top);
  if (!ports) return std::unexpected(ports.error());
  // A capture clock that is no port of the top is taken as an internal signal. It then only has to
  // be a plain identifier, so a dotted path is refused, while a clock that is a port must be a
  // one-bit input.
  const bool internal = capture && !hasPort(top, clock);
  if (capture && (internal ? !InstrumentNames::isModuleName(clock) : !isOneBitInput(clock, top)))
    return std::unexpected(Failure{Failure::Case::clockNotAnInput, clock});
  if (virtualInputs && !isOneBitInput(virtualInputs->clock, top))
    return std::unexpected(Failure{Failure::Case::clockNotAnInput, virtualInputs->clock});

  const auto* boardUART = std::get_if<Readout::BoardUART>(&readout.value);
  const auto* pinUART = std::get_if<Readout::PinUART>(&readout.value);
  const auto* jtag = std::get_if<Readout::JTAG>(&readout.value);
  const bool uart = boardUART || pinUART;
  const std::string rxName = boardUART ? "uart_rx" : "la_uart_rx";
  const std::string txName = boardUART ? "uart_tx" : "la_uart_tx";
  // Readout ports are added only for a capture; the form with virtual inputs alone ignores the
  // readout. All the new names are compared with the top's ports before the first is appended,
  // because a clash would declare the same port twice.
  if (capture) {
    std::vector<std::pair<std::string, std::string>> added;
    if (uart) added = {{rxName, "input"}, {txName, "output"}};
    if (jtag && jtag->onPins) added = {{"la_tck", "input"}, {"la_tms", "input"}, {"la_tdi", "input"}, {"la_tdo", "output"}};
    for (const auto& [name, direction] : added)
      if (hasPort(top, name)) return std::unexpected(Failure{Failure::Case::portInUse, name});
    for (const auto& [name, direction] : added) ports->push_back(direction + " wire " + name);
  }

  // The lanes: top-module ports, virtual inputs, or internal probes.
  std::vector<std::string> connections;
  // The wrapper's ports have the same names as the top's, so each is connected to its namesake.
  for (const auto& port : top.ports) connections.push_back("." + port.name + "(" + port.name + ")");
  if (virtualInputs)
    for (std::size_t i = 0; i < virtualInputs->inputs.size(); ++i)
      connections.push_back(".quarnel_vin_" + std::to_string(static_cast<std::int64_t>(i)) + "(" + slice(virtualInputs->inputs[i]) +
                            ")");
  std::string probeWires;
  if (internal) {
    // The trailing comment keeps the signal's own name visible in the generated file, as the wire
    // has a fixed one.
    probeWires += "    wire " + std::string(internalClock) + ";   // " + clock + "\n";
    connections.push_back("." + std::string(internalClock) + "(" + std::string(internalClock) + ")");
  }
  const std::string sampled = internal ? std::string(internalClock) : clock;
  std::vector<std::string> expressions;
  if (capture) {
    for (std::size_t i = 0; i < capture->lanes.size(); ++i) {
      const auto& lane = capture->lanes[i];
      // A lane's source is looked up in a fixed order: a port of the top, then a virtual input,
      // and otherwise an internal signal that needs a new wire and a new port on u_top.
      const auto input = virtualInputs ? VirtualInputLayout::input(virtualInputs->inputs, lane.path) : std::nullopt;
      if (hasPort(top, lane.path)) {
        expressions.push_back(lane.path);
      } else if (input) {
        expressions.push_back(slice(*input));
      } else {
        // The number is the lane's index, not a count of internal probes. If lane 0 is a port and
        // lane 1 is internal, the wire is quarnel_probe_1.
        const auto name = "quarnel_probe_" + std::to_string(static_cast<std::int64_t>(i));
        probeWires += "    wire [" + std::to_string(lane.width - 1) + ":0] " + name + ";   // " + lane.path + "\n";
        connections.push_back("." + name + "(" + name + ")");
        expressions.push_back(name);
      }
    }
    // A Verilog concatenation puts its first item in the top bits, but lanes start at bit 0. Lanes
    // a and b must therefore be written as {b, a}, or every probe would be read from the wrong
    // bits.
    std::reverse(expressions.begin(), expressions.end());
  }

  std::string vinLines;
  if (virtualInputs)
    vinLines = "    wire [" + std::to_string(VirtualInputLayout::totalWidth(virtualInputs->inputs) - 1) +
               ":0] quarnel_vin;\n    quarnel_vin u_vin (.clk(" + virtualInputs->clock + "), .out(quarnel_vin));\n";
  const std::string instance =
      "    " + top.name + " u_top (\n" + commaLines(connections, "        ") + "    );\n";
  const std::string header = "`default_nettype none\nmodule quarnel_la_top (\n" + commaLines(*ports, "    ") + ");\n";

  // Without a capture there are no lanes, so the virtual-input core and the top are all the module
  // holds.
  if (!capture) {
    return "// Generated by Quarnel for a build with Virtual Inputs: the project's top module `" + top.name +
           "`, whose driven signals\n// Quarnel takes over and drives over JTAG; the design's own sources are not "
           "changed.\n// The inputs are edited in Quarnel, not in this file.\n" +
           header + vinLines + instance + "endmodule\n`default_nettype wire\n";
  }

  const auto a = capture->addressBits;
  const auto w = capture->width();
  std::string text = "// Generated by Quarnel for a build with the logic analyzer: the project's top module `" +
                     top.name +
                     "`,\n// wrapped with its probes exposed, the capture core and its readout; the design's own "
                     "sources are not changed.\n// The probes are edited in Quarnel, not in this file.\n";
  text += header + vinLines + probeWires;
  if (probeWires.empty()) text += "\n";
  text += instance;
  text += "\n    wire la_rclk, la_arm, la_armed, la_done;\n";
  text += "    wire [" + std::to_string(a - 1) + ":0] la_raddr, la_trigger_addr;\n";
  // One bit wider than the addresses: with 10 address bits the highest address is 1023, but the
  // count can hold 1024.
  text += "    wire [" + std::to_string(a) + ":0] la_pre_count;\n";
  text += "    wire [" + std::to_string(w - 1) + ":0] la_rdata;\n";
  std::string joined;
  for (const auto& e : expressions) joined += (joined.empty() ? "" : ", ") + e;
  // The capture core and the JTAG readout have ports of the same names, so both instances use
  // these two strings and meet on the same wires. The UART readout has no rclk port and writes its
  // own first line.
  const std::string readoutPorts = "        .rclk(la_rclk), .arm_toggle(la_arm), .raddr(la_raddr), .rdata(la_rdata),\n";
  const std::string statusPorts =
      "        .armed(la_armed), .done_toggle(la_done), .trigger_addr(la_trigger_addr), .pre_count(la_pre_count)\n";
  text += "    quarnel_la_core " + capture->instantiationText() + " " + std::string(coreInstance) + " (\n        .clk(" + sampled +
          "), .probes({" + joined + "}),\n" + readoutPorts + statusPorts + "    );\n";
  if (uart) {
    const auto hz = boardUART ? boardUART->clockHz : pinUART->clockHz;
    const auto baud = boardUART ? boardUART->baud : pinUART->baud;
    // The UART readout runs on the sampled clock, so the wrapper drives la_rclk itself. With JTAG
    // the readout instance is connected to la_rclk instead, and no assignment is written.
    text += "    assign la_rclk = " + sampled + ";\n";
    text += "    quarnel_la_uart #(.WIDTH(" + std::to_string(w) + "), .ADDR(" + std::to_string(a) + "), .CLK_HZ(" + std::to_string(hz) + "), .BAUD(" +
            std::to_string(baud) + ")) u_la_readout (\n";
    text += "        .clk(" + sampled + "), .rx(" + rxName + "), .tx(" + txName + "),\n";
    text += "        .arm_toggle(la_arm), .raddr(la_raddr), .rdata(la_rdata),\n" + statusPorts + "    );\n";
  } else {
    text += "    quarnel_la_jtag #(.WIDTH(" + std::to_string(w) + "), .ADDR(" + std::to_string(a) + ")) u_la_readout (\n";
    // The four pins exist on the wrapper only when onPins is set, so they are connected under the
    // same condition as they were added.
    if (jtag && jtag->onPins) text += "        .tck(la_tck), .tms(la_tms), .tdi(la_tdi), .tdo(la_tdo),\n";
    text += readoutPorts + statusPorts + "    );\n";
  }
  // The directive stays in force for files compiled after this one, so the default is put back at
  // the end to keep the design's sources from being read under "none".
  return text + "endmodule\n`default_nettype wire\n";
}

}  // namespace quarnel
