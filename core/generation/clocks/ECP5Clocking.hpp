#pragma once
// The divider search of the ECP5 PLL: input divider, feedback divider,
// the output that closes the loop and one divider per output, with every
// frequency in range and the worst relative error smallest.

#include "generation/clocks/FrequencyRange.hpp"

#include <cstdint>
#include <expected>
#include <variant>
#include <vector>

namespace quarnel {

struct ECP5Clocking {
  struct Solution {
    std::int64_t inputDivider = 1;     ///< 1 to 128
    std::int64_t feedbackDivider = 1;  ///< 1 to 80
    std::int64_t feedbackOutput = 0;
    std::vector<std::int64_t> dividers;  ///< per output, 1 to 128
    double vcoMHz = 0;
    std::vector<double> achievedMHz;  ///< not rounded
    double worstErrorPercent = 0;
    friend bool operator==(const Solution&, const Solution&) = default;
  };

  struct Failure {
    struct Input {
      double mhz = 0;
      friend bool operator==(const Input&, const Input&) = default;
    };
    struct Output {
      double mhz = 0;  ///< the first requested frequency out of range
      friend bool operator==(const Output&, const Output&) = default;
    };
    struct NoCombination {
      friend bool operator==(const NoCombination&, const NoCombination&) = default;
    };
    std::variant<Input, Output, NoCombination> value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static std::expected<Solution, Failure> solve(const std::vector<double>& outputsMHz, double inputMHz);
  /// The frequencies an output, the VCO's divided, can have.
  static FrequencyRange outputRange();
};

}  // namespace quarnel
