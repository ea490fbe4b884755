/*
 * Stores per-instance cell counts as JSON and supplies the yosys commands that record the instance
 * scopes. The readers and writers nest: usage holds instances, and both hold counts, so a key
 * changed in a reader must change in its writer too.
 */
#include "build/InstanceUsage.hpp"

namespace quarnel {

std::optional<InstanceUsage::Instance> InstanceUsage::rowForPath(std::string_view path,
                                                                 const InstanceUsage& usage) {
  for (const auto& instance : usage.instances)
    if (instance.path == path) return instance;
  // An unknown path gives no row, which callers can tell apart from an instance whose counts are
  // zero.
  return std::nullopt;
}

void readJson(JsonIn& in, InstanceUsage::Counts& c) {
  in.required("lut", c.lut);
  in.required("ff", c.ff);
  in.required("carry", c.carry);
  in.required("ram", c.ram);
  in.required("dsp", c.dsp);
  // These two may be absent from the JSON, unlike the five counts above.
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
  // Flattening dissolves the hierarchy, so the design is saved first and loaded back once the
  // scopes are written. The load also undoes proc, and the last flatten therefore starts from the
  // design as hierarchy left it.
  return {"hierarchy -top " + std::string(top),
          "design -save quarnel_hierarchy",
          "proc",
          "flatten",
          "select -set quarnel_scopes t:$scopeinfo",
          yosysWritesScopeInfo ? "write_json -selected build/.usage/scopes.json" : "write_json build/.usage/scopes.json",
          "design -load quarnel_hierarchy",
          yosysWritesScopeInfo ? "flatten -noscopeinfo" : "flatten"};
}

}  // namespace quarnel
