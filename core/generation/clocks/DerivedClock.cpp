/*
 * Compares the frequencies pair by pair and keeps, for each, the fastest one that divides down to
 * it in whole steps.
 */
#include "generation/clocks/DerivedClock.hpp"

#include <cmath>

namespace quarnel {

std::vector<std::optional<DerivedClock>> derivedClockSources(const std::vector<double>& frequencies) {
  std::vector<std::optional<DerivedClock>> sources(frequencies.size());
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    for (std::size_t j = 0; j < frequencies.size(); ++j) {
      if (j == i || !(frequencies[j] > 1.5 * frequencies[i])) continue;
      const double q = frequencies[j] / frequencies[i];
      const double d = std::round(q);
      // 150 over 50 gives 3 and passes; 125 over 50 gives 2.5 and doesn't.
      if (!(std::abs(q - d) < d * 0.000001)) continue;
      if (!sources[i] || frequencies[j] > frequencies[std::size_t(sources[i]->source)])
        sources[i] = DerivedClock{std::int64_t(j), std::int64_t(d)};
    }
  }
  return sources;
}

}  // namespace quarnel
