/*
 * Turns a request for a new project item into its path, starter text and an updated copy of the
 * project record, or into the first problem found. `make` drives it in a fixed order: it checks
 * the name for the item's kind, builds the path, refuses one already taken, and only then
 * registers the path and generates text. The testbench generator classifies ports purely by
 * direction and name, and `resetPolarity` decides both the value a reset starts at and the one
 * that releases it, so the two stay opposite. No state is kept between calls.
 */
#include "project/NewSourceFile.hpp"

#include "design/ModuleName.hpp"
#include "project/PathGlob.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace {

// "/rtl/core/" gives "rtl/core" and "/" gives an empty view; slashes inside stay. The result
// points into the caller's text, so that text must outlive it.
std::string_view trimmedSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

bool isInput(const VerilogStructure::Port& port) {
  return port.direction == VerilogStructure::Port::Direction::input;
}

// Matched without regard to case, so "CLK12" and "sys_clk" both count. An output never does, since
// the testbench may only drive inputs.
bool isClock(const VerilogStructure::Port& port) {
  const auto name = asciiLower(port.name);
  return isInput(port) && (name.starts_with("clk") || name.starts_with("clock") || name.ends_with("_clk"));
}

bool isResetInput(const VerilogStructure::Port& port) {
  return isInput(port) && NewSourceFile::resetPolarity(port.name).isReset;
}

// A declaration's range with a trailing space, ready to sit before the port name: "[7:0] " when
// both bounds are known numbers, otherwise the range as the source writes it. A port without a
// range gives nothing, so the name follows directly.
std::string widthText(const VerilogStructure::Port& port) {
  if (!port.range) return {};
  if (port.msb && port.lsb) return fmt::format("[{}:{}] ", *port.msb, *port.lsb);
  return "[" + *port.range + "] ";
}

}  // namespace

std::string NewSourceFile::Problem::InvalidIdentifier::message() const {
  return fmt::format(
      "\u201C{}\u201D can't name a module: use letters, digits and _, start with a letter, and avoid Verilog keywords.",
      name);
}

std::string NewSourceFile::Problem::InvalidFileName::message() const {
  return fmt::format("\u201C{}\u201D can't be a file name here.", name);
}

std::string NewSourceFile::Problem::ModuleExists::message() const {
  return fmt::format("The design already has a module \u201C{}\u201D (in {}).", module, file);
}

std::string NewSourceFile::Problem::message() const { return messageOf(value); }

// Every kind but the SystemVerilog module is judged as Verilog, testbenches included, because
// `make` gives those a .v file.
bool NewSourceFile::isModuleName(std::string_view name, Kind kind) {
  return isModuleNameIn(name, kind == Kind::systemVerilogModule ? Language::systemVerilog : Language::verilog);
}

