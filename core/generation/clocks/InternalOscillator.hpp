#pragma once
// The oscillators a part has of its own, with the frequency an instance's
// parameters give each as the family's documents state it (Lattice
// TN1008 for the iCE40 UltraPlus SB_HFOSC and SB_LFOSC, TN1263 for the
// ECP5 OSCG, TN1199 for the MachXO2 OSCH, UG286 for Gowin's OSCZ, OSCH
// and OSCF), so that a clock no pin brings is known at its own rate.

#include "generation/clocks/PrimitivePLL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct InternalOscillator {
  /// The pins an oscillator primitive of that type may give its clock on
  /// (MachXO2's OSCH on OSC, Gowin's on OSCOUT); none for any other cell.
  static std::vector<std::string_view> outputPins(std::string_view type);
  /// The frequency it gives on `pin` with those parameters; none where
  /// they don't settle it (a divider out of range, a Gowin OSC of a
  /// device it doesn't name), or for a cell that is no oscillator.
  static std::optional<double> mhz(std::string_view type, std::string_view pin, const PrimitivePLL::Values& parameters);

  /// A value of an oscillator's divider as a design writes it, and the rate it gives.
  struct Setting {
    std::string parameter;
    std::string value;
    double mhz = 0;
    friend bool operator==(const Setting&, const Setting&) = default;
  };
  /// The divider's setting that gives the fastest rate at or under
  /// `boundMHz`: for the oscillators whose rate the divider alone sets
  /// (SB_HFOSC, OSCG); none for another, or where even the slowest is above it.
  static std::optional<Setting> fastestAtOrUnder(std::string_view type, double boundMHz);
};

}  // namespace quarnel
