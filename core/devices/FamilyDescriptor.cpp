/*
 * Answers which axes a chip family has and converts its descriptor to and from JSON. Both
 * directions use the same keys in the same order, so a new field needs a line in each, or it is
 * lost when a descriptor is written and read again.
 */
#include "devices/FamilyDescriptor.hpp"

#include <algorithm>

namespace quarnel {

// An empty list gives false for every axis; DeviceTarget::issues then reports a package or speed
// set on a target of this family as unexpected.
bool FamilyDescriptor::hasAxis(DeviceAxis axis) const {
  return std::find(axes.begin(), axes.end(), axis) != axes.end();
}

void readJson(JsonIn& in, FamilyDescriptor& f) {
  in.required("id", f.id);
  in.required("displayName", f.displayName);
  in.required("vendor", f.vendor);
  in.required("synthesisCommand", f.synthesisCommand);
  in.optional("synthesisOptions", f.synthesisOptions);
  in.required("placeAndRouteTool", f.placeAndRouteTool);
  in.required("packTool", f.packTool);
  in.optional("packOptions", f.packOptions);
  in.required("constraintFormat", f.constraintFormat);
  in.required("bitstreamExtension", f.bitstreamExtension);
  in.required("axes", f.axes);
  // The flags and the part pattern are optional members, so a family can leave out the ones its
  // tools don't take.
  in.optional("packageFlag", f.packageFlag);
  in.optional("speedFlag", f.speedFlag);
  in.optional("partFlag", f.partFlag);
  in.optional("partFormat", f.partFormat);
  in.optional("experimental", f.experimental);
  in.optional("flow", f.flow);
  in.optional("quartusFamily", f.quartusFamily);
}

void writeJson(JsonOut& out, const FamilyDescriptor& f) {
  out.put("id", f.id);
  out.put("displayName", f.displayName);
  out.put("vendor", f.vendor);
  out.put("synthesisCommand", f.synthesisCommand);
  out.put("synthesisOptions", f.synthesisOptions);
  out.put("placeAndRouteTool", f.placeAndRouteTool);
  out.put("packTool", f.packTool);
  out.put("packOptions", f.packOptions);
  out.put("constraintFormat", f.constraintFormat);
  out.put("bitstreamExtension", f.bitstreamExtension);
  out.put("axes", f.axes);
  out.put("packageFlag", f.packageFlag);
  out.put("speedFlag", f.speedFlag);
  out.put("partFlag", f.partFlag);
  out.put("partFormat", f.partFormat);
  out.put("experimental", f.experimental);
  out.put("flow", f.flow);
  out.put("quartusFamily", f.quartusFamily);
}

}  // namespace quarnel
