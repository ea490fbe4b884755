/*
 * Builds a Yosys-style JSON netlist as one string: black boxes for three cell types, then the
 * module top with its ports, cells and net names. Bit numbers tie these sections together: an
 * input port or a cell's output owns one bit, and cell inputs and output ports refer to it by
 * number alone. The random choices come from one sequence drawn in cell order, so an added or
 * dropped draw changes the netlist from there on.
 */
#include "YosysNetlistGenerator.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <vector>

namespace quarnel::bench {

namespace {

// A fixed linear congruential sequence, so every run builds the same netlist.
struct Sequence {
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  // Gives 0 to n - 1, so n must not be zero. The shift drops the low bits, which repeat after
  // short periods in such a generator, and leaves 31 bits to take the remainder of.
  std::size_t below(std::size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return std::size_t((state >> 33) % n);
  }
};

constexpr const char* one = "00000000000000000000000000000001";

struct Primitive {
  const char* type;
  std::vector<const char*> inputs;
  const char* output;
};

// The LUT stands here twice so that an even pick among four entries makes about half the cells
// LUTs and a quarter each flip-flops and carries. The black boxes are written by index (0, 2 and
// 3), so a reordering must change those too.
const Primitive primitives[] = {
    {"SB_LUT4", {"I0", "I1", "I2", "I3"}, "O"},
    {"SB_LUT4", {"I0", "I1", "I2", "I3"}, "O"},
    {"SB_DFF", {"C", "D"}, "Q"},
    {"SB_CARRY", {"CI", "I0", "I1"}, "CO"},
};

// Bits 2 and 3 are local to this module and unrelated to the same numbers in top. The entry ends
// in a comma, so another module has to follow it.
std::string blackBox(const Primitive& p) {
  std::string ports;
  for (const char* in : p.inputs) ports += fmt::format(R"("{}": {{"direction": "input", "bits": [ 2 ]}}, )", in);
  ports += fmt::format(R"("{}": {{"direction": "output", "bits": [ 3 ]}})", p.output);
  return fmt::format(R"(    "{}": {{
      "attributes": {{ "blackbox": "{}", "src": "cells_sim.v:1.1-2.10" }},
      "ports": {{ {} }},
      "cells": {{ }},
      "netnames": {{ }}
    }},
)",
                     p.type, one, ports);
}

}  // namespace

std::string generateYosysNetlist(std::size_t cellCount) {
  Sequence random;
  const std::size_t inputPorts = 64, outputPorts = 64;
  // Bits 2 .. 2+inputs-1 are the input ports; cell i drives bit firstCellBit + i.
  const std::size_t clockBit = 2, firstCellBit = 2 + inputPorts;
  std::string out = R"j({
  "creator": "Yosys 0.23 (git sha1 7ce5011c24b)",
  "modules": {
)j";
  out += blackBox(primitives[0]);
  out += blackBox(primitives[2]);
  out += blackBox(primitives[3]);
  out += fmt::format(R"(    "top": {{
      "attributes": {{ "top": "{}", "src": "top.v:1.1-100.10" }},
      "ports": {{
)",
                     one);
  for (std::size_t i = 0; i < inputPorts; ++i)
    out += fmt::format("        \"in{}\": {{ \"direction\": \"input\", \"bits\": [ {} ] }},\n", i, 2 + i);
  // The outputs are spread backwards from the last cell: with 1,000 cells the stride is 15, so
  // out0 is bit 1065, out1 bit 1050 and out63 bit 120. Below 64 cells the stride is 0 and they all
  // share the last cell's bit.
  for (std::size_t i = 0; i < outputPorts; ++i)
    out += fmt::format("        \"out{}\": {{ \"direction\": \"output\", \"bits\": [ {} ] }}{}\n", i,
                       firstCellBit + cellCount - 1 - i * (cellCount / outputPorts), i + 1 < outputPorts ? "," : "");
  out += "      },\n      \"cells\": {\n";
  auto source = [&](std::size_t cell) -> std::size_t {
    // Mostly a nearby earlier cell, sometimes an input, sometimes a later register.
    const std::size_t pick = random.below(100);
    if (cell == 0 || pick < 8) return 2 + random.below(inputPorts);
    // May name the cell itself or one of any type.
    if (pick < 12) return firstCellBit + random.below(cellCount);
    // Cell 100 draws from bits 102 to 165, the 64 cells before it; cell 3 has only bits 66 to 68.
    // Cell 0 has none before it and took an input above.
    return firstCellBit + cell - 1 - random.below(std::min<std::size_t>(cell, 64));
  };
  for (std::size_t i = 0; i < cellCount; ++i) {
    const Primitive& p = primitives[random.below(4)];
    std::string directions, connections;
    for (const char* in : p.inputs) {
      directions += fmt::format("\"{}\": \"input\", ", in);
      const bool clock = std::string_view(in) == "C";
      connections += fmt::format("            \"{}\": [ {} ],\n", in, clock ? clockBit : source(i));
    }
    directions += fmt::format("\"{}\": \"output\"", p.output);
    connections += fmt::format("            \"{}\": [ {} ]\n", p.output, firstCellBit + i);
    out += fmt::format(R"(        "$auto$cell${}": {{
          "hide_name": 1,
          "type": "{}",
          "parameters": {{ "LUT_INIT": "0110100110010110" }},
          "attributes": {{ "src": "top.v:{}.5-{}.20" }},
          "port_directions": {{ {} }},
          "connections": {{
{}          }}
        }}{}
)",
                       i, p.type, i + 1, i + 1, directions, connections, i + 1 < cellCount ? "," : "");
  }
  out += "      },\n      \"netnames\": {\n";
  for (std::size_t i = 0; i < inputPorts; ++i)
    out += fmt::format("        \"in{}\": {{ \"hide_name\": 0, \"bits\": [ {} ], \"attributes\": {{ }} }},\n", i, 2 + i);
  for (std::size_t i = 0; i < cellCount; ++i)
    out += fmt::format("        \"$net${}\": {{ \"hide_name\": 1, \"bits\": [ {} ], \"attributes\": {{ }} }}{}\n", i,
                       firstCellBit + i, i + 1 < cellCount ? "," : "");
  out += "      }\n    }\n  }\n}\n";
  return out;
}

}  // namespace quarnel::bench
