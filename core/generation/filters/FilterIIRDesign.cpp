// Butterworth and Chebyshev I designs in pole-zero-gain form: an analog
// prototype, a frequency transformation at prewarped edges, the bilinear
// transformation, and pairing into second-order sections.

#include "generation/filters/FilterDesign.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace quarnel {
namespace {

using Complex = std::complex<double>;
using Roots = std::vector<Complex>;
using Response = FilterRequest::Response;
using std::numbers::pi;

// Roots and gain of a transfer function, used for both the s-plane and the z-plane. There must be
// at least as many poles as zeros, because degree() subtracts unsigned sizes; the difference
// counts the zeros at infinity.
struct Zpk {
  Roots zeros, poles;
  double gain = 1;
  std::size_t degree() const { return poles.size() - zeros.size(); }
};

// An empty root list gives 1, so the all-pole prototypes need no special case in the gain
// formulas.
Complex product(const Roots& roots, auto term) {
  Complex p = 1;
  for (const auto& r : roots) p *= term(r);
  return p;
}

// Stepping m by 2 gives n angles symmetric about zero, all strictly within a quarter turn: n = 3
// gives -pi/3, 0 and pi/3. The symmetry is what makes the poles come in conjugate pairs.
Roots prototypePoles(std::int64_t n, auto pole) {
  Roots poles;
  for (std::int64_t m = 1 - n; m <= n - 1; m += 2) poles.push_back(pole(pi * double(m) / double(2 * n)));
  return poles;
}

Zpk prototype(const FilterRequest& r, std::int64_t n) {
  if (r.design != FilterRequest::Design::chebyshev)
    return {{}, prototypePoles(n, [](double t) { return -Complex(std::cos(t), std::sin(t)); }), 1};
  // The ripple is in decibels, 0.5 by default: eps = sqrt(10^0.05 - 1), about 0.349.
  const double eps = std::sqrt(std::pow(10.0, 0.1 * r.ripple.value_or(0.5)) - 1);
  const double mu = std::asinh(1 / eps) / double(n);
  Zpk z{{}, prototypePoles(n, [&](double t) { return Complex(-std::sinh(mu) * std::cos(t), -std::cosh(mu) * std::sin(t)); }), 1};
  z.gain = product(z.poles, [](Complex p) { return -p; }).real();
  // An even-order Chebyshev response starts at the bottom of its ripple at zero frequency, so the
  // gain is lowered there to keep the ripple peaks at 1.
  if (n % 2 == 0) z.gain /= std::sqrt(1 + eps * eps);
  return z;
}

// Each prototype root becomes the two solutions of s^2 - 2qs + wo^2 = 0, so the root count doubles
// and the product of each pair is wo^2.
Roots bandRoots(const Roots& roots, double bandwidth, double wo, bool stop) {
  Roots plus, minus;
  for (const auto& root : roots) {
    const Complex q = stop ? (bandwidth / 2) / root : root * bandwidth / 2.0;
    const Complex s = std::sqrt(q * q - wo * wo);
    plus.push_back(q + s);
    minus.push_back(q - s);
  }
  plus.insert(plus.end(), minus.begin(), minus.end());
  return plus;
}

// The factor the gain picks up when s is replaced by its reciprocal, as the high-pass and
// band-stop cases do. Conjugate roots make the quotient real up to rounding.
double inverseGain(const Zpk& z) {
  return (product(z.zeros, [](Complex v) { return -v; }) / product(z.poles, [](Complex v) { return -v; })).real();
}

Zpk transform(const FilterRequest& r, Zpk z) {
  // The factor 4 must equal the constant c in bilinear, or the edges land at the wrong frequency.
  // At a quarter of the sample rate the tangent is 1, s = 4j, and (4 + 4j) / (4 - 4j) = j, which
  // is again a quarter turn.
  const auto warped = [&](double f) { return 4 * std::tan(pi * f / r.sampleRate); };
  const std::size_t degree = z.degree();
  if (r.response == Response::lowPass || r.response == Response::highPass) {
    const double wo = warped(r.frequency);
    if (r.response == Response::lowPass) {
      for (auto& v : z.zeros) v *= wo;
      for (auto& v : z.poles) v *= wo;
      return {z.zeros, z.poles, z.gain * std::pow(wo, double(degree))};
    }
    // Inverting s brings the zeros at infinity to the origin, so they must be added as explicit
    // zeros.
    Zpk out{{}, {}, z.gain * inverseGain(z)};
    for (const auto& v : z.zeros) out.zeros.push_back(wo / v);
    out.zeros.insert(out.zeros.end(), degree, 0.0);
    for (const auto& v : z.poles) out.poles.push_back(wo / v);
    return out;
  }
  const double w1 = warped(r.frequency), w2 = warped(r.upperFrequency.value_or(r.frequency));
  const double bandwidth = w2 - w1, wo = std::sqrt(w1 * w2);
  // Of the zeros at infinity, one per degree moves to s = 0 and as many stay at infinity, where
  // bilinear later picks them up.
  if (r.response == Response::bandPass) {
    Zpk out{bandRoots(z.zeros, bandwidth, wo, false), bandRoots(z.poles, bandwidth, wo, false),
            z.gain * std::pow(bandwidth, double(degree))};
    out.zeros.insert(out.zeros.end(), degree, 0.0);
    return out;
  }
  Zpk out{bandRoots(z.zeros, bandwidth, wo, true), bandRoots(z.poles, bandwidth, wo, true), z.gain * inverseGain(z)};
  // The former zeros at infinity form the notch, one conjugate pair at the centre frequency per
  // degree.
  out.zeros.insert(out.zeros.end(), degree, Complex(0, wo));
  out.zeros.insert(out.zeros.end(), degree, Complex(0, -wo));
  return out;
}

Zpk bilinear(const Zpk& z) {
  static constexpr double c = 4;
  Zpk out{{}, {}, z.gain * (product(z.zeros, [](Complex v) { return c - v; }) /
                            product(z.poles, [](Complex v) { return c - v; })).real()};
  for (const auto& v : z.zeros) out.zeros.push_back((c + v) / (c - v));
  // Infinity in the s-plane maps to z = -1, half the sample rate. Afterwards zeros and poles are
  // equal in number.
  out.zeros.insert(out.zeros.end(), z.degree(), -1.0);
  for (const auto& v : z.poles) out.poles.push_back((c + v) / (c - v));
  return out;
}

// The exact comparison works because splitConjugates stores nearly real roots with an imaginary
// part of exactly zero.
bool isReal(Complex v) { return v.imag() == 0; }

/// Real roots (imaginary part cleared), then one of each conjugate pair, each group by ascending real part.
Roots splitConjugates(const Roots& roots) {
  Roots real, complex;
  for (const auto& v : roots) {
    // The tolerance is relative to the root's size, so a root at the origin counts as real. Roots
    // with a negative imaginary part are dropped, and sections restores them with std::conj.
    if (std::abs(v.imag()) <= 2.220446049250313e-14 * std::abs(v)) real.push_back(v.real());
    else if (v.imag() > 0) complex.push_back(v);
  }
  const auto byReal = [](Complex a, Complex b) { return a.real() < b.real(); };
  std::ranges::stable_sort(real, byReal);
  std::ranges::stable_sort(complex, byReal);
  real.insert(real.end(), complex.begin(), complex.end());
  return real;
}

/// The root nearest the point: of one kind when `real` is given, else of any.
std::optional<std::size_t> nearest(const Roots& roots, std::optional<bool> real, Complex point) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < roots.size(); ++i)
    if ((!real || isReal(roots[i]) == *real) && (!best || std::abs(roots[i] - point) < std::abs(roots[*best] - point)))
      best = i;
  return best;
}

