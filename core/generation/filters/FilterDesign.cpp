/*
 * Checks a filter request, turns it into floating-point coefficients and evaluates their frequency
 * response. design() runs filterRequestIssues first and stops on anything but a bad name, because
 * the later steps divide, cast and allocate on the strength of those checks. A FIR request becomes
 * windowed-sinc taps, an equalizer one second-order section, and the other IIR responses go to
 * designIIR. The Result holds either taps or sections, and its response methods branch on which.
 * The frequencies of logFrequencyGrid can go to levels, and both vectors on to levelCrossings.
 */
#include "generation/filters/FilterDesign.hpp"

#include "design/ModuleName.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace quarnel {
namespace {

using FilterRequestIssue = FilterRequest::Issue;
using Response = FilterRequest::Response;
using std::numbers::pi;

// NaN lies outside every range, since both comparisons are then false; callers test !within, so
// NaN raises an issue.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

/// The Kaiser estimate before rounding; may be huge or not finite.
double kaiserTaps(const FilterRequest& r) {
  const double a = r.attenuation.value_or(60);
  const double delta = r.transition.value_or(r.sampleRate / 10);
  // The constant is the same formula at the default 60 dB, (60 - 7.95) / 2.285. With a 1000 Hz
  // transition at 48 kHz, pi * 1000 / 24000 is 0.1309, 22.779 / 0.1309 + 1 is 175.02, and the
  // result is 176.
  const double numerator = r.attenuation ? (a - 7.95) / 2.285 : 22.778993435448577;
  return std::ceil(numerator / (pi * delta / (r.sampleRate / 2)) + 1);
}

void kindIssues(const FilterRequest& r, double nyquist, std::vector<FilterRequestIssue>& out) {
  if (r.kind == FilterRequest::Kind::iir) {
    if (r.order && !(*r.order >= 1 && *r.order <= 16)) out.push_back(FilterRequestIssue::orderOutOfRange);
    else if (FilterRequest::isBand(r.response) && r.order && *r.order % 2 != 0) out.push_back(FilterRequestIssue::bandOrderOdd);
    if (r.design == FilterRequest::Design::chebyshev && r.ripple && !within(*r.ripple, 0.01, 3))
      out.push_back(FilterRequestIssue::rippleOutOfRange);
    return;
  }
  if (r.attenuation && !within(*r.attenuation, 20, 120)) out.push_back(FilterRequestIssue::attenuationOutOfRange);
  // Explicit taps win over a transition, which then isn't checked. High-pass and band-stop refuse
  // an even count because symmetric taps of even length force the response to zero at Nyquist,
  // where both must pass.
  if (r.taps) {
    if (!(*r.taps >= 3 && *r.taps <= 1023)) out.push_back(FilterRequestIssue::tapsOutOfRange);
    else if ((r.response == Response::highPass || r.response == Response::bandStop) && *r.taps % 2 == 0)
      out.push_back(FilterRequestIssue::tapsMustBeOdd);
  } else if (!r.transition) {
    out.push_back(FilterRequestIssue::needsTapsOrTransition);
  } else if (!(*r.transition > 0 && *r.transition < nyquist)) {
    out.push_back(FilterRequestIssue::transitionOutOfRange);
  } else if (!(kaiserTaps(r) <= 1023)) {
    // A narrow transition would ask for any number of taps.
    out.push_back(FilterRequestIssue::tapsOutOfRange);
  }
}

double sinc(double x) { return x == 0 ? 1.0 : std::sin(pi * x) / (pi * x); }

// Sums the power series of I0, each term being the last times (x / 2j)^2, so no factorial is
// formed. The negated test ends the loop once a term no longer matters to a double, and also when
// x is NaN.
double besselI0(double x) {
  double sum = 1, term = 1;
  for (int j = 1;; ++j) {
    const double half = x / (2.0 * j);
    term *= half * half;
    sum += term;
    if (!(term > sum * 1e-17)) return sum;
  }
}

// More attenuation needs a larger beta: 60 dB gives 0.1102 * 51.3 = 5.653. At 21 dB or less beta
// is 0 and the window is flat, each factor being I0(0) / I0(0) = 1.
double kaiserBeta(double a) {
  if (a > 50) return 0.1102 * (a - 8.7);
  if (a > 21) return 0.5842 * std::pow(a - 21, 0.4) + 0.07886 * (a - 21);
  return 0;
}

}  // namespace

