/*
 * Turns the integer coefficients back into real numbers and answers questions about the rounded
 * filter from them. Each integer is scaled by 2^−fraction bits, and the frequency response is then
 * left to FilterDesign::Result, so rounded and designed filters are measured by the same code.
 */
#include "generation/filters/QuantizedFilter.hpp"

#include <cmath>

namespace quarnel {

std::vector<double> QuantizedFilter::realTaps() const {
  std::vector<double> out;
  for (std::int64_t t : taps) out.push_back(std::ldexp(static_cast<double>(t), static_cast<int>(-fractionBits)));
  return out;
}

std::vector<FilterSection> QuantizedFilter::realSections() const {
  std::vector<FilterSection> out;
  const auto b = [&](std::int64_t v) { return std::ldexp(static_cast<double>(v), static_cast<int>(-numeratorFractionBits)); };
  const auto a = [&](std::int64_t v) { return std::ldexp(static_cast<double>(v), static_cast<int>(-fractionBits)); };
  for (const auto& s : sections) out.push_back({b(s[0]), b(s[1]), b(s[2]), a(s[3]), a(s[4])});
  return out;
}

double QuantizedFilter::poleRadius() const {
  double largest = 0;
  for (const auto& s : realSections()) {
    // The poles solve z² + a1 z + a2 = 0. A negative d means a complex pair, whose product is a2,
    // so both have radius sqrt(a2): a1 = −1.8, a2 = 0.9 gives about 0.949.
    const double d = s.a1 * s.a1 - 4 * s.a2;
    const double r = d < 0 ? std::sqrt(s.a2)
                           : std::max(std::abs((-s.a1 + std::sqrt(d)) / 2), std::abs((-s.a1 - std::sqrt(d)) / 2));
    largest = std::max(largest, r);
  }
  return largest;
}

namespace {
FilterDesign::Result realFilter(const QuantizedFilter& q) {
  if (q.kind == FilterRequest::Kind::fir) return FilterDesign::Result{q.realTaps()};
  return FilterDesign::Result{FilterDesign::IIR{q.realSections(), {}, {}, 0}};
}
}  // namespace

double QuantizedFilter::magnitude(double frequency, double sampleRate) const {
  return realFilter(*this).magnitudeAt(frequency, sampleRate);
}

std::vector<double> QuantizedFilter::levels(const std::vector<double>& frequencies, double sampleRate) const {
  return realFilter(*this).levels(frequencies, sampleRate);
}

}  // namespace quarnel
