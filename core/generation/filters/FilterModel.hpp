#pragma once
// What the generated filter module outputs for one channel, bit for bit:
// the test vectors' expected outputs come from here and nowhere else.

#include "generation/filters/QuantizedFilter.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace quarnel {

struct FilterModel {
  using Wide = FilterWide;

  QuantizedFilter filter;
  std::vector<Wide> history;                   ///< FIR delay line, newest first
  std::vector<std::array<Wide, 4>> sectionStates;  ///< x1, x2, y1, y2 per IIR section

  static FilterModel init(const QuantizedFilter& filter);
  std::int64_t step(std::int64_t input);
  static std::vector<std::int64_t> run(const QuantizedFilter& filter, const std::vector<std::int64_t>& inputs);
  /// Whether 200 zero outputs in a row follow a full-scale square wave.
  static bool settles(const QuantizedFilter& filter);

  /// Round half up for n > 0; a left shift for n < 0.
  static Wide shiftRounded(Wide v, std::int64_t n);
  /// Magnitude truncation for n > 0; a left shift for n < 0.
  static Wide shiftTowardZero(Wide v, std::int64_t n);
  static Wide saturate(Wide v, std::int64_t bits);
};

}  // namespace quarnel
