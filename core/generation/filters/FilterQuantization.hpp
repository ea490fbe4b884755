#pragma once
// Rounds a designed filter to integer coefficients of a chosen width.

#include "generation/filters/QuantizedFilter.hpp"

#include <expected>
#include <string>

namespace quarnel {

struct FilterQuantization {
  struct Failure {
    double unstableRadius = 0;  ///< the rounded filter's largest pole radius
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The largest n <= maximum for which every value times 2^n rounds into
  /// the signed `width`-bit range; 0 when none does.
  static std::int64_t fractionBits(const std::vector<double>& values, std::int64_t width, std::int64_t maximum);
  /// Makes every stage but the last peak at 0 dB, the last carrying the rest of the gain.
  static std::vector<FilterSection> scaleSections(std::vector<FilterSection> sections);
  static std::expected<QuantizedFilter, Failure> quantize(const FilterDesign::Result& designed,
                                                         std::int64_t coefficientBits, std::int64_t dataBits);
  /// At the request's width, or the narrowest of 18 to 25 bits within 0.05 dB.
  static std::expected<QuantizedFilter, Failure> quantizeForRequest(const FilterDesign::Result& designed,
                                                                   const FilterRequest& request);
  /// Largest difference in dB over the designed pass band (within 6 dB of its peak).
  static double passBandDeviation(const FilterDesign::Result& designed, const QuantizedFilter& quantized,
                                  double sampleRate);
};

}  // namespace quarnel
