/*
 * Sorts primitive cell types into kinds, tallies them, and moves the usage tables to and from
 * JSON. A cell's type goes through classifyCell first, and the kind it yields is handed with the
 * type to Counts::add. merge then sums such tallies, which is how an instance's total takes in the
 * instances below it. scopeCommands comes before all of that: the yosys commands it returns write
 * the scope file that fromNetlist reads.
 */
#include "flow/InstanceUsage.hpp"

#include "support/Failure.hpp"

#include <unordered_map>

namespace quarnel {

// Exact names win over the prefix tests below, so "ALU" is a carry cell from the table while a
// name starting with "ALU54" falls through to dsp. The table is built once, on the first call, and
// its keys view string literals, which live as long as the program.
CellKind classifyCell(std::string_view type) {
  static const auto exact = [] {
    std::unordered_map<std::string_view, CellKind> m;
    using enum CellKind;
    for (auto t : {"SB_LUT4", "TRELLIS_COMB", "TRELLIS_DPR16X4", "RAM16SDP4", "RAM32M", "RAM64M", "RAM32X1D",
                   "RAM64X1D", "RAM128X1D", "RAM16X1D", "RAM32X1S", "RAM64X1S"})
      m.emplace(t, lut);
    for (auto t : {"TRELLIS_FF", "CC_DFF", "CC_DLT"}) m.emplace(t, ff);
    for (auto t : {"SB_CARRY", "CCU2C", "CCU2D", "ALU", "CARRY4"}) m.emplace(t, carry);
    for (auto t : {"SB_RAM40_4K", "DP16KD", "PDPW16KD", "DP8KC", "PDPW8KC", "SP8KC", "SP", "SPX9", "DP", "DPX9",
                   "DPB", "DPX9B", "SDP", "SDPB", "SDPX9B", "pROM", "pROMX9", "CC_BRAM_20K", "CC_BRAM_40K",
                   "CC_FIFO_40K", "RAMB18E1", "RAMB36E1"})
      m.emplace(t, ram);
    for (auto t : {"SB_MAC16", "MULT18X18D", "CC_MULT", "DSP48E1"}) m.emplace(t, dsp);
    return m;
  }();
  if (auto it = exact.find(type); it != exact.end()) return it->second;
  // The length test keeps "FD" from claiming longer names: "FDRE" has four characters and is a
  // flip-flop. The "LUT" test below works likewise, taking "LUT" plus one character, such as
  // "LUT4".
  if (type.starts_with("SB_DFF") || type.starts_with("DFF") || (type.starts_with("FD") && type.size() == 4))
    return CellKind::ff;
  if ((type.starts_with("LUT") && type.size() == 4) || type.starts_with("CC_LUT") || type.starts_with("CC_L2T") ||
      type.starts_with("CC_MX"))
    return CellKind::lut;
  if (type.starts_with("CC_ADDF")) return CellKind::carry;
  if (type.starts_with("MULT") || type.starts_with("ALU54")) return CellKind::dsp;
  return CellKind::other;
}

void InstanceUsage::Counts::add(CellKind kind, std::string_view type) {
  switch (kind) {
    case CellKind::lut: ++lut; break;
    case CellKind::ff: ++ff; break;
    case CellKind::carry: ++carry; break;
    case CellKind::dsp: ++dsp; break;
    case CellKind::ram:
      ++ram;
      // A half block counts in ram as well, so ramHalves says how many of the ram cells are
      // halves. One RAMB36E1 and two RAMB18E1 give ram 3 and ramHalves 2, which Capacity::share
      // reads as two whole blocks.
      if (type == "CC_BRAM_20K" || type == "RAMB18E1") ramHalves = ramHalves.value_or(0) + 1;
      break;
    case CellKind::other:
      // The map is made with the first such cell, so a tally without any keeps it absent.
      if (!other) other.emplace();
      ++(*other)[std::string(type)];
      break;
  }
}

std::int64_t InstanceUsage::Counts::count(CellKind kind) const {
  switch (kind) {
    case CellKind::lut: return lut;
    case CellKind::ff: return ff;
    case CellKind::carry: return carry;
    case CellKind::ram: return ram;
    case CellKind::dsp: return dsp;
    case CellKind::other: break;
  }
  // Reached for `other` alone; with no map the sum is 0.
  std::int64_t sum = 0;
  if (other)
    for (const auto& [type, n] : *other) sum += n;
  return sum;
}

bool InstanceUsage::Counts::isEmpty() const {
  // ramHalves needs no test of its own, since add raises it only together with ram.
  return lut == 0 && ff == 0 && carry == 0 && ram == 0 && dsp == 0 && (!other || other->empty());
}

void InstanceUsage::Counts::merge(const Counts& more) {
  lut += more.lut;
  ff += more.ff;
  carry += more.carry;
  ram += more.ram;
  dsp += more.dsp;
  if (more.other) {
    if (!other) other.emplace();
    for (const auto& [type, n] : *more.other) (*other)[type] += n;
  }
  // An empty map and a zero count of halves both become absent, because the defaulted == tells an
  // absent value from an empty or zero one.
  if (other && other->empty()) other.reset();
  const auto halves = ramHalves.value_or(0) + more.ramHalves.value_or(0);
  ramHalves = halves == 0 ? std::nullopt : std::optional(halves);
}

std::string InstanceUsage::Failure::message() const { return messageOf(value); }

std::optional<InstanceUsage::Instance> InstanceUsage::rowForPath(std::string_view path,
                                                                 const InstanceUsage& usage) {
  // Returns a copy, so the row stays valid after `usage` is gone.
  for (const auto& instance : usage.instances)
    if (instance.path == path) return instance;
  return std::nullopt;
}

void readJson(JsonIn& in, InstanceUsage::Counts& c) {
  in.required("lut", c.lut);
  in.required("ff", c.ff);
  in.required("carry", c.carry);
  in.required("ram", c.ram);
  in.required("dsp", c.dsp);
  // These two may be missing from the text, as a tally leaves them unset until a cell needs them.
  in.optional("other", c.other);
  in.optional("ramHalves", c.ramHalves);
}

void writeJson(JsonOut& out, const InstanceUsage::Counts& c) {
  out.put("lut", c.lut);
  out.put("ff", c.ff);
  out.put("carry", c.carry);
  out.put("ram", c.ram);
  out.put("dsp", c.dsp);
  out.put("other", c.other);
  out.put("ramHalves", c.ramHalves);
}

void readJson(JsonIn& in, InstanceUsage::Instance& i) {
  in.required("path", i.path);
  in.required("own", i.own);
  in.required("total", i.total);
}

void writeJson(JsonOut& out, const InstanceUsage::Instance& i) {
  out.put("path", i.path);
  out.put("own", i.own);
  out.put("total", i.total);
}

void readJson(JsonIn& in, InstanceUsage& u) {
  in.required("instances", u.instances);
  in.required("unassigned", u.unassigned);
  in.required("totals", u.totals);
}

void writeJson(JsonOut& out, const InstanceUsage& u) {
  out.put("instances", u.instances);
  out.put("unassigned", u.unassigned);
  out.put("totals", u.totals);
}

std::vector<std::string> InstanceUsage::scopeCommands(std::string_view top, bool yosysWritesScopeInfo) {
  const std::string scopes(scopesPath);
  // The scopes need only the instances: the processes go, which
  // "write_json" refuses (a "proc" here would only repeat its warnings),
  // and so do the library cells read as boxes, which would count as
  // instances.
  std::vector<std::string> commands{"hierarchy -top " + std::string(top), "delete p:*",
                                    "delete =A:whitebox =A:blackbox"};
  // flatten has to precede the select, as it is flattening that creates the $scopeinfo cells.
  // Without them the modules must stay whole, since the instances are then found by walking the
  // hierarchy.
  if (yosysWritesScopeInfo)
    commands.insert(commands.end(),
                    {"flatten", "select -set quarnel_scopes t:$scopeinfo", "write_json -selected " + scopes});
  else
    commands.push_back("write_json " + scopes);
  return commands;
}

}  // namespace quarnel
