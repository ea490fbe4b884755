/*
 * Works out what fraction of a chip a tally of cells takes. capacity collects the device's cells
 * per kind and, given a build's usage and utilization, also the LUT sites the placer reported and
 * the sites the netlist's totals imply. share divides a tally by that capacity and uses the two
 * site figures to scale LUT shares. Both count carry cells as LUT sites through the same
 * lutsPerCarry, which keeps their figures comparable.
 */
#include "flow/InstanceUsage.hpp"

#include <algorithm>
#include <array>

namespace quarnel {

namespace {

// A family not named here gets 0, so its carry cells add no LUT sites.
std::int64_t lutsPerCarryOf(std::string_view family) {
  if (family == "ecp5" || family == "machxo2") return 2;
  if (family == "gowin") return 1;
  return 0;
}

// The names under which the placers count the LUT sites they used.
bool countsLUTSites(std::string_view name) {
  static constexpr std::array names{"ICESTORM_LC", "TRELLIS_COMB", "LUT4", "LE", "LUT"};
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

InstanceUsage::Capacity InstanceUsage::capacity(const DeviceResources& device, std::string_view family,
                                                const InstanceUsage* usage,
                                                const std::vector<UtilizationLine>* utilization) {
  Capacity capacity;
  capacity.lut = device.lut4 ? device.lut4 : device.lut6;
  capacity.ff = device.flipFlops;
  // An empty optional compares below 1, so a missing count and a zero one both leave the capacity
  // unset.
  if (device.bramBlocks >= 1) capacity.ram = device.bramBlocks;
  if (device.dsp >= 1) capacity.dsp = device.dsp;
  capacity.lutsPerCarry = lutsPerCarryOf(family);
  if (!capacity.lut || !usage || !utilization) return capacity;
  const auto line = std::ranges::find_if(*utilization, [&](const UtilizationLine& l) {
    // The line's available count must equal the chip's LUT capacity as well as bear a known name;
    // the first match is taken.
    return countsLUTSites(l.name) && l.available == *capacity.lut && l.used > 0;
  });
  if (line == utilization->end()) return capacity;
  const std::int64_t sites = usage->totals.lut + usage->totals.carry * capacity.lutsPerCarry;
  if (sites < 1) return capacity;
  // Set together or not at all, as share needs both for its scale.
  capacity.lutUsedByBuild = line->used;
  capacity.designLUTSites = sites;
  return capacity;
}

std::optional<double> InstanceUsage::Capacity::share(const Counts& counts, CellKind kind) const {
  // Turns a total below 1 into no total, so no share divides by zero.
  const auto of = [](std::optional<std::int64_t> total) { return total && *total >= 1 ? total : std::nullopt; };
  switch (kind) {
    case CellKind::ff:
      if (auto total = of(ff)) return double(counts.ff) / double(*total);
      return std::nullopt;
    case CellKind::dsp:
      if (auto total = of(dsp)) return double(counts.dsp) / double(*total);
      return std::nullopt;
    case CellKind::ram:
      // Each half block takes back 0.5: ram 3 with ramHalves 2 on a chip of 10 blocks is (3 - 1) /
      // 10 = 0.2.
      if (auto total = of(ram)) return (double(counts.ram) - double(counts.ramHalves.value_or(0)) * 0.5) / double(*total);
      return std::nullopt;
    case CellKind::lut: {
      const auto total = of(lut);
      if (!total) return std::nullopt;
      // With 50 sites here, 100 in the design, 120 used by the placer and 1000 on the chip, the
      // scaled share is 120 * (50 / 100) / 1000 = 0.06, against 0.05 unscaled.
      const std::int64_t sites = counts.carry * lutsPerCarry + counts.lut;
      // A scale with no design sites would divide by zero: the plain share
      // stands then.
      if (lutUsedByBuild && designLUTSites && *designLUTSites > 0)
        return double(*lutUsedByBuild) * (double(sites) / double(*designLUTSites)) / double(*total);
      return double(sites) / double(*total);
    }
    default: return std::nullopt;
  }
}

void readJson(JsonIn& in, InstanceUsage::Capacity& c) {
  in.optional("lut", c.lut);
  in.optional("ff", c.ff);
  in.optional("ram", c.ram);
  in.optional("dsp", c.dsp);
  in.required("lutsPerCarry", c.lutsPerCarry);
  in.optional("lutUsedByBuild", c.lutUsedByBuild);
  in.optional("designLUTSites", c.designLUTSites);
}

void writeJson(JsonOut& out, const InstanceUsage::Capacity& c) {
  out.put("lut", c.lut);
  out.put("ff", c.ff);
  out.put("ram", c.ram);
  out.put("dsp", c.dsp);
  out.put("lutsPerCarry", c.lutsPerCarry);
  out.put("lutUsedByBuild", c.lutUsedByBuild);
  out.put("designLUTSites", c.designLUTSites);
}

}  // namespace quarnel
