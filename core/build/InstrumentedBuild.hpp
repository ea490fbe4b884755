#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// The logic-analyzer or virtual-input wrapper of a build, as planning
/// needs it: its top, its yosys commands and its own constraint file.
struct InstrumentedBuild {
  std::string top;
  std::vector<std::string> script;                 ///< before the main synthesis
  std::vector<std::string> scriptAfterFlattening;  ///< in the usage run, after flattening
  std::optional<std::string> constraints;          ///< added as the last constraint input
  bool analyzer = false;                           ///< a logic analyzer is built in
  friend bool operator==(const InstrumentedBuild&, const InstrumentedBuild&) = default;
};

}  // namespace quarnel
