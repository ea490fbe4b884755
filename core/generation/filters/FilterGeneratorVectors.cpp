/*
 * Builds the simulation material for a generated filter: lines of stimulus with expected outputs,
 * and the testbench text that goes with them. vectorsText makes two input channels, runs each
 * through FilterModel from a fresh state, and prints inputs and results as hex. testbenchText
 * fills a template from the same design. Both take the line count from one constant and the digit
 * count from digitsOf, so the two texts must be regenerated together when either changes.
 */
#include "generation/filters/FilterGenerator.hpp"
#include "generation/filters/FilterModel.hpp"
#include "generation/filters/FilterTemplates.hpp"

#include <cmath>
#include <numbers>

namespace quarnel {
namespace {

constexpr std::size_t pairs = 1800;

// Rounds up to whole hex digits: 18 bits give (18 + 3) / 4 = 5.
std::int64_t digitsOf(std::int64_t dataBits) { return (dataBits + 3) / 4; }

}  // namespace

std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> FilterGenerator::stimulus(std::int64_t w,
                                                                                         std::size_t count) {
  const std::int64_t top = std::int64_t{1} << (w - 1), half = std::int64_t{1} << (w - 2);
  std::vector<std::int64_t> left(count), right(count);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < count; ++i) {
    // The left channel is a half-scale impulse with 199 zeros to ring out, then 200 samples at
    // positive full scale, 50 at negative full scale, then noise.
    if (i == 0) left[i] = half;
    else if (i < 200) left[i] = 0;
    else if (i < 400) left[i] = top - 1;
    else if (i < 450) left[i] = -top;
    else {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The arithmetic shift keeps the top w - 1 bits with their sign, so the noise stays within
      // half scale: w = 24 shifts by 41 and leaves 23 signed bits.
      left[i] = static_cast<std::int64_t>(state) >> (65 - w);
    }
    // With 1800 samples the right channel is a sine of period 10 up to 599, a full-scale square
    // wave of period 24 up to 999, then silence that exposes the decay.
    if (i < count / 3)
      right[i] = static_cast<std::int64_t>(std::sin(static_cast<double>(i) * (2 * std::numbers::pi) / 10) *
                                           static_cast<double>(half));
    else if (i < 5 * count / 9) right[i] = (i / 12) % 2 == 0 ? top - 1 : -top;
    else right[i] = 0;
  }
  return {std::move(left), std::move(right)};
}

std::string FilterGenerator::hexWord(std::int64_t value, std::int64_t w, std::int64_t digits) {
  auto bits = static_cast<std::uint64_t>(value);
  // Masking yields the w-bit two's complement pattern, so -1 at 24 bits prints as ffffff. A shift
  // by 64 would be undefined, hence the guard.
  if (w < 64) bits &= (std::uint64_t{1} << w) - 1;
  std::string text;
  // Testing after the first pass gives zero one digit.
  do {
    text.insert(text.begin(), "0123456789abcdef"[bits & 15]);
    bits >>= 4;
  } while (bits != 0);
  if (static_cast<std::int64_t>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text;
}

std::string FilterGenerator::vectorsText(const Design& design) {
  const auto& q = design.quantized;
  const auto [left, right] = stimulus(q.dataBits, pairs);
  const auto outLeft = FilterModel::run(q, left), outRight = FilterModel::run(q, right);
  const std::int64_t d = digitsOf(q.dataBits);
  std::string text;
  text.reserve(pairs * static_cast<std::size_t>(4 * d + 4));
  for (std::size_t i = 0; i < pairs; ++i) {
    text += hexWord(left[i], q.dataBits, d) + '_' + hexWord(right[i], q.dataBits, d) + '_';
    text += hexWord(outLeft[i], q.dataBits, d) + '_' + hexWord(outRight[i], q.dataBits, d) + '\n';
  }
  return text;
}

std::string FilterGenerator::testbenchText(const Design& design) {
  const std::int64_t spacing = design.cyclesPerSample + 4, w = design.quantized.dataBits;
  const std::string count = std::to_string(pairs);
  // B is the width of a hex field, W rounded up to a multiple of four: 18 data bits give 20.
  return filter_templates::fill(filter_templates::testbench,
                                {{"name", design.request.name},
                                 {"W", std::to_string(w)},
                                 {"B", std::to_string(4 * digitsOf(w))},
                                 {"COUNT+10", std::to_string(pairs + 10)},
                                 {"COUNT", count},
                                 {"SPACING", std::to_string(spacing)},
                                 {"LATENCY", std::to_string(design.latency())}}) +
         "\n";
}

}  // namespace quarnel