std::vector<FilterRequestIssue> filterRequestIssues(const FilterRequest& r) {
  std::vector<FilterRequestIssue> out;
  if (!isValidModuleName(r.name)) out.push_back(FilterRequestIssue::badName);
  // The frequency checks below measure against Nyquist, so a bad rate ends the list here.
  if (!within(r.sampleRate, 1000, 1000000)) {
    out.push_back(FilterRequestIssue::sampleRateOutOfRange);
    return out;
  }
  const double nyquist = r.sampleRate * 0.5;
  const auto inBand = [&](double f) { return f > 0 && f < nyquist; };
  if (!inBand(r.frequency)) out.push_back(FilterRequestIssue::frequencyOutOfRange);
  if (FilterRequest::isEqualizer(r.response)) {
    if (r.kind == FilterRequest::Kind::fir) out.push_back(FilterRequestIssue::equalizerNeedsIIR);
    if (r.q && !within(*r.q, 0.1, 30)) out.push_back(FilterRequestIssue::qOutOfRange);
    if (r.gain && !(std::abs(*r.gain) <= 24)) out.push_back(FilterRequestIssue::gainOutOfRange);
  } else {
    // If both edges are out of band, the same issue is listed twice.
    if (FilterRequest::isBand(r.response)) {
      if (!r.upperFrequency) out.push_back(FilterRequestIssue::bandNeedsUpperFrequency);
      else if (!inBand(*r.upperFrequency)) out.push_back(FilterRequestIssue::frequencyOutOfRange);
      else if (r.frequency >= *r.upperFrequency) out.push_back(FilterRequestIssue::bandEdgesReversed);
    }
    kindIssues(r, nyquist, out);
  }
  if (r.dataBits && !(*r.dataBits >= 8 && *r.dataBits <= 32)) out.push_back(FilterRequestIssue::dataBitsOutOfRange);
  if (r.coefficientBits && !(*r.coefficientBits >= 12 && *r.coefficientBits <= 25))
    out.push_back(FilterRequestIssue::coefficientBitsOutOfRange);
  return out;
}

std::string FilterDesign::Failure::message() const {
  return "The filter settings are out of range.";
}

// With taps unset this needs a request that passed the checks, as the cast is undefined for a NaN
// or huge estimate. Rounding up to odd keeps the limit: the largest even estimate allowed, 1022,
// becomes 1023.
std::int64_t FilterDesign::estimatedTaps(const FilterRequest& r) {
  if (r.taps) return *r.taps;
  auto n = static_cast<std::int64_t>(kaiserTaps(r));
  if ((r.response == Response::highPass || r.response == Response::bandStop) && n % 2 == 0) ++n;
  return n;
}

std::vector<double> FilterDesign::designFIR(const FilterRequest& r) {
  const std::int64_t n = estimatedTaps(r);
  const double nyquist = r.sampleRate * 0.5;
  // Edges are fractions of Nyquist and end up in pairs, one per pass band. At 48 kHz with edges of
  // 6 and 12 kHz, low-pass gives {0, 0.25}, high-pass {0.25, 1}, band-pass {0.25, 0.5} and
  // band-stop {0, 0.25, 0.5, 1}.
  std::vector<double> edges{r.frequency / nyquist};
  if (FilterRequest::isBand(r.response)) edges.push_back(r.upperFrequency.value_or(r.frequency) / nyquist);
  const bool oddBefore = edges.size() % 2 == 1;
  // True when the response passes zero frequency, so that the first pair starts at 0. oddBefore is
  // read before that insertion; the line after it closes the last pair at Nyquist.
  const bool stopFirst = r.response == Response::lowPass || r.response == Response::bandStop;
  if (stopFirst) edges.insert(edges.begin(), 0.0);
  if (stopFirst ? !oddBefore : oddBefore) edges.push_back(1.0);

  const double beta = kaiserBeta(r.attenuation.value_or(60));
  const double i0Beta = besselI0(beta);
  std::vector<double> h(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) {
    const double m = static_cast<double>(k) - static_cast<double>(n - 1) / 2;
    double v = 0;
    for (std::size_t b = 0; b + 1 < edges.size(); b += 2)
      v += edges[b + 1] * sinc(edges[b + 1] * m) - edges[b] * sinc(edges[b] * m);
    // u runs from -1 to 1 across the taps. The case n == 1 avoids 0 / 0, and max() keeps rounding
    // from putting a negative number under the root.
    const double u = n == 1 ? 0.0 : 2.0 * static_cast<double>(k) / static_cast<double>(n - 1) - 1;
    h[static_cast<std::size_t>(k)] = v * besselI0(beta * std::sqrt(std::max(0.0, 1 - u * u))) / i0Beta;
  }
  const double lo = edges[0], hi = edges[1];
  // The taps are scaled to a gain of 1 at one frequency of the first pass band: zero, Nyquist or
  // its middle. Because they are symmetric, the cosine sum about their centre is the whole
  // response there.
  const double f = lo == 0 ? 0.0 : hi == 1 ? 1.0 : (lo + hi) / 2;
  double g = 0;
  for (std::int64_t k = 0; k < n; ++k)
    g += h[static_cast<std::size_t>(k)] * std::cos(pi * (static_cast<double>(k) - static_cast<double>(n - 1) / 2) * f);
  for (double& tap : h) tap /= g;
  return h;
}

