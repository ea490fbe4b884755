#pragma once

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildPlan.hpp"
#include "devices/DeviceTarget.hpp"
#include "devices/PackagePins.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnel {

/// The check an openXC7 build makes before placement: pins of one bank
/// given I/O standards of different voltages in the XDC files.
struct BankStandardCheck {
  /// The conflicts found, or nothing when there are none or the check
  /// does not apply (not openXC7, no pin data, no XDC argument). Reads the
  /// project's own constraint files, never the merged one.
  static std::optional<std::vector<BuildDiagnostic>> check(const BuildPlan& plan, const DeviceTarget& target,
                                                           const std::filesystem::path& folder,
                                                           std::string_view tool,
                                                           const std::optional<PackagePins>& packagePins);
};

}  // namespace quarnel
