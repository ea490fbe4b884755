// The memory module's text, its ports and its instance text.

#include "generation/memories/MemoryGenerator.hpp"

#include "generation/memories/GeneratedBlock.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using MemoryRequestKind = MemoryRequest::Kind;
using PortKind = MemoryGenerator::Port::Kind;

// range(8) gives "[7:0]". One bit gives "[0:0]", so callers wanting a scalar must leave the range
// out themselves.
std::string range(std::int64_t bits) { return "[" + std::to_string(bits - 1) + ":0]"; }

/// A module port: its entry and the range written in the module.
struct ModulePort {
  MemoryGenerator::Port port;
  bool output = false;
  std::string range;
};

// The one source of port names, order and ranges: verilog, portNames and instanceSnippet all go
// through it. The names must also match those body writes into the always blocks.
std::vector<ModulePort> modulePorts(const MemoryRequest& request) {
  const auto data = request.width == 1 ? std::string() : range(request.width);
  const auto address = range(request.addressBits());
  // One strobe bit per byte: width 32 gives 4 lanes and "[3:0]", width 8 gives a scalar strobe.
  // The value is used only when the request has byte enables.
  const auto lanes = request.width / 8;
  const auto strobe = lanes == 1 ? std::string() : range(lanes);
  std::vector<ModulePort> ports;
  const auto add = [&](std::string name, PortKind kind, std::string r = {}, bool output = false) {
    ports.push_back({{std::move(name), kind}, output, std::move(r)});
  };
  // A memory has either wstrb or we, never both; writeLines makes the same choice.
  const auto writeEnable = [&] {
    if (request.usesByteEnables()) add("wstrb", PortKind::strobe, strobe);
    else add("we", PortKind::enable);
  };
  const bool separate = request.usesSeparateClocks();
  switch (request.kind) {
    case MemoryRequestKind::rom:
      add("clk", PortKind::clock);
      add("addr", PortKind::address, address);
      add("dout", PortKind::data, data, true);
      break;
    case MemoryRequestKind::singlePort:
      add("clk", PortKind::clock);
      writeEnable();
      add("addr", PortKind::address, address);
      add("din", PortKind::data, data);
      add("dout", PortKind::data, data, true);
      break;
    case MemoryRequestKind::simpleDualPort:
      add(separate ? "wr_clk" : "clk", PortKind::clock);
      writeEnable();
      add("wr_addr", PortKind::address, address);
      add("din", PortKind::data, data);
      if (separate) add("rd_clk", PortKind::clock);
      add("rd_addr", PortKind::address, address);
      add("dout", PortKind::data, data, true);
      break;
    case MemoryRequestKind::trueDualPort:
      for (const std::string x : {"a", "b"}) {
        // With a shared clock, clk is added in the first round alone, since a second one would
        // declare the port twice.
        if (separate) add("clk_" + x, PortKind::clock);
        else if (x == "a") add("clk", PortKind::clock);
        add("we_" + x, PortKind::enable);
        add("addr_" + x, PortKind::address, address);
        add("din_" + x, PortKind::data, data);
        add("dout_" + x, PortKind::data, data, true);
      }
      break;
  }
  return ports;
}

// For width 16 the loop covers lanes 0 and 1, and wstrb[1] writes din[15:8]. It relies on the
// integer i that verilog declares for memories with byte enables.
std::string writeLines(const MemoryRequest& request, const std::string& address) {
  if (!request.usesByteEnables()) return "        if (we) mem[" + address + "] <= din;\n";
  return "        for (i = 0; i < " + std::to_string(request.width / 8) + "; i = i + 1)\n" +
         "            if (wstrb[i]) mem[" + address + "][8*i +: 8] <= din[8*i +: 8];\n";
}

