#pragma once
// Readers of the Vivado and Quartus output of one remote phase: the tools'
// message lines and the timing lines of the generated scripts become coded
// diagnostics, host paths become project paths.

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/FinishedBuildStep.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct VendorLogReader {
  static std::vector<BuildDiagnostic> vivado(std::string_view log, const std::optional<std::string>& remoteFolder);
  static bool vivadoIgnored(std::string_view id, std::string_view message);
  static std::optional<BuildDiagnostic::Code> vivadoCode(std::string_view id, std::string_view message);

  static std::vector<BuildDiagnostic> quartus(std::string_view log, const std::optional<std::string>& remoteFolder);
  static bool quartusIgnored(const std::optional<std::string>& id, std::string_view message);
  static std::optional<BuildDiagnostic::Code> quartusCode(const std::optional<std::string>& id,
                                                          std::string_view message);
  /// Quartus warnings that are only information for this system.
  static const std::set<std::string, std::less<>>& quartusInfoMessageIDs();

  /// The reader of the plan's flow: Quartus when it has Quartus inputs,
  /// else Vivado.
  static FinishedBuildStep::VendorLogReader forPlan(const BuildPlan& plan);
};

}  // namespace quarnel
