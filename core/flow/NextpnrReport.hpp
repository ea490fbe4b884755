#pragma once

#include "flow/BuildReport.hpp"
#include "support/Json.hpp"

#include <expected>
#include <string_view>
#include <vector>

namespace quarnel {

/// Reader of the placer's `--report` JSON file (also written by the
/// vendor flows' scripts).
struct NextpnrReport {
  struct Contents {
    std::vector<BuildReport::Resource> resources;       ///< sorted by name
    std::vector<BuildReport::ClockTiming> clocks;       ///< sorted by name
    std::vector<BuildReport::CriticalPath> criticalPaths;  ///< in file order
    friend bool operator==(const Contents&, const Contents&) = default;
  };

  /// Fails as a whole when the bytes are not such a report.
  static std::expected<Contents, JsonError> read(std::string_view bytes);
};

}  // namespace quarnel
