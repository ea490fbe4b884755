#pragma once
// Whether a project's part is built by a vendor tool on the remote host
// rather than by the open tools here.

#include "devices/DeviceDatabase.hpp"
#include "project/Project.hpp"

#include <optional>
#include <string>

namespace quarnel {

/// "Vivado" or "Quartus" when that tool builds the project's part on the
/// remote host; none for the open tools (openXC7 included) or a family the
/// database doesn't know.
std::optional<std::string> vendorToolName(const Project& project, const DeviceDatabase& database);

}  // namespace quarnel
