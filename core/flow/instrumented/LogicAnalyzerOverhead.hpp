#pragma once
// What the analyzer costs in the chip: the resource use of the newest
// placed build with the analyzer against the newest placed build without.

#include "flow/BuildRun.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct LogicAnalyzerOverhead {
  struct Difference {
    std::string name;
    std::int64_t added = 0;  ///< negative when the analyzer build uses less
    std::int64_t available = 0;
    friend bool operator==(const Difference&, const Difference&) = default;
  };
  /// `runs` newest first; none without both kinds of measured build, an
  /// empty list when both use the same resources.
  static std::optional<std::vector<Difference>> compare(const std::vector<BuildRun>& runs);
};

}  // namespace quarnel
