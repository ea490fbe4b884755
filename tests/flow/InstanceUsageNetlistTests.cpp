#include "flow/InstanceUsage.hpp"

#include "flow/BuildFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Counts = InstanceUsage::Counts;

/// A cell of the usage netlist: type, src, and connections as
/// (port, direction, bits).
std::string cell(const std::string& name, const std::string& type, const std::string& src,
                 const std::string& connections = "") {
  std::string attributes = src.empty() ? "{}" : R"({"src": ")" + src + R"("})";
  std::string directions, wires;
  // connections: "A:input:1,2;Y:output:3"
  std::size_t start = 0;
  while (start < connections.size()) {
    auto end = connections.find(';', start);
    if (end == std::string::npos) end = connections.size();
    auto part = connections.substr(start, end - start);
    auto c1 = part.find(':'), c2 = part.find(':', c1 + 1);
    auto port = part.substr(0, c1);
    if (!directions.empty()) directions += ",", wires += ",";
    directions += "\"" + port + "\":\"" + part.substr(c1 + 1, c2 - c1 - 1) + "\"";
    wires += "\"" + port + "\":[" + part.substr(c2 + 1) + "]";
    start = end + 1;
  }
  return "\"" + name + R"(": {"type": ")" + type + R"(", "attributes": )" + attributes +
         R"(, "port_directions": {)" + directions + R"(}, "connections": {)" + wires + "}}";
}

std::string netlist(const std::vector<std::string>& cells, const std::string& top = R"({"top": "00000000000000000000000000000001"})") {
  std::string text = R"({"modules": {"top": {"attributes": )" + top + R"(, "cells": {)";
  for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + cells[i];
  return text + "}}}}";
}

std::string scopeCell(const std::string& name, const std::string& hdlname, const std::string& cellSrc) {
  std::string attributes = "{";
  if (!hdlname.empty()) attributes += R"("hdlname": ")" + hdlname + "\"";
  if (!cellSrc.empty()) attributes += std::string(hdlname.empty() ? "" : ",") + R"("cell_src": ")" + cellSrc + "\"";
  return "\"" + name + R"(": {"type": "$scopeinfo", "attributes": )" + attributes + "}, \"connections\": {}}";
}

Counts luts(std::int64_t n) { return Counts{.lut = n}; }

TEST(InstanceUsageNetlist, attributesCellsToTheInnermostScopeAndAddsAncestors) {
  auto scopes = netlist({scopeCell("$s1", "cpu", "cpu.v:1|cpu.v:2"), scopeCell("$s2", "cpu alu", "alu.v:5"),
                         scopeCell("\\\\uart", "", "")});
  auto design = netlist({cell("a", "SB_LUT4", "alu.v:5|cpu.v:1"), cell("b", "SB_LUT4", "cpu.v:2"),
                         cell("c", "SB_DFF", "top.v:9"), cell("d", "SB_LUT4", "build/la/quarnel_vin.v:3"),
                         cell("e", "SB_LUT4", "build/la/quarnel_vin.v:3|build/la/core.v:1"),
                         cell("f", "SB_LUT4", "build/la/core.v:1|alu.v:5"),
                         cell("g", "SB_LUT4", "build/la/quarnel_la_top.v:4|build/la/quarnel_vin.v:3"),
                         cell("h", "SB_LUT4", "build/la/quarnel_la_top.v:9")});
  auto usage = InstanceUsage::fromNetlist(design, scopes);
  ASSERT_TRUE(usage) << usage.error().message();
  std::vector<std::string> paths;
  for (const auto& row : usage->instances) paths.push_back(row.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "cpu", "cpu.alu", "quarnel_la", "quarnel_vin", "uart"}));
  EXPECT_EQ(InstanceUsage::rowForPath("cpu.alu", *usage)->own, luts(2));
  EXPECT_EQ(InstanceUsage::rowForPath("cpu", *usage)->own, luts(1));
  EXPECT_EQ(InstanceUsage::rowForPath("cpu", *usage)->total, luts(3));
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->own, (Counts{.ff = 1}));
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->total, (Counts{.lut = 7, .ff = 1}));
  EXPECT_EQ(InstanceUsage::rowForPath("uart", *usage)->total, Counts{});
  // The wrapper's own place comes first in a flattened core's cells.
  EXPECT_EQ(InstanceUsage::rowForPath("quarnel_vin", *usage)->own, luts(2));
  EXPECT_EQ(InstanceUsage::rowForPath("quarnel_la", *usage)->own, luts(2));
  EXPECT_EQ(usage->totals, (Counts{.lut = 7, .ff = 1}));
  EXPECT_EQ(usage->unassigned, Counts{});
}