// Writes the always blocks. With an output register the read goes into q first and a further block
// copies it to dout, which adds the second clock of latency.
std::string body(const MemoryRequest& request) {
  const bool reg = request.outputRegister.value_or(false);
  const std::string target = reg ? "q" : "dout";
  const bool separate = request.usesSeparateClocks();
  std::string text;
  switch (request.kind) {
    case MemoryRequestKind::rom: text += "    always @(posedge clk) " + target + " <= mem[addr];\n"; break;
    case MemoryRequestKind::singlePort:
      // Both forms read only when nothing is written, so the output keeps its value during a
      // write. With strobes that means all of them must be zero.
      if (request.usesByteEnables())
        text += "    always @(posedge clk) begin\n" + writeLines(request, "addr") + "        if (wstrb == 0) " +
                target + " <= mem[addr];\n    end\n";
      else
        text += "    always @(posedge clk)\n        if (we) mem[addr] <= din;\n        else    " + target +
                " <= mem[addr];\n";
      break;
    case MemoryRequestKind::simpleDualPort:
      // Separate clocks need separate always blocks. On a shared clock the non-blocking
      // assignments make a simulated read of the address being written return the old word.
      if (separate)
        text += "    always @(posedge wr_clk) begin\n" + writeLines(request, "wr_addr") + "    end\n" +
                "    always @(posedge rd_clk) " + target + " <= mem[rd_addr];\n";
      else
        text += "    always @(posedge clk) begin\n" + writeLines(request, "wr_addr") + "        " + target +
                " <= mem[rd_addr];\n    end\n";
      break;
    case MemoryRequestKind::trueDualPort:
      for (const std::string x : {"a", "b"}) {
        const auto clock = separate ? "clk_" + x : std::string("clk");
        text += "    always @(posedge " + clock + ") begin\n        if (we_" + x + ") mem[addr_" + x + "] <= din_" +
                x + ";\n        " + target + "_" + x + " <= mem[addr_" + x + "];\n    end\n";
        if (reg) text += "    always @(posedge " + clock + ") dout_" + x + " <= q_" + x + ";\n";
      }
      // Leaves before the common register line below, because each port has already written its
      // own and there is no plain q or dout here.
      return text;
  }
  // The register belongs to the read side, so with separate clocks it runs on rd_clk.
  if (reg) text += std::string("    always @(posedge ") + (separate ? "rd_clk" : "clk") + ") dout <= q;\n";
  return text;
}

std::string kindText(MemoryRequestKind kind) {
  // Indexed by the enum's value, so the texts must stay in the order of MemoryRequest::Kind.
  static constexpr std::array texts{"ROM", "single-port RAM", "simple dual-port RAM", "true dual-port RAM"};
  return texts[std::size_t(kind)];
}

}  // namespace

// Builds the port list, the memory array, the optional $readmemh and the registers, then appends
// body. Everything body refers to has to be declared here first.
std::string MemoryGenerator::verilog(const MemoryRequest& request, const std::optional<std::string>& initPath) {
  const auto ports = modulePorts(request);
  std::size_t column = 0;
  // The widest range sets the column: beside "[31:0]" a scalar port gets six spaces, so the names
  // line up.
  for (const auto& port : ports) column = std::max(column, port.range.size());
  std::string text = "module " + request.name + " (\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    auto padded = ports[i].range;
    padded.resize(column, ' ');
    text += "    " + std::string(ports[i].output ? "output reg " : "input  wire") + " " + padded + " " +
            ports[i].port.name + (i + 1 < ports.size() ? ",\n" : "\n");
  }
  text += ");\n";
  const auto data = request.width == 1 ? std::string() : range(request.width) + " ";
  // Two-port kinds get no_rw_check, which lets yosys leave out logic that would settle a read and
  // write of the same address in one clock.
  const bool dual = request.kind == MemoryRequestKind::simpleDualPort || request.kind == MemoryRequestKind::trueDualPort;
  // Words run from 0 to depth - 1, so depth 512 gives "mem [0:511]".
  text += std::string("    ") + (dual ? "(* no_rw_check *) " : "") + "reg " + data + "mem [0:" +
          std::to_string(request.depth - 1) + "];\n";
  if (initPath) text += "    initial $readmemh(\"" + *initPath + "\", mem);\n";
  if (request.usesByteEnables()) text += "    integer i;\n";
  if (request.outputRegister.value_or(false)) {
    // These names must match the target that body forms: q with "_a" or "_b" for two full ports,
    // plain q otherwise.
    if (request.kind == MemoryRequestKind::trueDualPort) text += "    reg " + data + "q_a;\n    reg " + data + "q_b;\n";
    else text += "    reg " + data + "q;\n";
  }
  return text + body(request) + "endmodule\n";
}

