/*
 * Converts the raw cell counts of an instance into the form an agent reads, adding its percentage
 * of the chip when the capacity is known. instanceResources builds the value, with positive and
 * percent deciding which figures are left out. The JSON functions keep that distinction by
 * treating those fields as optional.
 */
#include "answers/InstanceResources.hpp"

#include <cmath>

namespace quarnel::AgentSummary {

namespace {

std::optional<std::int64_t> positive(std::int64_t count) {
  return count > 0 ? std::optional(count) : std::nullopt;
}

// A share that cannot be given as a finite number is left out rather
// than written as null.
std::optional<double> percent(std::int64_t count, std::optional<double> share) {
  if (count <= 0 || !share || !std::isfinite(*share)) return std::nullopt;
  // The share is a fraction: 0.1234 becomes 123.4, rounds to 123 and gives 12.3 percent. A share
  // of 0.0003 gives 0, so a used kind can show 0 percent.
  return std::round(*share * 1000.0) / 10.0;
}

}  // namespace

InstanceResources instanceResources(const InstanceUsage::Counts& counts,
                                    const std::optional<InstanceUsage::Capacity>& capacity) {
  // lut and ff stay even at zero, while carry, ram and dsp vanish; ramHalves is passed on as
  // counted.
  InstanceResources resources{counts.lut,   counts.ff,        positive(counts.carry), positive(counts.ram),
                              counts.ramHalves, positive(counts.dsp), std::nullopt};
  if (!capacity) return resources;
  ChipPercent shares{
      percent(counts.lut, capacity->share(counts, CellKind::lut)),
      percent(counts.ff, capacity->share(counts, CellKind::ff)),
      percent(counts.ram, capacity->share(counts, CellKind::ram)),
      percent(counts.dsp, capacity->share(counts, CellKind::dsp)),
  };
  // Compares with an empty ChipPercent, so chipPercent stays unset when no kind has a share to
  // show.
  if (shares != ChipPercent{}) resources.chipPercent = shares;
  return resources;
}

void readJson(JsonIn& in, ChipPercent& value) {
  in.optional("lut", value.lut);
  in.optional("ff", value.ff);
  in.optional("bram", value.bram);
  in.optional("dsp", value.dsp);
}

void writeJson(JsonOut& out, const ChipPercent& value) {
  out.put("lut", value.lut);
  out.put("ff", value.ff);
  out.put("bram", value.bram);
  out.put("dsp", value.dsp);
}

void readJson(JsonIn& in, InstanceResources& value) {
  in.required("lut", value.lut);
  in.required("ff", value.ff);
  in.optional("carry", value.carry);
  in.optional("bram", value.bram);
  in.optional("bramHalves", value.bramHalves);
  in.optional("dsp", value.dsp);
  in.optional("chipPercent", value.chipPercent);
}

void writeJson(JsonOut& out, const InstanceResources& value) {
  out.put("lut", value.lut);
  out.put("ff", value.ff);
  out.put("carry", value.carry);
  out.put("bram", value.bram);
  out.put("bramHalves", value.bramHalves);
  out.put("dsp", value.dsp);
  out.put("chipPercent", value.chipPercent);
}

}  // namespace quarnel::AgentSummary
