/*
 * Turns a designed filter into integer coefficients and picks their width. IIR sections are first
 * rescaled so intermediate peaks stay near 1, then numerators and denominators each get the
 * largest binary scale that fits, and the rounded poles are checked for stability. When the
 * request fixes no width, increasing widths are tried until the rounded response stays close to
 * the designed one in the pass band.
 */
#include "generation/filters/FilterQuantization.hpp"

#include <fmt/format.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace quarnel {
namespace {

/// Halves away from zero.
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

std::int64_t scaled(double v, std::int64_t bits) { return rounded(std::ldexp(v, static_cast<int>(bits))); }

// Values of 1/z on the unit circle, from zero frequency to half the sample rate, built once on
// first use.
const std::vector<std::complex<double>>& scalingGrid() {
  static const auto grid = [] {
    std::vector<std::complex<double>> g;
    for (int k = 0; k <= 4096; ++k) g.push_back(std::polar(1.0, -k * std::numbers::pi / 4096));
    return g;
  }();
  return grid;
}

// The floor of 1e-15 limits the result to -300 dB and keeps zero out of the logarithm.
double decibels(double m) { return 20 * std::log10(std::max(m, 1e-15)); }

}  // namespace

std::string FilterQuantization::Failure::message() const {
  return fmt::format("The rounded filter is unstable (pole radius {:.6f}).", unstableRadius);
}

// Finds the largest scale at which every rounded value fits a signed word. For width 18, 1.5 fits
// at n = 16 as 98304, but at n = 17 it would be 196608, above 131071. An empty list gives the
// maximum, and 0 means that no n from 1 up fitted.
std::int64_t FilterQuantization::fractionBits(const std::vector<double>& values, std::int64_t width,
                                              std::int64_t maximum) {
  const std::int64_t top = std::int64_t{1} << (width - 1);
  for (std::int64_t n = maximum; n >= 1; --n) {
    bool fits = true;
    for (double v : values) {
      const double s = std::round(std::ldexp(v, static_cast<int>(n)));
      fits = fits && s >= static_cast<double>(-top) && s <= static_cast<double>(top - 1);
    }
    if (fits) return n;
  }
  return 0;
}

// Scales each section but the last so that the response from the input through that section peaks
// at 1 on the grid, then gives the last one the remaining gain. A single section is returned as it
// is.
std::vector<FilterSection> FilterQuantization::scaleSections(std::vector<FilterSection> sections) {
  if (sections.size() < 2) return sections;
  double total = 1;
  for (const auto& s : sections) total *= s.b0;
  for (auto& s : sections)
    if (s.b0 != 0) s = {1, s.b1 / s.b0, s.b2 / s.b0, s.a1, s.a2};
  const auto& grid = scalingGrid();
  std::vector<std::complex<double>> h(grid.size(), 1.0);
  double c = 1;
  for (std::size_t p = 0; p + 1 < sections.size(); ++p) {
    auto& s = sections[p];
    double peak = 0;
    for (std::size_t k = 0; k < grid.size(); ++k) {
      const auto z1 = grid[k], z2 = z1 * z1;
      // h accumulates the cascade so far, so the peak belongs to all sections up to this one, not
      // to this one alone.
      h[k] *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
      peak = std::max(peak, std::abs(h[k]));
    }
    const double factor = peak > 0 ? 1 / peak : 1;
    s.b0 *= factor, s.b1 *= factor, s.b2 *= factor;
    // The running response must follow the new scale, or the next section's peak would include
    // gain that was just removed.
    for (auto& v : h) v *= factor;
    c *= factor;
  }
  auto& last = sections.back();
  // Restores the overall gain: a total of 0.01 with a running factor of 0.25 leaves 0.04 for the
  // last section.
  const double rest = total / c;
  last.b0 *= rest, last.b1 *= rest, last.b2 *= rest;
  return sections;
}

std::expected<QuantizedFilter, FilterQuantization::Failure> FilterQuantization::quantize(
    const FilterDesign::Result& designed, std::int64_t c, std::int64_t w) {
  QuantizedFilter q{.kind = FilterRequest::Kind::fir, .dataBits = w, .coefficientBits = c};
  if (const auto* taps = designed.taps()) {
    // Small taps may use more fraction bits than the word has: 18-bit coefficients allow up to 25.
    q.fractionBits = q.numeratorFractionBits = fractionBits(*taps, c, c + 7);
    for (double t : *taps) q.taps.push_back(scaled(t, q.fractionBits));
    return q;
  }
  const auto sections = scaleSections(designed.iir()->sections);
  std::vector<double> denominators, numerators;
  for (const auto& s : sections) {
    denominators.insert(denominators.end(), {s.a1, s.a2});
    numerators.insert(numerators.end(), {s.b0, s.b1, s.b2});
  }
  q.kind = FilterRequest::Kind::iir;
  // The cap of c - 2 leaves a range of -2 to just under 2, which suits a1, whose magnitude stays
  // below 2 in a stable section.
  q.fractionBits = fractionBits(denominators, c, c - 2);
  q.numeratorFractionBits = fractionBits(numerators, c, q.fractionBits + 16);
  const std::int64_t f = q.fractionBits, nf = q.numeratorFractionBits;
  // The order b0, b1, b2, a1, a2 is the one FilterModel::step indexes.
  for (const auto& s : sections)
    q.sections.push_back({scaled(s.b0, nf), scaled(s.b1, nf), scaled(s.b2, nf), scaled(s.a1, f), scaled(s.a2, f)});
  // The negated comparison also rejects a radius that is not a number.
  if (const double r = q.poleRadius(); !(r < 1)) return std::unexpected(Failure{r});
  return q;
}

std::expected<QuantizedFilter, FilterQuantization::Failure> FilterQuantization::quantizeForRequest(
    const FilterDesign::Result& designed, const FilterRequest& request) {
  const std::int64_t w = request.dataBits.value_or(24);
  // A width fixed by the request gets one attempt, without the deviation test.
  if (request.coefficientBits) return quantize(designed, *request.coefficientBits, w);
  std::expected<QuantizedFilter, Failure> best = std::unexpected(Failure{});
  double lastRadius = 0;
  for (std::int64_t c = 18; c <= 25; ++c) {
    auto q = quantize(designed, c, w);
    if (!q) {
      lastRadius = q.error().unstableRadius;
      continue;
    }
    // The narrowest width within 0.05 dB wins.
    if (passBandDeviation(designed, *q, request.sampleRate) <= 0.05) return q;
    // Each stable result replaces the one before, so the fallback is the widest stable width, not
    // the one with the least deviation.
    best = std::move(q);
  }
  // With every width unstable, the error reports the radius from the last attempt, 25 bits.
  if (!best) return std::unexpected(Failure{lastRadius});
  return best;
}

double FilterQuantization::passBandDeviation(const FilterDesign::Result& designed, const QuantizedFilter& quantized,
                                             double sampleRate) {
  const auto grid = FilterDesign::logFrequencyGrid(256, sampleRate, 10);
  std::vector<double> ideal;
  for (double f : grid) ideal.push_back(decibels(designed.magnitudeAt(f, sampleRate)));
  double threshold = -6;
  if (!ideal.empty()) threshold = *std::max_element(ideal.begin(), ideal.end()) - 6;
  double worst = 0;
  for (std::size_t i = 0; i < grid.size(); ++i)
    if (ideal[i] > threshold)
      worst = std::max(worst, std::abs(decibels(quantized.magnitude(grid[i], sampleRate)) - ideal[i]));
  return worst;
}

}  // namespace quarnel
