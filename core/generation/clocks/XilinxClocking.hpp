#pragma once
// Clocks of AMD 7-series chips: the MMCME2/PLLE2 limits per chip class and
// speed grade, the divider search, and the wrapper module the search's
// solution becomes. No outside tool is involved.

#include "generation/clocks/FrequencyRange.hpp"
#include "generators/ClockRequest.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct XilinxClocking {
  enum class Primitive { pll, mmcm };
  enum class FabricClass { artix, kintex, spartan };
  using Range = FrequencyRange;

  struct Limits {
    Range input;
    Range pfd;
    Range vco;
    Range output;
    std::int64_t maxInputDivider = 1;
    std::int64_t multiplierStepEighths = 8;  ///< 1 for the MMCM's fractional multiplier
    std::int64_t outputs = 6;
    friend bool operator==(const Limits&, const Limits&) = default;
  };

  struct BufferLimits {
    double bufg = 0;
    double bufio = 0;
    double bufr = 0;
    friend bool operator==(const BufferLimits&, const BufferLimits&) = default;
  };

  struct Solution {
    Primitive primitive = Primitive::pll;
    double inputMHz = 0;
    std::int64_t divclk = 1;
    double multiplier = 2;         ///< eighths on the MMCM, whole on the PLL
    std::vector<double> dividers;  ///< whole, but output 0 of the MMCM may take eighths

    double vcoMHz() const { return multiplier * inputMHz / double(divclk); }
    /// input × multiplier ÷ divclk ÷ divider, in that order, not rounded.
    std::vector<double> achievedMHz() const;
    friend bool operator==(const Solution&, const Solution&) = default;
  };

  struct Failure {
    struct Input {
      double mhz = 0;
      Range range;
      friend bool operator==(const Input&, const Input&) = default;
    };
    struct Output {
      double mhz = 0;
      Range range;
      friend bool operator==(const Output&, const Output&) = default;
    };
    struct TooManyOutputs {
      std::int64_t max = 7;
      friend bool operator==(const TooManyOutputs&, const TooManyOutputs&) = default;
    };
    struct NoCombination {
      friend bool operator==(const NoCombination&, const NoCombination&) = default;
    };
    std::variant<Input, Output, TooManyOutputs, NoCombination> value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The ranking of solutions: smaller is better, field by field.
  struct Key {
    double error = 0;
    std::int64_t isMMCM = 0;
    std::int64_t fractions = 0;
    double negativeVCO = 0;
    std::int64_t divclk = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
  };

  static std::string_view primitiveName(Primitive primitive);
  static FabricClass familyClass(std::string_view device);
  /// 1 to 3; any "L" (low power) counts as 1.
  static std::int64_t speedGrade(std::string_view text);
  static Limits limits(Primitive primitive, FabricClass fabric, std::string_view speed);
  static BufferLimits bufferLimits(FabricClass fabric, std::string_view speed);
  /// The outputs an MMCM or a PLL of the chip can make.
  static Range outputRange(FabricClass fabric, std::string_view speed);

  static std::expected<Solution, Failure> solve(const std::vector<double>& outputsMHz, FabricClass fabric,
                                                std::string_view speed, double inputMHz);

  /// The wrapper module: the primitive with its feedback looped back and a
  /// BUFG behind every used output.
  static std::string instanceText(std::string_view moduleName, const Solution& solution);
};

}  // namespace quarnel
