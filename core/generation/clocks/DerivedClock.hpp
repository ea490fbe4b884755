#pragma once
// Which output clocks are whole divisions of a faster one. The divider
// searches keep such an output's divider an exact multiple of its
// source's, and the simulation model counts it from the source's edges.

#include <cstdint>
#include <optional>
#include <vector>

namespace quarnel {

struct DerivedClock {
  std::int64_t source = 0;  ///< index of the faster output
  std::int64_t ratio = 2;   ///< this output = source ÷ ratio, at least 2
  friend bool operator==(const DerivedClock&, const DerivedClock&) = default;
};

/// Per output, the fastest other output that is more than 1.5 times as fast
/// and a whole multiple of it (within one part in a million); the earlier
/// one on equal frequencies.
std::vector<std::optional<DerivedClock>> derivedClockSources(const std::vector<double>& frequencies);

}  // namespace quarnel
