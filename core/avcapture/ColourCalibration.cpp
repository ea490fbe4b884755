/*
 * Models an adapter's colour change as an affine map: each delivered channel is a weighted sum of
 * the sent red, green and blue plus an offset. make runs fit, which rejects samples by their
 * captured bytes, and then refit, which selects them by what the first result predicts. Both go
 * through leastSquares, which adds up integer sums in parallel pieces and calls solve once per
 * output channel with the same matrix. readJson doesn't check the shape of the rows, so isUsable
 * has to pass before a Predictor or predictsInRange indexes them.
 */
#include "avcapture/ColourCalibration.hpp"

#include "support/Json.hpp"
#include "support/WorkSharing.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

using Matrix = std::array<std::array<double, 4>, 4>;
using Vector = std::array<double, 4>;

// The normal equations' sums. Every product is an integer, so the sums are
// kept exactly and may be added up in any order.
struct Sums {
  // For the inputs x = (red, green, blue, 1), m[r][k] sums x[r] · x[k], so m[3][3] counts the
  // accepted pixels; v has one line per captured channel. A product is at most 255 × 255 = 65025,
  // which leaves room for more than 10^14 samples in 64 bits.
  std::array<std::array<std::int64_t, 4>, 4> m{};
  std::array<std::array<std::int64_t, 4>, 3> v{};

  void add(const Sums& other) {
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) m[r][k] += other.m[r][k];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 4; ++k) v[c][k] += other.v[c][k];
  }
};

// The unit of parallel work: 1280 × 720 pixels at step 3 are 307200 samples, which make 5 pieces.
constexpr std::size_t samplesPerPiece = 1 << 16;

// A predicted channel clear of the adapter's clipping at either end.
constexpr bool clearOfClipping(double channel) { return !(channel < 4 || channel > 251); }

// One least-squares pass over the sampled pixels that `use` accepts.
template <class Use>
std::optional<ColourCalibration> leastSquares(const CapturedFrame& expected, const CapturedFrame& captured,
                                              std::int64_t step, Use use) {
  // From pixels to bytes: step 3 gives a stride of 9. A step below 1 counts as 1, which also keeps
  // the division below from meeting zero.
  const std::size_t stride = std::size_t(std::max<std::int64_t>(step, 1)) * 3;
  const std::size_t limit = std::min(expected.rgb.size(), captured.rgb.size());
  // The last sample still needs three whole bytes: with limit 30 and stride 9 there are 27 / 9 + 1
  // = 4 samples, at bytes 0, 9, 18 and 27. Below 3 bytes the unsigned subtraction would wrap
  // round.
  const std::size_t samples = limit < 3 ? 0 : (limit - 3) / stride + 1;
  const std::size_t pieces = (samples + samplesPerPiece - 1) / samplesPerPiece;
  std::vector<Sums> partial(pieces);
  shareWork(pieces, 4, [&](std::size_t piece, std::size_t) {
    // Summed in locals: stores through the bytes' pointers could alias them.
    Sums s;
    const std::size_t end = std::min(samples, (piece + 1) * samplesPerPiece);
    for (std::size_t sample = piece * samplesPerPiece; sample < end; ++sample) {
      const std::uint8_t* e = &expected.rgb[sample * stride];
      const std::uint8_t* c = &captured.rgb[sample * stride];
      if (!use(e, c)) continue;
      const std::array<std::int64_t, 4> x{e[0], e[1], e[2], 1};
      // The matrix is symmetric, so only its upper triangle is summed; the copy into m below
      // mirrors it.
      for (int r = 0; r < 4; ++r)
        for (int k = r; k < 4; ++k) s.m[r][k] += x[r] * x[k];
      for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 4; ++k) s.v[channel][k] += std::int64_t(c[channel]) * x[k];
    }
    // Each piece writes its own slot only, so the threads need no lock.
    partial[piece] = s;
    return true;
  });
  // Without accepted samples the sums stay zero, solve finds no pivot and the result is none.
  Sums total;
  for (const auto& s : partial) total.add(s);
  Matrix m{};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) m[r][k] = double(r <= k ? total.m[r][k] : total.m[k][r]);
  ColourCalibration calibration;
  for (int channel = 0; channel < 3; ++channel) {
    Vector v{};
    for (int k = 0; k < 4; ++k) v[k] = double(total.v[channel][k]);
    // solve takes its arguments by value, so its elimination leaves m intact for the next channel.
    const auto w = ColourCalibration::solve(m, v);
    if (!w) return std::nullopt;
    calibration.rows.emplace_back(w->begin(), w->end());
  }
  return calibration;
}

}  // namespace