TEST(InstanceUsageNetlist, cellsWithoutSourceTakeTheirNeighboursPath) {
  auto scopes = netlist({scopeCell("$a", "a", "a.v:1"), scopeCell("$b", "b", "b.v:1")});
  const std::string lib = "/usr/share/yosys/ice40/cells_map.v:3";
  auto design = netlist({
      // Downstream: the carry drives bit 10, read once by a and once by b
      // over two bits; b wins with two votes.
      cell("carry", "SB_CARRY", lib, "CO:output:10,11"),
      cell("la", "SB_LUT4", "a.v:1", "I0:input:10"),
      cell("lb", "SB_LUT4", "b.v:1", "I0:input:11;I1:input:11"),
      // Tie between a and b: the one that sorts first.
      cell("tie", "SB_DFF", "", "Q:output:20"),
      cell("ra", "SB_LUT4", "a.v:1", "I0:input:20"),
      cell("rb", "SB_LUT4", "b.v:1", "I0:input:20"),
      // Upstream only: reads a's output.
      cell("up", "SB_DFF", lib, "D:input:30"),
      cell("src", "SB_LUT4", "b.v:1", "O:output:30"),
      // Alone: no path at all.
      cell("lonely", "SB_RAM40_4K", lib, "RDATA:output:40"),
  });
  auto usage = InstanceUsage::fromNetlist(design, scopes);
  ASSERT_TRUE(usage);
  EXPECT_EQ(InstanceUsage::rowForPath("b", *usage)->own, (Counts{.lut = 3, .ff = 1, .carry = 1}));
  EXPECT_EQ(InstanceUsage::rowForPath("a", *usage)->own, (Counts{.lut = 2, .ff = 1}));
  EXPECT_EQ(usage->unassigned, (Counts{.ram = 1}));
  EXPECT_EQ(usage->totals.count(CellKind::lut), 5);
}

// A memory's block RAMs carry only yosys's own library as their source, and
// a top-level counter is named by autoname after the memory's input port:
// each counts to the instance it belongs to, not to its readers' or its
// net's.
TEST(InstanceUsageNetlist, aCellNamedInsideAnInstanceCountsToItWhateverItsSourceSays) {
  auto scopes = netlist({scopeCell("$m", "u_mem", "top.v:5"), scopeCell("$f", "u_font glyph", "font.v:2"),
                         scopeCell("$r", "u_rom", "top.v:7")});
  const std::string lib = "/usr/bin/../share/yosys/ice40/brams_map.v:204.532-204.765";
  const std::vector<std::string> cells{
      cell("u_mem.mem.0.0", "SB_RAM40_4K", lib, "RDATA:output:10,11;WE:input:20"),
      cell("u_mem.mem.0.1", "SB_RAM40_4K", lib, "RDATA:output:12;WE:input:20"),
      cell("led_SB_LUT4_O", "SB_LUT4", "top.v:6", "I0:input:10;I1:input:11;I2:input:12;O:output:30"),
      cell("u_mem.we_SB_CARRY_CI", "SB_CARRY", "top.v:3", "CI:input:20;CO:output:21"),
      cell("u_mem.we_SB_LUT4_I3_12", "SB_LUT4", "top.v:3", "I3:input:20;O:output:22"),
      cell("u_font.glyph.rom.0.0", "SB_RAM40_4K", lib, "RDATA:output:40"),
      cell("$auto$glyphs", "SB_RAM40_4K", lib, "RDATA:output:41"),
      cell("pixel_SB_LUT4_O", "SB_LUT4", "top.v:9", "I0:input:40;I1:input:41;O:output:42"),
      cell("u_x.unknown.0.0", "SB_RAM40_4K", lib, "RDATA:output:50"),
      cell("ram", "SB_RAM40_4K", lib, "RDATA:output:60"),
      // A small ROM in logic: its output register is named after the port
      // it drives, and the logic before it has no place of its own.
      cell("u_rom.dout_SB_DFF_Q", "SB_DFF", lib, "D:input:71;Q:output:70"),
      cell("addr_SB_LUT4_I0", "SB_LUT4", lib, "I0:input:72;O:output:71"),
  };
  auto usage = InstanceUsage::fromNetlist(netlist(cells), scopes);
  ASSERT_TRUE(usage) << usage.error().message();
  EXPECT_EQ(InstanceUsage::rowForPath("u_mem", *usage)->own, (Counts{.ram = 2}));
  EXPECT_EQ(InstanceUsage::rowForPath("u_font.glyph", *usage)->own, (Counts{.ram = 1}))
      << "the innermost instance that the name begins with";
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->own, (Counts{.lut = 3, .carry = 1, .ram = 1}))
      << "cells named after a net count by their source, a private name by its reader";
  EXPECT_EQ(usage->unassigned, (Counts{.ram = 2})) << "names of no known instance, and no neighbour";
  EXPECT_EQ(InstanceUsage::rowForPath("u_rom", *usage)->own, (Counts{.lut = 1, .ff = 1}));

  // Inside an instrument wrapper the user's top is one instance down; the
  // wrapper's own cells are never the user's instances.
  const auto wrapped = std::string(R"({"modules": {"quarnel_la_top": {"attributes": {"top": "00000000000000000000000000000001"}, "cells": {)") +
                       cell("u_top.u_mem.mem.0.0", "SB_RAM40_4K", lib) + "," +
                       cell("u_mem.buffer.0.0", "SB_RAM40_4K", lib) + "}}}}";
  usage = InstanceUsage::fromNetlist(wrapped, scopes);
  ASSERT_TRUE(usage) << usage.error().message();
  EXPECT_EQ(InstanceUsage::rowForPath("u_mem", *usage)->own, (Counts{.ram = 1}));
  EXPECT_EQ(usage->unassigned, (Counts{.ram = 1}));
}

