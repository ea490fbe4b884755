#pragma once

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/BuildReport.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// What the openXC7 flow does between placement and packing, on the
/// build's own files: repair the placed FASM file in place and check its
/// clock routing.
struct OpenXC7AfterPlacement {
  struct Repair {
    /// The line for the place-and-route output; absent when nothing changed.
    std::optional<std::string> summary;
    /// Why a part of the repair was skipped, for a "WARNING: " line.
    std::optional<std::string> warning;
    friend bool operator==(const Repair&, const Repair&) = default;
  };

  /// Repairs the FASM file (`fasm`, relative to the folder) with the
  /// segbits database at `segbits`, writing it back only when something
  /// changed, with the router's file kept at `unrepairedPath`. A FASM file
  /// that cannot be read is left alone.
  /// "build/top.fasm" keeps its unrepaired text in "build/top.unrepaired.fasm".
  static std::filesystem::path unrepairedPath(const std::filesystem::path& fasm);
  static Repair repairFASM(const BuildPlan& plan, std::string_view fasm, const std::filesystem::path& segbits,
                           const std::filesystem::path& folder);

  /// The clock-over-data-wires warning of a successful openXC7 placement,
  /// from the placed FASM file and the routed netlist beside it.
  static std::optional<BuildDiagnostic> checkClockRouting(const BuildReport& report, const BuildPlan& plan,
                                                          const std::filesystem::path& folder, std::string_view tool);

  static std::string segbitsUnreadable(const std::filesystem::path& segbits);
};

}  // namespace quarnel
