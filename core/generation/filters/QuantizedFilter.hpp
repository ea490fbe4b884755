#pragma once
// The integer filter that the generated Verilog, the bit-exact model and
// the test vectors share.

#include "generators/FilterRequest.hpp"
#include "generation/filters/FilterDesign.hpp"

#include <cstdint>
#include <vector>

namespace quarnel {

/// The 128-bit words of the bit-exact model and of wide Verilog literals.
__extension__ typedef __int128 FilterWide;
__extension__ typedef unsigned __int128 FilterWideBits;

struct QuantizedFilter {
  FilterRequest::Kind kind = FilterRequest::Kind::fir;
  std::int64_t dataBits = 0;
  std::int64_t coefficientBits = 0;
  std::int64_t fractionBits = 0;           ///< FIR taps; IIR a1, a2
  std::int64_t numeratorFractionBits = 0;  ///< IIR b0, b1, b2; FIR equal to fractionBits
  std::vector<std::int64_t> taps;
  std::vector<std::vector<std::int64_t>> sections;  ///< b0 b1 b2 a1 a2 each

  std::vector<double> realTaps() const;
  std::vector<FilterSection> realSections() const;
  /// Largest pole magnitude; 0 without sections.
  double poleRadius() const;
  double magnitude(double frequency, double sampleRate) const;
  /// The rounded filter's level in dB at each frequency (see
  /// FilterDesign::Result::levels).
  std::vector<double> levels(const std::vector<double>& frequencies, double sampleRate) const;
  friend bool operator==(const QuantizedFilter&, const QuantizedFilter&) = default;
};

}  // namespace quarnel
