/*
 * Computes the filter's output in integer arithmetic, one sample at a time. init sizes the delay
 * state from the coefficients, step advances it, and run and settles drive step from a fresh
 * state. FIR filters keep full precision until one final rounding, while IIR sections truncate and
 * saturate after each section, so the order of these operations determines the exact output bits.
 */
#include "generation/filters/FilterModel.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {
namespace {

using Wide = FilterModel::Wide;
// Section values carry 8 extra fraction bits and 2 bits of headroom: 24-bit data is clamped to 34
// bits between sections.
constexpr std::int64_t head = 2, frac = 8;

Wide power(std::int64_t n) { return Wide{1} << n; }

}  // namespace

FilterModel::Wide FilterModel::shiftRounded(Wide v, std::int64_t n) {
  // With n = 1, 3 becomes 2 and -3 becomes -1.
  if (n > 0) return (v + power(n - 1)) >> n;
  return n == 0 ? v : v << -n;
}

FilterModel::Wide FilterModel::shiftTowardZero(Wide v, std::int64_t n) {
  // A plain right shift rounds down, turning -3 into -2 for n = 1; shifting the magnitude gives
  // -1, so truncation never enlarges a value.
  if (n > 0) return v >= 0 ? v >> n : -((-v) >> n);
  return n == 0 ? v : v << -n;
}

FilterModel::Wide FilterModel::saturate(Wide v, std::int64_t bits) {
  return std::clamp(v, -power(bits - 1), power(bits - 1) - 1);
}

FilterModel FilterModel::init(const QuantizedFilter& filter) {
  FilterModel m{filter, {}, {}};
  m.history.assign(filter.taps.size(), 0);
  m.sectionStates.assign(filter.sections.size(), {0, 0, 0, 0});
  return m;
}

std::int64_t FilterModel::step(std::int64_t input) {
  const std::int64_t w = filter.dataBits;
  if (filter.kind == FilterRequest::Kind::fir) {
    if (history.empty()) return 0;
    history.pop_back();
    // The newest sample sits at index 0, so taps[j] meets the input from j samples ago.
    history.insert(history.begin(), input);
    Wide acc = 0;
    for (std::size_t j = 0; j < history.size(); ++j) acc += Wide{filter.taps[j]} * history[j];
    return static_cast<std::int64_t>(saturate(shiftRounded(acc, filter.fractionBits), w));
  }
  // Brings both products to the finer of the two scales, so at least one shift is zero: 20
  // numerator and 16 denominator bits give f = 20, shiftB = 0, shiftA = 4.
  const std::int64_t f = std::max(filter.fractionBits, filter.numeratorFractionBits);
  const std::int64_t shiftB = f - filter.numeratorFractionBits, shiftA = f - filter.fractionBits;
  Wide x = Wide{input} * power(frac);
  for (std::size_t s = 0; s < filter.sections.size(); ++s) {
    const auto& c = filter.sections[s];
    auto& [x1, x2, y1, y2] = sectionStates[s];
    const Wide num = c[0] * x + c[1] * x1 + c[2] * x2;
    const Wide den = c[3] * y1 + c[4] * y2;
    const Wide y = saturate(shiftTowardZero(num * power(shiftB) - den * power(shiftA), f), w + head + frac);
    // The older value must move before the newer one overwrites it. The saturated y is what feeds
    // back.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    x = y;
  }
  // 128 is half of 2^frac and must change with it.
  return static_cast<std::int64_t>(saturate((x + 128) >> frac, w));
}

std::vector<std::int64_t> FilterModel::run(const QuantizedFilter& filter, const std::vector<std::int64_t>& inputs) {
  auto model = init(filter);
  std::vector<std::int64_t> out;
  out.reserve(inputs.size());
  for (std::int64_t x : inputs) out.push_back(model.step(x));
  return out;
}

bool FilterModel::settles(const QuantizedFilter& filter) {
  auto model = init(filter);
  const std::int64_t w = filter.dataBits;
  const auto top = static_cast<std::int64_t>(power(w - 1));
  for (int i = 0; i < 400; ++i) model.step((i / 12) % 2 == 0 ? top - 1 : -top);
  const double r = filter.poleRadius();
  std::int64_t budget = 0;
  // Allows three times the samples a pole of radius r needs to decay by w + 14 bits: w = 24 and r
  // = 0.99 give 7862. The cap applies before the cast, so a radius near 1 cannot overflow it.
  if (r > 0 && r < 1) budget = static_cast<std::int64_t>(std::min(3 * static_cast<double>(w + 14) * std::log(2.0) / -std::log(r), 1e9));
  const std::int64_t limit = std::min<std::int64_t>(budget + 1000, 200000);
  int run = 0;
  for (std::int64_t i = 0; i < limit; ++i) {
    if (model.step(0) != 0) run = 0;
    else if (run > 198) return true;
    else ++run;
  }
  return false;
}

}  // namespace quarnel

