#pragma once
// Real-valued filter design: windowed-sinc FIR taps and equalizer sections.

#include "generators/FilterRequest.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

/// The ordered issues of a request, empty when it can be built. An estimated
/// tap count above 1023 is `tapsOutOfRange` too, so no design ever allocates
/// an unbounded delay line.
std::vector<FilterRequest::Issue> filterRequestIssues(const FilterRequest& request);

struct FilterComplex {
  double re = 0;
  double im = 0;
  friend bool operator==(const FilterComplex&, const FilterComplex&) = default;
};

/// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct FilterSection {
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  friend bool operator==(const FilterSection&, const FilterSection&) = default;
};

struct FilterDesign {
  struct IIR {
    std::vector<FilterSection> sections;  ///< cascade order
    std::vector<FilterComplex> poles;
    std::vector<FilterComplex> zeros;
    double gain = 0;
    friend bool operator==(const IIR&, const IIR&) = default;
  };
  struct Result {
    std::variant<std::vector<double>, IIR> value;  ///< FIR taps or IIR sections
    const std::vector<double>* taps() const { return std::get_if<std::vector<double>>(&value); }
    const IIR* iir() const { return std::get_if<IIR>(&value); }
    /// |H(e^jw)|, w = 2 pi frequency / sampleRate.
    double magnitudeAt(double frequency, double sampleRate) const;
    /// 20 log10 |H| at each frequency, a silent response reading -300 dB;
    /// what the response curves, cut-offs and agents' points are made of.
    std::vector<double> levels(const std::vector<double>& frequencies, double sampleRate) const;
    friend bool operator==(const Result&, const Result&) = default;
  };
  struct Failure {
    struct Invalid {
      std::vector<FilterRequest::Issue> issues;
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    std::variant<Invalid> reason;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static std::expected<Result, Failure> design(const FilterRequest& request);
  static std::int64_t estimatedTaps(const FilterRequest& request);
  static std::vector<double> designFIR(const FilterRequest& request);
  /// Butterworth or Chebyshev I low-pass, high-pass, band-pass or band-stop sections.
  static IIR designIIR(const FilterRequest& request);
  static FilterSection equalizerSection(FilterRequest::Response response, double frequency, double q,
                                        double gainDb, double sampleRate);
  /// `count` frequencies evenly spaced in log from `start` to just below Nyquist.
  static std::vector<double> logFrequencyGrid(std::size_t count, double sampleRate, double start);
  /// Where a curve in dB crosses `level`, interpolated in log frequency.
  static std::vector<double> levelCrossings(const std::vector<double>& values, const std::vector<double>& frequencies,
                                            double level);
};

}  // namespace quarnel
