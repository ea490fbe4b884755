/*
 * Describes a device target: its names from the device database, and the commands that synthesise,
 * place and pack for it. deviceInfo looks up family and device, then joins partSummary with
 * flowDescription, which chooses the commands by the family's build flow. An unknown family or
 * device makes deviceInfo return nothing, while partSummary still answers with the bare
 * identifiers.
 */
#include "answers/DeviceAnswers.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

namespace {

// Vivado parts that this machine can build with openXC7 take that route
// unless the project asked for Vivado itself.
bool takesOpenXC7Route(const DeviceTarget& target, const DeviceEntry& device, const DeviceDatabase& database,
                       std::optional<BuildFlow> buildWith) {
  // Besides deciding the route, these tests make sure that the package and the package list exist
  // before the search below dereferences them.
  if (!database.hostRunsOpenXC7 || !target.package || !device.openXC7Packages) return false;
  // An empty buildWith states no preference and lets the route stand; any flow other than openXC7
  // rules it out.
  if (buildWith && *buildWith != BuildFlow::openXC7) return false;
  // Ignores case, so a target package written CSG324 matches a listed csg324.
  return std::ranges::any_of(*device.openXC7Packages,
                             [&](const std::string& package) { return equalIgnoringASCIICase(package, *target.package); });
}

// Shared by families whose own flow is openXC7 and by Vivado parts sent that way, so both report
// the same commands.
const FlowDescription openXC7Flow{"synth_xilinx -arch xc7 (openXC7 on this computer)", "nextpnr-xilinx",
                                  "fasm2frames \u2192 xc7frames2bit"};

}  // namespace

// A null database is allowed and leaves the display names and the experimental mark empty.
Part partSummary(const DeviceTarget& target, const DeviceDatabase* database) {
  // Filled by position, so the values have to follow the order of Part's fields. The empty ones
  // are set below when the database knows them.
  Part part{target.family, std::nullopt, target.device, std::nullopt, target.package, target.speed, std::nullopt};
  if (!database) return part;
  // The two lookups are judged separately: with a known family and an unknown device, the family
  // name is still filled in.
  const auto* family = database->familyWithID(target.family);
  const auto* device = database->deviceWithID(target.family, target.device);
  if (family) part.familyName = family->displayName;
  if (device) part.deviceName = device->displayName;
  // A mark on either the family or the device is enough. The field is set to true or left empty,
  // never set to false.
  if ((family && family->experimental.value_or(false)) || (device && device->experimental.value_or(false)))
    part.experimental = true;
  return part;
}

// The special flows are tested first, and whatever remains gets the family's own synthesis command
// with the target's options.
FlowDescription flowDescription(const DeviceTarget& target, const FamilyDescriptor& family,
                                const DeviceEntry& device, const DeviceDatabase& database,
                                std::optional<BuildFlow> buildWith) {
  if (family.flow == BuildFlow::openXC7) return openXC7Flow;
  if (family.flow == BuildFlow::vivado) {
    // Has to come before the Vivado answer, since these parts belong to a Vivado family but are
    // built by another route on this computer.
    if (takesOpenXC7Route(target, device, database, buildWith)) return openXC7Flow;
    const auto part = database.partString(target);
    // Without a part string the command is given without its -part option, rather than the whole
    // description failing.
    return {"vivado synth_design" + (part ? " -part " + *part : std::string()), family.placeAndRouteTool,
            family.packTool};
  }
  if (family.flow == BuildFlow::quartus) {
    const auto part = database.quartusPart(target);
    return {"quartus_map" + (part ? " --part=" + *part : std::string()) + " (Quartus on the remote host)",
            family.placeAndRouteTool, family.packTool};
  }
  // A copy, because options are appended to it and the family entry must stay as it is. Options
  // "-a" and "-b" after the command "synth" give "synth -a -b".
  std::string synthesis = family.synthesisCommand;
  for (const auto& option : database.synthesisOptions(target)) synthesis += " " + option;
  return {synthesis, family.placeAndRouteTool, family.packTool};
}

std::optional<DeviceInfo> deviceInfo(const DeviceTarget& target, const DeviceDatabase& database,
                                     std::optional<BuildFlow> buildWith) {
  const auto* family = database.familyWithID(target.family);
  if (!family) return std::nullopt;
  const auto* device = database.deviceWithID(target.family, target.device);
  if (!device) return std::nullopt;
  // Not const, so that its strings can be moved into the record below; flow isn't read after that.
  auto flow = flowDescription(target, *family, *device, database, buildWith);
  // Also filled by position. The empty fourth value stands for the speed grades, which are set
  // afterwards only if the device lists some, so an empty list becomes an absent field.
  DeviceInfo info{partSummary(target, &database),
                  family->vendor,
                  device->packages,
                  std::nullopt,
                  device->resources,
                  family->constraintFormat,
                  std::move(flow.synthesis),
                  std::move(flow.placeAndRoute),
                  std::move(flow.pack),
                  device->note};
  if (!device->speedGrades.empty()) info.speedGrades = device->speedGrades;
  return info;
}

void readJson(JsonIn& in, Part& value) {
  in.required("family", value.family);
  in.optional("familyName", value.familyName);
  in.required("device", value.device);
  in.optional("deviceName", value.deviceName);
  in.optional("package", value.package);
  in.optional("speed", value.speed);
  in.optional("experimental", value.experimental);
}

void writeJson(JsonOut& out, const Part& value) {
  out.put("family", value.family);
  out.put("familyName", value.familyName);
  out.put("device", value.device);
  out.put("deviceName", value.deviceName);
  out.put("package", value.package);
  out.put("speed", value.speed);
  // Written only when it holds true. A stored false is left out just like an empty value, so the
  // two can't be told apart after reading back.
  if (value.experimental == true) out.put("experimental", true);
}

void readJson(JsonIn& in, DeviceInfo& value) {
  in.required("part", value.part);
  in.optional("vendor", value.vendor);
  in.required("packages", value.packages);
  in.optional("speedGrades", value.speedGrades);
  in.required("resources", value.resources);
  in.required("constraintFormat", value.constraintFormat);
  in.required("synthesis", value.synthesis);
  in.required("placeAndRoute", value.placeAndRoute);
  in.required("pack", value.pack);
  in.optional("note", value.note);
}

void writeJson(JsonOut& out, const DeviceInfo& value) {
  out.put("part", value.part);
  out.put("vendor", value.vendor);
  out.put("packages", value.packages);
  out.put("speedGrades", value.speedGrades);
  out.put("resources", value.resources);
  out.put("constraintFormat", value.constraintFormat);
  out.put("synthesis", value.synthesis);
  out.put("placeAndRoute", value.placeAndRoute);
  out.put("pack", value.pack);
  out.put("note", value.note);
}

}  // namespace quarnel::AgentSummary