// Puts a comment header, drawn from the same request, above the module, so a change to latency or
// write behaviour in body must be repeated in these sentences.
std::string MemoryGenerator::fileText(const MemoryRequest& request) {
  const bool reg = request.outputRegister.value_or(false);
  // A relative path, so the tool that reads the Verilog must resolve it from the folder that holds
  // "build".
  const auto dataFile = "build/memories/" + request.name + ".hex";
  std::string text = GeneratedBlock::headerStart("Memories", request.name) + kindText(request.kind) + ", " +
                     std::to_string(request.width) + " bit" + (request.width == 1 ? "" : "s") + " \u00D7 " +
                     std::to_string(request.depth) + " words.\n";
  text += "// Change the memory in Quarnel and regenerate; edits here are overwritten.\n";
  text += std::string("// Read latency: ") + (reg ? "2 clocks." : "1 clock.");
  if (request.kind == MemoryRequestKind::singlePort) text += " The output holds its value while writing.";
  text += "\n";
  if (request.kind == MemoryRequestKind::simpleDualPort || request.kind == MemoryRequestKind::trueDualPort)
    text += "// Reading an address in the clock the other port writes it gives an undefined value (no_rw_check).\n";
  if (request.hasInitFile())
    text += "// Contents: " + *request.initFile + ", converted by Quarnel into " + dataFile +
            " before each build and simulation.\n";
  else if (request.kind != MemoryRequestKind::rom)
    text += "// No init file: the contents start undefined in simulation (0 on the FPGA).\n";
  // The path is passed on only when there is an init file; without one the module has no $readmemh
  // line.
  return text + "\n" + verilog(request, request.hasInitFile() ? std::optional(dataFile) : std::nullopt);
}

std::vector<MemoryGenerator::Port> MemoryGenerator::portNames(const MemoryRequest& request) {
  std::vector<Port> ports;
  for (auto& port : modulePorts(request)) ports.push_back(std::move(port.port));
  return ports;
}

// For a memory "ram" 8 bits wide, din yields "wire [7:0] ram_din;" and ".din(ram_din)". The
// memory's name as prefix keeps the wires of different memories apart.
std::string MemoryGenerator::instanceSnippet(const MemoryRequest& request, std::string_view clock) {
  const auto& name = request.name;
  std::string declarations;
  std::string connections;
  for (const auto& port : portNames(request)) {
    if (!connections.empty()) connections += ",\n    ";
    // Every clock port gets the same signal, also where the module has separate clocks, and no
    // wire is declared for it.
    if (port.kind == Port::Kind::clock) {
      connections += "." + port.name + "(" + std::string(clock) + ")";
      continue;
    }
    // These widths must agree with the ranges in modulePorts. Enables fall through to one bit, and
    // a one-bit wire is written without a range.
    const auto bits = port.kind == Port::Kind::strobe    ? request.width / 8
                      : port.kind == Port::Kind::address ? request.addressBits()
                      : port.kind == Port::Kind::data    ? request.width
                                                         : 1;
    declarations += "wire " + (bits == 1 ? std::string() : range(bits) + " ") + name + "_" + port.name + ";\n";
    connections += "." + port.name + "(" + name + "_" + port.name + ")";
  }
  return declarations + name + " u_" + name + " (\n    " + connections + "\n);";
}

}  // namespace quarnel