TEST(InstanceUsageNetlist, countsCellKinds) {
  auto design = netlist({cell("a", "RAMB18E1", ""), cell("b", "RAMB36E1", ""), cell("c", "$_AND_", ""),
                         cell("d", "SB_GB", ""), cell("e", "SB_GB", ""), cell("f", "FDRE", ""), cell("g", "LUT6", ""),
                         cell("h", "LUT", ""), cell("i", "ALU54D", ""), cell("j", "ALU", ""), cell("k", "CC_ADDF2", "")},
                        "{}");
  auto usage = InstanceUsage::fromNetlist(design, "{\"modules\": {}}");
  ASSERT_TRUE(usage);
  const auto& t = usage->totals;
  EXPECT_EQ(t.ram, 2);
  EXPECT_EQ(t.ramHalves, 1);
  EXPECT_EQ(t.other, (std::map<std::string, std::int64_t>{{"$_AND_", 1}, {"LUT", 1}, {"SB_GB", 2}}));
  EXPECT_EQ(t.count(CellKind::other), 4);
  EXPECT_EQ(t.ff, 1);
  EXPECT_EQ(t.lut, 1);
  EXPECT_EQ(t.dsp, 1);
  EXPECT_EQ(t.carry, 2);
  EXPECT_EQ(usage->unassigned, t);  // cells without a source location belong to no instance
}

TEST(InstanceUsageNetlist, failures) {
  const std::string two = R"({"modules": {"a": {"cells": {}}, "b": {"cells": {}}}})";
  EXPECT_EQ(InstanceUsage::fromNetlist(two, "{\"modules\": {}}"),
            std::unexpected(InstanceUsage::Failure{InstanceUsage::Failure::NoTop{}}));
  auto notJson = InstanceUsage::fromNetlist("{", "{\"modules\": {}}");
  ASSERT_FALSE(notJson);
  EXPECT_TRUE(std::holds_alternative<InstanceUsage::Failure::Unreadable>(notJson.error().value));
  EXPECT_FALSE(InstanceUsage::fromNetlist(netlist({}), "[]"));
  auto one = InstanceUsage::fromNetlist(R"({"modules": {"a": {"cells": {}}}})", "{\"modules\": {}}");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->instances.size(), 1u);
}

