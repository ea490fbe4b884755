/*
 * Converts devices and their resource counts to and from JSON, field by field. For each type,
 * reader and writer name the same keys in the same order, so a key added or renamed on one side
 * must change on the other too, or a written entry no longer reads back as an equal value.
 */
#include "devices/DeviceEntry.hpp"

namespace quarnel {

void readJson(JsonIn& in, DeviceResources& r) {
  in.optional("lut4", r.lut4);
  in.optional("lut6", r.lut6);
  in.optional("flipFlops", r.flipFlops);
  in.optional("cpe", r.cpe);
  // The block RAM and DSP counts are plain integers with no state for absent; the std::optional
  // counts around them can tell an unknown count from zero.
  in.required("bramBlocks", r.bramBlocks);
  in.required("bramKbit", r.bramKbit);
  in.required("dsp", r.dsp);
  in.optional("spramKbit", r.spramKbit);
  in.optional("pll", r.pll);
}

void writeJson(JsonOut& out, const DeviceResources& r) {
  out.put("lut4", r.lut4);
  out.put("lut6", r.lut6);
  out.put("flipFlops", r.flipFlops);
  out.put("cpe", r.cpe);
  out.put("bramBlocks", r.bramBlocks);
  out.put("bramKbit", r.bramKbit);
  out.put("dsp", r.dsp);
  out.put("spramKbit", r.spramKbit);
  out.put("pll", r.pll);
}

void readJson(JsonIn& in, DeviceEntry& d) {
  in.required("family", d.family);
  in.required("id", d.id);
  in.required("displayName", d.displayName);
  // A plain vector can't tell a missing list from an empty one; synthesisOptions and
  // openXC7Packages are optional vectors and can.
  in.fallback("packages", d.packages);
  in.fallback("speedGrades", d.speedGrades);
  in.required("pnrArgs", d.pnrArgs);
  in.optional("pnrDefaultPackage", d.pnrDefaultPackage);
  in.fallback("packArgs", d.packArgs);
  in.optional("synthesisOptions", d.synthesisOptions);
  in.required("resources", d.resources);
  in.required("verification", d.verification);
  in.optional("experimental", d.experimental);
  in.optional("note", d.note);
  in.optional("bsdl", d.bsdl);
  in.optional("idcode", d.idcode);
  in.optional("openXC7Packages", d.openXC7Packages);
}

void writeJson(JsonOut& out, const DeviceEntry& d) {
  out.put("family", d.family);
  out.put("id", d.id);
  out.put("displayName", d.displayName);
  out.put("packages", d.packages);
  out.put("speedGrades", d.speedGrades);
  out.put("pnrArgs", d.pnrArgs);
  out.put("pnrDefaultPackage", d.pnrDefaultPackage);
  out.put("packArgs", d.packArgs);
  out.put("synthesisOptions", d.synthesisOptions);
  out.put("resources", d.resources);
  out.put("verification", d.verification);
  out.put("experimental", d.experimental);
  out.put("note", d.note);
  out.put("bsdl", d.bsdl);
  out.put("idcode", d.idcode);
  out.put("openXC7Packages", d.openXC7Packages);
}

}  // namespace quarnel
