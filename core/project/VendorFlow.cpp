/*
 * Picks the vendor tool by ruling out the open flow step by step: first by the family's own flow,
 * then by the project's choice, then by whether this host can build the exact package.
 */
#include "project/VendorFlow.hpp"

#include <strings.h>

namespace quarnel {

std::optional<std::string> vendorToolName(const Project& project, const DeviceDatabase& database) {
  const auto& target = project.target;
  const auto* family = database.familyWithID(target.family);
  if (!family || !family->flow || *family->flow == BuildFlow::openXC7) return std::nullopt;
  if (*family->flow == BuildFlow::quartus) return "Quartus";
  const auto buildWith = project.flow.buildWith;
  // Quartus families have already returned, so either vendor choice means Vivado here.
  if (buildWith == BuildFlow::vivado || buildWith == BuildFlow::quartus) return "Vivado";
  if (database.hostRunsOpenXC7 && target.package)
    if (const auto* device = database.deviceWithID(target.family, target.device); device && device->openXC7Packages)
      for (const auto& package : *device->openXC7Packages)
        if (::strcasecmp(package.c_str(), target.package->c_str()) == 0) return std::nullopt;
  return "Vivado";
}

}  // namespace quarnel
