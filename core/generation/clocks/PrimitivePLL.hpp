#pragma once
// The frequencies a family's PLL primitive makes, worked out from the
// parameters an instance gives it as the family's documents state them
// (Lattice TN1251 for the iCE40 SB_PLL40_*, TN1263 for the ECP5 EHXPLLL
// and the MachXO2 EHXPLLJ, UG286 for Gowin's rPLL and PLLVR, UG472 for
// the 7-series PLLE2 and MMCME2), so that a clock is known through a PLL
// whether or not the placer derives it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct PrimitivePLL {
  /// A parameter as an instance gives it: a number, or a text without its quotes.
  using Value = std::variant<double, std::string>;
  using Values = std::map<std::string, Value, std::less<>>;

  /// The pin that takes the reference clock of a PLL primitive of that
  /// type; none for any other cell.
  static std::optional<std::string_view> referencePin(std::string_view type);
  /// The frequency of each output pin for a reference of `inputMHz`; an
  /// output the parameters don't settle (a dynamic divider, a phase
  /// shifter's own clock, a feedback the primitive doesn't document) is
  /// left out, and so is every output of a cell that is no PLL primitive.
  static std::map<std::string, double> outputs(std::string_view type, const Values& parameters, double inputMHz);
  /// A parameter as a number (a text that reads as one whole), `fallback`
  /// where it isn't given; none where it reads as no number.
  static std::optional<double> number(const Values& parameters, std::string_view name, double fallback);
};

}  // namespace quarnel