// Refusing a leading "." also rules out "." and "..", and refusing "/" keeps the name to a single
// path component. A NUL is refused because a string_view can hold one while a C path would end
// there.
bool NewSourceFile::isFileName(std::string_view name) {
  return !name.empty() && !name.starts_with(".") && name.find_first_of("/:") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The two flags are worked out independently: "data_n" is marked active low though it is no reset,
// so isActiveLow means something only where isReset holds. "rst_n" sets both, "rst" only the
// first.
NewSourceFile::ResetPolarity NewSourceFile::resetPolarity(std::string_view port) {
  const auto name = asciiLower(port);
  return {name.starts_with("rst") || name.starts_with("reset") || name.ends_with("_rst") || name.ends_with("_reset"),
          name.ends_with("_n") || name.ends_with("_b") || name == "rstn" || name == "resetn"};
}

// The port names clk and rst are ones that `isClock` and `resetPolarity` recognise, so a testbench
// generated for this module toggles the one and releases the other as an active-high reset.
std::string NewSourceFile::moduleText(std::string_view name, bool systemVerilog) {
  const std::string_view type = systemVerilog ? "logic" : "wire";
  return fmt::format(
      "// {0}: describe what this module does.\n\nmodule {0} (\n    input  {1} clk,\n    input  {1} rst\n);\n\nendmodule\n",
      name, type);
}

// Every line is a comment in the format's own syntax ("//" for cst, "#" for the others), so a
// fresh stub constrains nothing until it is edited.
std::string NewSourceFile::constraintStub(ConstraintFormat format) {
  switch (format) {
    case ConstraintFormat::pcf: return "# Pin constraints (iCE40, .pcf). One line per port:\n# set_io led 23\n";
    case ConstraintFormat::lpf:
      return "# Pin constraints (ECP5, .lpf). For each port:\n# LOCATE COMP \"led\" SITE \"A1\";\n"
             "# IOBUF PORT \"led\" IO_TYPE=LVCMOS33;\n";
    case ConstraintFormat::cst:
      return "// Pin constraints (Gowin, .cst). For each port:\n// IO_LOC \"led\" 10;\n"
             "// IO_PORT \"led\" IO_TYPE=LVCMOS33;\n";
    case ConstraintFormat::ccf:
      return "# Pin constraints (GateMate, .ccf). One line per port:\n# Net \"led\" Loc = \"IO_EB_B1\";\n";
    case ConstraintFormat::xdc:
      return "# Pin constraints (Xilinx 7-series, .xdc). One line per port, every port with an I/O standard:\n"
             "# set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS33 } [get_ports {led}]\n"
             "# create_clock -name clk -period 10.000 [get_ports {clk}]\n";
    case ConstraintFormat::qsf:
      return "# Pin constraints (Intel, Quartus .qsf). For each port, a location and an I/O standard:\n"
             "# set_location_assignment PIN_A8 -to led\n"
             "# set_instance_assignment -name IO_STANDARD \"3.3-V LVTTL\" -to led\n"
             "# Comments only on lines of their own: Quartus refuses one after an assignment.\n";
  }
  return {};
}

std::string NewSourceFile::testbenchText(std::string_view name, std::string_view module,
                                         const std::vector<VerilogStructure::Port>& ports) {
  std::vector<std::string> lines{
      fmt::format("// Testbench for {}: created by Quarnel. Add stimuli and checks; print PASS or", module),
      fmt::format("// FAIL: \u2026 so the Report shows the verdict. Writes build/{}.vcd for the waveform viewer.", name),
      "",
      "`timescale 1ns / 1ps",
      "",
      fmt::format("module {};", name)};
  // These point into `ports`, which stays unchanged for the whole call.
  std::vector<const VerilogStructure::Port*> clocks, resets;
  for (const auto& port : ports) {
    if (isClock(port)) clocks.push_back(&port);
    if (isResetInput(port)) resets.push_back(&port);
    std::string line;
    if (isInput(port)) {
      const auto polarity = resetPolarity(port.name);
      // Resets start asserted: "rst_n" at 1'b0, "rst" at 1'b1. Other inputs start at 0, and a
      // clock needs that too, since inverting an unknown value leaves it unknown and the clock
      // would never toggle.
      const std::string_view value = !polarity.isReset ? "0" : polarity.isActiveLow ? "1'b0" : "1'b1";
      line = fmt::format("    reg  {}{} = {};", widthText(port), port.name, value);
    } else {
      line = fmt::format("    wire {}{};", widthText(port), port.name);
    }
    // The width was copied as source text, which may name parameters the testbench doesn't
    // declare, so the line asks the reader to check it.
    if (port.range && !port.msb) line += "  // check the width: the module's parameters aren't known here";
    lines.push_back(std::move(line));
  }
  lines.emplace_back();
  if (ports.empty()) {
    lines.push_back(fmt::format("    {} dut ();", module));
  } else {
    lines.push_back(fmt::format("    {} dut (", module));
    // No comma follows the last connection.
    for (std::size_t i = 0; i < ports.size(); ++i)
      lines.push_back(fmt::format("        .{0}({0}){1}", ports[i].name, i + 1 < ports.size() ? "," : ""));
    lines.emplace_back("    );");
  }
  lines.emplace_back();
  // Inverting every 5 time units gives a period of 10, with rising edges at 5, 15, 25 and so on.
  for (const auto* clock : clocks) lines.push_back(fmt::format("    always #5 {0} = ~{0};", clock->name));
  if (!clocks.empty()) lines.emplace_back();
  lines.emplace_back("    initial begin");
  lines.push_back(fmt::format("        $dumpfile(\"build/{}.vcd\");", name));
  lines.push_back(fmt::format("        $dumpvars(0, {});", name));
  if (!resets.empty()) {
    lines.emplace_back();
    lines.emplace_back("        // Reset for a few clock edges.");
    // The first clock alone times the release: its fourth rising edge comes at time 35. A design
    // without a clock waits a plain 40 units instead.
    lines.push_back(clocks.empty() ? std::string("        #40;")
                                   : fmt::format("        repeat (4) @(posedge {});", clocks.front()->name));
    // The release is a nonblocking assignment, so logic clocked by that fourth edge still samples
    // the reset as asserted.
    for (const auto* reset : resets)
      lines.push_back(fmt::format("        {} <= {};", reset->name, resetPolarity(reset->name).isActiveLow ? "1'b1" : "1'b0"));
  }
  // The watchdog is a second initial block running beside the first. The stimuli normally finish
  // about 1000 units after the release, long before its 1000000, so it fires only if added stimuli
  // never reach their $finish.
  for (std::string_view line : {"", "        // Stimuli and checks go here.", "        #1000;", "",
                                "        $display(\"PASS\");", "        $finish;", "    end", "",
                                "    // Watchdog: a design that hangs must end the simulation too.", "    initial begin",
                                "        #1000000;", "        $display(\"FAIL: timeout\");", "        $finish;", "    end",
                                "endmodule"})
    lines.emplace_back(line);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::expected<NewSourceFile::Result, NewSourceFile::Problem> NewSourceFile::make(
    const Request& request, const Project& project, ConstraintFormat format, const std::set<std::string>& existingPaths,
    const std::map<std::string, std::string>& moduleFiles) {
  const std::string name(trimmedBlanks(request.name));
  if (name.empty()) return std::unexpected(Problem{Problem::EmptyName{}});
  std::string fileName;
  switch (request.kind) {
    case Kind::verilogModule:
    case Kind::systemVerilogModule:
    case Kind::testbench: {
      if (!isModuleName(name, request.kind)) return std::unexpected(Problem{Problem::InvalidIdentifier{name}});
      // The testbench text dereferences request.module further down and relies on this check.
      if (request.kind == Kind::testbench && !request.module)
        return std::unexpected(Problem{Problem::NoModuleChosen{}});
      // Module names must be unique across the design whatever file or folder they are in, so this
      // is separate from the path check below.
      if (const auto clash = moduleFiles.find(name); clash != moduleFiles.end())
        return std::unexpected(Problem{Problem::ModuleExists{name, clash->second}});
      fileName = name + (request.kind == Kind::systemVerilogModule ? ".sv" : ".v");
      break;
    }
    case Kind::constraints: {
      if (!isFileName(name)) return std::unexpected(Problem{Problem::InvalidFileName{name}});
      const std::string extension = "." + std::string(fileExtension(format));
      // An extension already typed isn't doubled: with "pcf", both "pins" and "pins.pcf" give
      // "pins.pcf". The comparison is case-sensitive.
      fileName = name.ends_with(extension) ? name : name + extension;
      break;
    }
    case Kind::empty:
    case Kind::folder:
      if (!isFileName(name)) return std::unexpected(Problem{Problem::InvalidFileName{name}});
      fileName = name;
      break;
  }
  const std::string_view folder = trimmedSlashes(request.folder);
  Result result;
  result.path = folder.empty() ? fileName : std::string(folder) + "/" + fileName;
  if (existingPaths.contains(result.path)) return std::unexpected(Problem{Problem::Exists{result.path}});
  // Changes go to this copy; the caller's project stays as it was and serves for the comparison at
  // the end.
  result.project = project;
  auto& changed = result.project;
  switch (request.kind) {
    case Kind::verilogModule:
    case Kind::systemVerilogModule:
      // A path that an existing pattern already covers isn't listed a second time.
      if (!PathGlob::matchesAny(changed.sources, result.path)) changed.sources.push_back(result.path);
      result.text = moduleText(name, request.kind == Kind::systemVerilogModule);
      break;
    case Kind::testbench: {
      // Without simulation settings the default patterns stand in for the test, but they are
      // stored only when the path matches none of them. A testbench the defaults cover therefore
      // leaves the project record unchanged, while another stores the defaults with its own path
      // appended.
      auto simulation = changed.simulation.value_or(SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv"}, {}});
      if (!PathGlob::matchesAny(simulation.testbenches, result.path)) {
        simulation.testbenches.push_back(result.path);
        changed.simulation = std::move(simulation);
      }
      result.text = testbenchText(name, *request.module, request.ports);
      break;
    }
    case Kind::constraints:
      if (!PathGlob::matchesAny(changed.constraints, result.path)) changed.constraints.push_back(result.path);
      result.text = constraintStub(format);
      break;
    // An empty file holds an empty string here, while a folder leaves the text absent; that is how
    // the caller tells them apart. Neither is registered in the project.
    case Kind::empty: result.text = std::string(); break;
    case Kind::folder: break;
  }
  // Comparing whole records spares each branch from tracking whether it changed anything.
  result.projectChanged = changed != project;
  return result;
}

}  // namespace quarnel