TEST(InstanceUsageNetlist, countsWithoutOptionalFieldsRoundTrip) {
  InstanceUsage usage{{{"", luts(2), luts(2)}}, {}, luts(2)};
  auto json = encodeJson(usage);
  EXPECT_FALSE(json["totals"].contains("other"));
  EXPECT_FALSE(json["totals"].contains("ramHalves"));
  EXPECT_EQ(decodeJson<InstanceUsage>(json), usage);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The scope file of a yosys without scope cells: the unflattened design,
// here top > a, b (sub) > x (leaf), each instance cell with its location.
const std::string hierarchyScopes = R"({"modules": {
  "top": {"attributes": {"top": "00000000000000000000000000000001"}, "cells": {
    "a": {"type": "sub", "attributes": {"src": "t.v:9"}, "connections": {}},
    "b": {"type": "sub", "attributes": {"src": "t.v:10"}, "connections": {}},
    "$and": {"type": "$and", "attributes": {"src": "t.v:11"}, "connections": {}}}},
  "sub": {"cells": {"x": {"type": "leaf", "attributes": {"src": "t.v:6"}, "connections": {}}}},
  "leaf": {"cells": {}}}})";

TEST(InstanceUsageNetlist, anUnflattenedScopeFileGivesTheInstancesOfItsHierarchy) {
  // Flattening puts the instance's location first; a location that two
  // instances share (x inside a and inside b) names neither.
  auto design = netlist({cell("1", "SB_LUT4", "t.v:9|t.v:5"), cell("2", "SB_LUT4", "t.v:10|t.v:5"),
                         cell("3", "SB_DFF", "t.v:9|t.v:2|t.v:6"), cell("4", "SB_LUT4", "t.v:11")});
  auto usage = InstanceUsage::fromNetlist(design, hierarchyScopes);
  ASSERT_TRUE(usage) << usage.error().message();
  std::vector<std::string> paths;
  for (const auto& row : usage->instances) paths.push_back(row.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "a", "a.x", "b", "b.x"}));
  EXPECT_EQ(InstanceUsage::rowForPath("a", *usage)->own, (Counts{.lut = 1, .ff = 1}));
  EXPECT_EQ(InstanceUsage::rowForPath("b", *usage)->own, luts(1));
  EXPECT_EQ(InstanceUsage::rowForPath("a.x", *usage)->total, Counts{});
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->own, luts(1));
  EXPECT_EQ(usage->totals, (Counts{.lut = 3, .ff = 1}));
}

// yosys names a cell of the top after the net it drives, and a net after
// the instance port it enters: a LUT driving a memory's address is named
// after u_mem.addr. The port is an input, so the LUT lies outside the
// memory, which keeps nothing when synthesis removed it; a register named
// after an output port it drives lies inside its instance.
TEST(InstanceUsageNetlist, aCellDrivingAnInstancesInputLiesOutsideIt) {
  const auto scopes = std::string(R"({"modules": {
  "top": {"attributes": {"top": "00000000000000000000000000000001"}, "cells": {
    "u_mem": {"type": "mem", "attributes": {"src": "t.v:9"}, "connections": {}},
    "u_rom": {"type": "rom", "attributes": {"src": "t.v:10"}, "connections": {}}}},
  "mem": {"ports": {"addr": {"direction": "input", "bits": [2, 3]}, "dout": {"direction": "output", "bits": [4]}},
          "cells": {}},
  "rom": {"ports": {"addr": {"direction": "input", "bits": [2]}, "dout": {"direction": "output", "bits": [3]}},
          "cells": {}}}})");
  const std::string lib = "/usr/bin/../share/yosys/ice40/cells_map.v:12.34-13.52";
  const auto design = netlist({
      cell("count_SB_DFF_Q", "SB_DFF", "t.v:7", "D:input:11;Q:output:10"),
      cell("u_mem.addr_SB_LUT4_O", "SB_LUT4", lib, "I0:input:10;O:output:11"),
      cell("u_rom.dout_SB_DFF_Q", "SB_DFF", lib, "D:input:10;Q:output:20"),
      cell("led_SB_LUT4_O", "SB_LUT4", "t.v:11", "I0:input:20;O:output:21"),
  });
  const auto usage = InstanceUsage::fromNetlist(design, scopes);
  ASSERT_TRUE(usage) << usage.error().message();
  EXPECT_EQ(InstanceUsage::rowForPath("u_mem", *usage)->total, Counts{}) << "nothing of the memory is left";
  EXPECT_EQ(InstanceUsage::rowForPath("u_rom", *usage)->own, (Counts{.ff = 1}));
  EXPECT_EQ(InstanceUsage::rowForPath("", *usage)->own, (Counts{.lut = 2, .ff = 1}));
}

}  // namespace
}  // namespace quarnel
