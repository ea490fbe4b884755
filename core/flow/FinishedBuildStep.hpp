#pragma once

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/BuildReport.hpp"
#include "flow/StepResult.hpp"
#include "tools/WriteWall.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Everything known about one tool step when it has ended: what the report
/// builder (`BuildReport::summary`) makes a report of.
struct FinishedBuildStep {
  /// A vendor flow's log reader: (output, remote folder) → diagnostics.
  using VendorLogReader =
      std::function<std::vector<BuildDiagnostic>(std::string_view, const std::optional<std::string>&)>;

  BuildReport::Phase phase = BuildReport::Phase::synthesis;
  std::string tool;
  std::vector<std::string> arguments;
  std::string executable;  ///< file-system path of the program that ran
  StepResult result;
  /// Why the tool couldn't be started at all ("Argument list too long").
  std::optional<std::string> startFailure;
  std::string output;  ///< captured lines of both streams, joined by line feeds
  BuildPlan plan;
  std::optional<std::string> reportBytes;  ///< the placer's report file, when one was left
  std::optional<std::string> logPath;
  std::optional<std::string> folder;  ///< the remote folder, for the vendor log readers
  /// The wall the tool ran in and the folder it ran in: the writes the
  /// wall stopped become problems of their own.
  std::optional<WriteWall> writeWall;
  std::filesystem::path workingFolder;
  /// Reads the output of a vendor flow (Quartus when the plan has Quartus
  /// inputs, else Vivado); without one a vendor step has no diagnostics.
  VendorLogReader vendorLogReader;
};

}  // namespace quarnel