// Looks only at the first three rows and their first four coefficients, the ones predictions use;
// anything beyond them is ignored.
bool ColourCalibration::isUsable() const {
  if (rows.size() < 3) return false;
  for (std::size_t r = 0; r < 3; ++r) {
    if (rows[r].size() < 4) return false;
    for (std::size_t k = 0; k < 4; ++k)
      if (!std::isfinite(rows[r][k])) return false;
  }
  return true;
}

double ColourCalibration::predict(const Row& row, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Floating-point addition depends on its grouping. Predictor adds in this same order, and
  // regrouping only one of the two would make their results differ in the last bits.
  const double value = ((row[0] * red + row[1] * green) + row[2] * blue) + row[3];
  return std::clamp(value, 0.0, 255.0);
}

// Multiplies every coefficient by all 256 byte values up front, so a prediction costs three
// look-ups and three additions. The rows are indexed without a check.
ColourCalibration::Predictor::Predictor(const ColourCalibration& calibration) {
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const Row& row = calibration.rows[channel];
    for (std::size_t input = 0; input < 3; ++input)
      for (int value = 0; value < 256; ++value) product_[channel][input][std::size_t(value)] = row[input] * value;
    offset_[channel] = row[3];
  }
}

bool ColourCalibration::Predictor::inRange(const std::uint8_t* rgb) const {
  for (std::size_t channel = 0; channel < 3; ++channel)
    if (!clearOfClipping((*this)(channel, rgb))) return false;
  return true;
}

bool ColourCalibration::predictsInRange(const ColourCalibration& calibration, std::uint8_t red, std::uint8_t green,
                                        std::uint8_t blue) {
  for (int channel = 0; channel < 3; ++channel)
    if (!clearOfClipping(predict(calibration.rows[channel], red, green, blue))) return false;
  return true;
}

std::optional<ColourCalibration> ColourCalibration::fit(const CapturedFrame& expected, const CapturedFrame& captured,
                                                        std::int64_t step) {
  return leastSquares(expected, captured, step, [](const std::uint8_t*, const std::uint8_t* c) {
    // A captured 0 or 255 may have been cut off there and would bend a linear fit. One such
    // channel drops the pixel for all three, because they share one matrix.
    return c[0] != 0 && c[0] != 255 && c[1] != 0 && c[1] != 255 && c[2] != 0 && c[2] != 255;
  });
}

std::optional<ColourCalibration> ColourCalibration::refit(const CapturedFrame& expected, const CapturedFrame& captured,
                                                          std::int64_t step, const ColourCalibration& first) {
  if (!first.isUsable()) return std::nullopt;
  const Predictor predictor(first);
  // Judges the sent pixel through the first fit and leaves the captured bytes out of it, so noise
  // near the ends doesn't decide which samples stay.
  return leastSquares(expected, captured, step,
                      [&predictor](const std::uint8_t* e, const std::uint8_t*) { return predictor.inRange(e); });
}

std::optional<ColourCalibration> ColourCalibration::make(const CapturedFrame& expected, const CapturedFrame& captured) {
  auto first = fit(expected, captured, 3);
  if (!first) return std::nullopt;
  // refit can fail where fit succeeded, for example when the pixels it keeps all have one colour
  // and the matrix becomes singular. The first result then stands.
  if (auto second = refit(expected, captured, 3, *first)) return second;
  return first;
}

std::optional<std::array<double, 4>> ColourCalibration::solve(Matrix matrix, Vector rhs) {
  // The right-hand side travels as column 4, so row swaps and eliminations apply to it as well.
  std::array<std::array<double, 5>, 4> a{};
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) a[r][k] = matrix[r][k];
    a[r][4] = rhs[r];
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    // Taking the largest entry left in the column keeps the factors for the rows below at most 1
    // in size, which limits rounding errors.
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    // NaN fails this test too: data that overflowed never passes as a pivot.
    if (!(std::abs(a[pivot][c]) > 1e-6)) return std::nullopt;
    std::swap(a[pivot], a[c]);
    // Clears column c above the pivot as well as below it, so no back substitution is needed and
    // each unknown is one division at the end. Starting k at c is enough, since the pivot row is
    // already zero to its left.
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 5; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Vector solution{};
  for (int i = 0; i < 4; ++i) {
    solution[i] = a[i][4] / a[i][i];
    // An almost singular system can still give inf or NaN: no calibration.
    if (!std::isfinite(solution[i])) return std::nullopt;
  }
  return solution;
}

void readJson(JsonIn& in, ColourCalibration& calibration) { in.required("rows", calibration.rows); }

void writeJson(JsonOut& out, const ColourCalibration& calibration) { out.put("rows", calibration.rows); }

}  // namespace quarnel