FilterSection FilterDesign::equalizerSection(Response response, double frequency, double q, double gainDb,
                                             double sampleRate) {
  // a squared is the linear gain: +6 dB gives 1.413, squared 1.995. At 0 dB a is 1, numerator and
  // denominator coincide, and the section passes the signal unchanged.
  const double a = std::pow(10.0, gainDb / 40);
  const double w0 = 2 * pi * frequency / sampleRate;
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double root = 2 * std::sqrt(a) * alpha;
  double b0, b1, b2, a0, a1, a2;
  if (response == Response::lowShelf) {
    b0 = a * ((a + 1) - (a - 1) * c + root);
    b1 = 2 * a * ((a - 1) - (a + 1) * c);
    b2 = a * ((a + 1) - (a - 1) * c - root);
    a0 = (a + 1) + (a - 1) * c + root;
    a1 = -2 * ((a - 1) + (a + 1) * c);
    a2 = (a + 1) + (a - 1) * c - root;
  } else if (response == Response::highShelf) {
    b0 = a * ((a + 1) + (a - 1) * c + root);
    b1 = -2 * a * ((a - 1) + (a + 1) * c);
    b2 = a * ((a + 1) + (a - 1) * c - root);
    a0 = (a + 1) - (a - 1) * c + root;
    a1 = 2 * ((a - 1) - (a + 1) * c);
    a2 = (a + 1) - (a - 1) * c - root;
  } else {
    b0 = 1 + alpha * a;
    b1 = -2 * c;
    b2 = 1 - alpha * a;
    a0 = 1 + alpha / a;
    a1 = -2 * c;
    a2 = 1 - alpha / a;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

std::expected<FilterDesign::Result, FilterDesign::Failure> FilterDesign::design(const FilterRequest& r) {
  auto issues = filterRequestIssues(r);
  // The coefficients don't depend on the name, so a request without a usable one can still be
  // designed; FilterGenerator::plan refuses it itself.
  std::erase(issues, FilterRequestIssue::badName);
  if (!issues.empty()) return std::unexpected(Failure{Failure::Invalid{std::move(issues)}});
  if (r.kind == FilterRequest::Kind::fir) return Result{designFIR(r)};
  if (!FilterRequest::isEqualizer(r.response)) return Result{designIIR(r)};
  const FilterSection s = equalizerSection(r.response, r.frequency, r.q.value_or(0.707), r.gain.value_or(0), r.sampleRate);
  // Poles and zeros stay empty for an equalizer, though its section has them.
  return Result{IIR{{s}, {}, {}, s.b0}};
}

double FilterDesign::Result::magnitudeAt(double frequency, double sampleRate) const {
  const double w = 2 * pi * frequency / sampleRate;
  std::complex<double> h;
  if (const auto* t = taps()) {
    for (std::size_t n = 0; n < t->size(); ++n) h += (*t)[n] * std::polar(1.0, -w * static_cast<double>(n));
  } else {
    h = 1;
    const auto z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    for (const auto& s : iir()->sections) h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
  }
  return std::abs(h);
}

// Taps by Horner's rule in e^-jw, so that a long FIR costs one complex
// product a tap instead of a sine and a cosine.
std::vector<double> FilterDesign::Result::levels(const std::vector<double>& frequencies, double sampleRate) const {
  std::vector<double> out;
  out.reserve(frequencies.size());
  for (const double frequency : frequencies) {
    const double w = 2 * pi * frequency / sampleRate;
    const auto z1 = std::polar(1.0, -w);
    std::complex<double> h;
    if (const auto* t = taps()) {
      for (auto tap = t->rbegin(); tap != t->rend(); ++tap) h = h * z1 + *tap;
    } else {
      h = 1;
      const auto z2 = z1 * z1;
      for (const auto& s : iir()->sections) h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    // Without the floor a zero response would give -infinity, which levelCrossings can't
    // interpolate.
    out.push_back(20 * std::log10(std::max(std::abs(h), 1e-15)));
  }
  return out;
}

// start must be above 0. From 20 Hz at 48 kHz, three points are 20, about 692 and 23976 Hz: even
// steps in log are equal ratios. A count of 1 returns before the division by count - 1.
std::vector<double> FilterDesign::logFrequencyGrid(std::size_t count, double sampleRate, double start) {
  if (count == 0) return {};
  const double a = std::log10(start), b = std::log10(sampleRate * 0.5 * 0.999);
  if (count == 1) return {start};
  std::vector<double> grid(count);
  for (std::size_t i = 0; i < count; ++i)
    grid[i] = std::pow(10.0, a + static_cast<double>(i) * (b - a) / static_cast<double>(count - 1));
  return grid;
}

std::vector<double> FilterDesign::levelCrossings(const std::vector<double>& values,
                                                 const std::vector<double>& frequencies, double level) {
  std::vector<double> out;
  const std::size_t n = std::min(values.size(), frequencies.size());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double d1 = values[i] - level, d2 = values[i + 1] - level;
    // A value exactly on the level counts as above it, so a curve touching it from above gives no
    // crossing. Skipping equal signs also keeps d1 - d2 from being 0. With level -3, -2 dB at 1000
    // Hz and -4 dB at 2000 Hz cross halfway in log, at 1414 Hz.
    if ((d1 < 0) == (d2 < 0)) continue;
    const double l1 = std::log10(frequencies[i]), l2 = std::log10(frequencies[i + 1]);
    out.push_back(std::pow(10.0, l1 + (l2 - l1) * d1 / (d1 - d2)));
  }
  return out;
}

}  // namespace quarnel