// Removes the root so that it cannot be used twice. No index yields 0, a root at the origin, which
// contributes a factor of 1 to a section's polynomial.
Complex take(Roots& roots, std::optional<std::size_t> index) {
  if (!index) return 0;
  const Complex v = roots[*index];
  roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(*index));
  return v;
}

Complex takeNearest(Roots& roots, std::optional<bool> real, Complex point, bool fallBackToAny) {
  auto index = nearest(roots, real, point);
  if (!index && fallBackToAny) index = nearest(roots, std::nullopt, point);
  return take(roots, index);
}

// The root closest to the unit circle, on either side of it. A matching root must exist, since the
// result is dereferenced unchecked.
std::size_t mostCircular(const Roots& roots, std::optional<bool> real) {
  std::optional<std::size_t> best;
  const auto distance = [](Complex v) { return std::abs(1 - std::abs(v)); };
  for (std::size_t i = 0; i < roots.size(); ++i)
    if ((!real || isReal(roots[i]) == *real) && (!best || distance(roots[i]) < distance(roots[*best]))) best = i;
  return *best;
}

// Pairs poles with nearby zeros, starting with the poles closest to the unit circle, whose
// resonance is sharpest, so that the zeros can offset their peaks.
std::vector<FilterSection> sections(Roots z, Roots p, double k) {
  if (z.empty() && p.empty()) return {};
  const std::size_t length = std::max(z.size(), p.size());
  z.resize(length, 0.0);
  p.resize(length, 0.0);
  const std::size_t count = (length + 1) / 2;
  // An odd length gets one more root at the origin on both sides: three poles become four and fill
  // two sections.
  if (length % 2 == 1) z.push_back(0.0), p.push_back(0.0);
  z = splitConjugates(z);
  p = splitConjugates(p);
  const auto realCount = [](const Roots& roots) { return std::ranges::count_if(roots, isReal); };
  std::vector<std::pair<std::pair<Complex, Complex>, std::pair<Complex, Complex>>> chosen;
  for (std::size_t s = 0; s < count; ++s) {
    const Complex p1 = take(p, mostCircular(p, std::nullopt));
    Complex p2 = 0, z1 = 0, z2 = 0;
    if (isReal(p1) && realCount(p) == 0) {
      z1 = takeNearest(z, true, p1, true);
    } else {
      // If a complex pole took the only real zero, no real zero would be left to complete the
      // section, so a complex one is preferred while any remains.
      z1 = !isReal(p1) && realCount(z) == 1 ? takeNearest(z, false, p1, true) : takeNearest(z, std::nullopt, p1, false);
      // A complex root always brings its conjugate into the same section, which keeps the
      // coefficients real.
      if (!isReal(p1) && !isReal(z1)) p2 = std::conj(p1), z2 = std::conj(z1);
      else if (!isReal(p1)) p2 = std::conj(p1), z2 = takeNearest(z, true, p1, false);
      else if (!isReal(z1)) z2 = std::conj(z1), p2 = takeNearest(p, true, z1, false);
      else {
        // Both first picks are real, so the second pole is again the real one nearest the circle,
        // and its own nearest real zero joins it.
        p2 = take(p, realCount(p) > 0 ? std::optional(mostCircular(p, true)) : std::nullopt);
        z2 = takeNearest(z, true, p2, false);
      }
    }
    chosen.push_back({{p1, p2}, {z1, z2}});
  }
  std::vector<FilterSection> out;
  // Walking backwards puts the sharpest poles in the last section.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    const auto [poles, zeros] = *it;
    // Expands (1 - r1/z)(1 - r2/z): poles 0.5 + 0.5j and 0.5 - 0.5j give a1 = -1 and a2 = 0.5.
    FilterSection section{1, -(zeros.first + zeros.second).real(), (zeros.first * zeros.second).real(),
                          -(poles.first + poles.second).real(), (poles.first * poles.second).real()};
    // The overall gain goes into the first section alone; applying it again would multiply it.
    if (out.empty()) section.b0 *= k, section.b1 *= k, section.b2 *= k;
    out.push_back(section);
  }
  return out;
}

std::vector<FilterComplex> plain(const Roots& roots) {
  std::vector<FilterComplex> out;
  for (const auto& v : roots) out.push_back({v.real(), v.imag()});
  return out;
}

}  // namespace

FilterDesign::IIR FilterDesign::designIIR(const FilterRequest& request) {
  const std::int64_t order = request.effectiveOrder();
  // Band transformations double the pole count, so the prototype gets half the order: order 8 uses
  // n = 4 and ends with 8 poles in 4 sections.
  const std::int64_t n = FilterRequest::isBand(request.response) ? order / 2 : order;
  const Zpk digital = bilinear(transform(request, prototype(request, n)));
  return {sections(digital.zeros, digital.poles, digital.gain), plain(digital.poles), plain(digital.zeros), digital.gain};
}

}  // namespace quarnel
