#pragma once

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Readers of the open-source tools' output: the synthesizer, the placers
/// of the nextpnr family and the bitstream packers. They pick out errors
/// and warnings, drop the known harmless ones, and code the known problems.
struct ToolLogParser {
  struct PlacerOutput {
    std::vector<BuildDiagnostic> diagnostics;
    std::vector<BuildReport::Resource> resources;  ///< the last utilisation table
    std::vector<BuildReport::ClockTiming> clocks;  ///< the last report of each clock
    friend bool operator==(const PlacerOutput&, const PlacerOutput&) = default;
  };

  static std::vector<BuildDiagnostic> yosys(std::string_view output, std::string_view tool);
  static PlacerOutput nextpnr(std::string_view output, std::string_view tool,
                              const std::optional<std::string>& constraintsFile);
  static std::vector<BuildDiagnostic> pack(std::string_view output, std::string_view tool);

  /// The name in yosys's "Can't open include file `defs.vh'!".
  static std::optional<std::string> missingInclude(std::string_view message);
  /// A memory's initial contents that yosys couldn't open.
  struct MissingMemory {
    std::string name;  ///< as the source names it
    std::string task;  ///< "$readmemh" or "$readmemb"
    friend bool operator==(const MissingMemory&, const MissingMemory&) = default;
  };
  /// From yosys's "Can not open file `rom.hex` for \$readmemh.".
  static std::optional<MissingMemory> missingMemory(std::string_view message);
  /// Whether a synthesizer message is known to be harmless.
  static bool yosysIgnored(std::string_view message, const std::optional<std::string>& file);
  static std::optional<BuildDiagnostic::Code> yosysCode(std::string_view message,
                                                        BuildDiagnostic::Severity severity);
  static std::optional<BuildDiagnostic::Code> nextpnrCode(std::string_view message,
                                                          BuildDiagnostic::Severity severity);

  /// The macro of yosys's "... undefined macro `NAME." message.
  static std::optional<std::string> undefinedMacro(std::string_view message);

  /// The problem of an instance of a module that no source declares;
  /// `place` is the file or module that holds the instance.
  static std::string missingModuleText(std::string_view module, std::string_view instance, std::string_view place);
  /// Whether `message` is `missingModuleText` for that module and instance.
  static bool isMissingModuleText(std::string_view message, std::string_view module, std::string_view instance);
  /// Messages the synthesizer parser drops by exact comparison.
  static const std::vector<std::string>& yosysIgnoredMessages();

  /// Splits tool output at every line break (LF, VT, FF, CR, CRLF, NEL,
  /// LS, PS), keeping or dropping empty lines.
  static std::vector<std::string_view> splitLines(std::string_view text, bool keepEmpty);
  /// Removes horizontal white space at both ends, never line breaks.
  static std::string_view trim(std::string_view text);
};

}  // namespace quarnel
