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
  struct Outcome {
    /// Errors that keep placement from running.
    std::vector<BuildDiagnostic> conflicts;
    /// Warnings for the log and the report: why the check was skipped, or
    /// the lines it couldn't read, whose standards it therefore didn't see.
    std::vector<BuildDiagnostic> notes;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  /// Nothing for a plan that isn't openXC7's. Reads the project's own
  /// constraint files, never the merged one.
  static Outcome check(const BuildPlan& plan, const DeviceTarget& target, const std::filesystem::path& folder,
                       std::string_view tool, const std::optional<PackagePins>& packagePins);

  static std::string skippedWithoutPins(std::string_view part);
  static constexpr std::string_view skippedWithoutXDC =
      "The bank I/O standard check was skipped: no XDC constraint file of the project could be read, so pins of "
      "one bank may have been given standards of different voltages.";
};

}  // namespace quarnel
