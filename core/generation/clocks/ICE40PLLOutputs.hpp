#pragma once
// The frequencies an iCE40 PLL makes of a reference clock in simple
// feedback, as icepll searches its dividers (Lattice TN1251: the phase
// detector at 10 to 133 MHz, the VCO at 533 to 1066 MHz, the output the
// VCO over 2 to 64), so that a bound on an output can be turned into the
// setting the PLL really makes without running the calculator.

#include "generation/clocks/FrequencyRange.hpp"

#include <optional>

namespace quarnel {

struct ICE40PLLOutputs {
  /// The outputs icepll accepts a request for.
  static constexpr FrequencyRange requests{16, 275};

  /// What a request of `mhz` makes: the output nearest to it, the first
  /// of equals in icepll's order; none for a request or reference the PLL
  /// refuses.
  static std::optional<double> nearest(double referenceMHz, double mhz);
  /// The slowest output any request makes: what the slowest request makes.
  static std::optional<double> lowest(double referenceMHz);
  /// The fastest output a request makes at or under `boundMHz`; none
  /// where even the slowest is above it.
  static std::optional<double> atOrUnder(double referenceMHz, double boundMHz);
};

}  // namespace quarnel
