/*
 * Checks a filter's path from request to running samples against hand-worked numbers. A
 * FilterRequest passes through filterRequestIssues and FilterDesign::design, which yields
 * floating-point taps or second-order sections. FilterQuantization turns that result into the
 * integers of a QuantizedFilter, and FilterModel runs samples through them. Several tests write a
 * Result or a QuantizedFilter by hand instead of designing it, so that a failure points at one
 * stage. The tests share helpers but no state, so they can run in any order.
 */
#include "generation/filters/FilterDesign.hpp"
#include "generation/filters/FilterModel.hpp"
#include "generation/filters/FilterQuantization.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace quarnel {
namespace {

using FilterRequestIssue = FilterRequest::Issue;
using Kind = FilterRequest::Kind;
using Response = FilterRequest::Response;
using Issues = std::vector<FilterRequestIssue>;

// Nyquist is 24000 Hz at this rate. The transition stands in for a tap count, because a FIR
// request needs one of the two; without an upper edge, the band responses are incomplete.
FilterRequest fir(Response response, double frequency, std::optional<double> upper = std::nullopt) {
  FilterRequest r;
  r.name = "f";
  r.kind = Kind::fir;
  r.response = response;
  r.sampleRate = 48000;
  r.frequency = frequency;
  r.upperFrequency = upper;
  r.transition = 4800;
  return r;
}

// Order stays unset, so effectiveOrder() supplies it until a test sets one.
FilterRequest iir(Response response, double frequency) {
  auto r = fir(response, frequency);
  r.kind = Kind::iir;
  r.transition.reset();
  return r;
}

TEST(FilterRequestIssues, ListedInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    FilterRequest request;
    Issues expected;
  };
  // A frequency of -1 is wrong at every rate, so an expected list without frequencyOutOfRange
  // proves that the bad rate ended the checks. At rate 1000 Nyquist is 500 Hz, which puts the 4800
  // Hz transition out of range too; at 1000000 it fits.
  auto withRate = [](FilterRequest r, double rate, std::string name = "f") {
    r.sampleRate = rate;
    r.name = std::move(name);
    r.frequency = -1;
    return r;
  };
  // Both edges lie above Nyquist and are equal, yet the expected list has one range issue per edge
  // and no bandEdgesReversed: the edges are compared once they are in range.
  auto band = fir(Response::bandPass, 30000, 30000);
  auto reversed = fir(Response::bandPass, 3000, 3000);
  auto bandOdd = iir(Response::bandPass, 1000);
  bandOdd.upperFrequency = 2000;
  bandOdd.order = 5;
  // 17 is odd as well as too large, but only the range is reported.
  auto bandHigh = bandOdd;
  bandHigh.order = 17;
  auto order0 = iir(Response::lowPass, 1000);
  order0.order = 0;
  auto butterRipple = iir(Response::lowPass, 1000);
  butterRipple.ripple = 10;
  auto cheby = butterRipple;
  cheby.design = FilterRequest::Design::chebyshev;
  // The transition from fir() stays set next to the count. 1024 taps are still refused, so an
  // explicit count wins over the estimate, which would be acceptable.
  auto taps = [](Response r, std::int64_t n) {
    auto q = fir(r, 1000);
    q.taps = n;
    return q;
  };
  auto bare = fir(Response::lowPass, 1000);
  bare.transition.reset();
  // Two taps would be out of range for a low-pass. An equalizer response asked of a FIR skips the
  // tap checks but still has its gain checked.
  auto peakFir = fir(Response::peaking, 1000);
  peakFir.taps = 2;
  peakFir.gain = 24.5;
  auto peak = iir(Response::peaking, 1000);
  peak.gain = -24;
  peak.q = 30;
  auto widths = fir(Response::lowPass, 1000);
  widths.dataBits = 33;
  widths.coefficientBits = 11;
  // NaN compares false with everything, so a check of the form "below minimum or above maximum"
  // would let it through.
  auto nanGain = iir(Response::lowShelf, 1000);
  nanGain.gain = nan;
  nanGain.q = nan;
  auto narrow = fir(Response::lowPass, 1000);
  narrow.transition = 10;  // the Kaiser estimate asks for thousands of taps

  const std::vector<Case> cases = {
      {"rate 999 ends the list", withRate(fir(Response::lowPass, 1), 999), {FilterRequestIssue::sampleRateOutOfRange}},
      {"bad name first", withRate(fir(Response::lowPass, 1), 999, "wire"), {FilterRequestIssue::badName, FilterRequestIssue::sampleRateOutOfRange}},
      {"NaN rate", withRate(fir(Response::lowPass, 1), nan), {FilterRequestIssue::sampleRateOutOfRange}},
      {"rate 1000", withRate(fir(Response::lowPass, 1), 1000), {FilterRequestIssue::frequencyOutOfRange, FilterRequestIssue::transitionOutOfRange}},
      {"rate 1000000", withRate(fir(Response::lowPass, 1), 1000000), {FilterRequestIssue::frequencyOutOfRange}},
      {"Nyquist", fir(Response::lowPass, 24000), {FilterRequestIssue::frequencyOutOfRange}},
      {"both edges out", band, {FilterRequestIssue::frequencyOutOfRange, FilterRequestIssue::frequencyOutOfRange}},
      {"no upper edge", fir(Response::bandStop, 1000), {FilterRequestIssue::bandNeedsUpperFrequency}},
      {"equal edges", reversed, {FilterRequestIssue::bandEdgesReversed}},
      {"band order 5", bandOdd, {FilterRequestIssue::bandOrderOdd}},
      {"band order 17", bandHigh, {FilterRequestIssue::orderOutOfRange}},
      {"order 0", order0, {FilterRequestIssue::orderOutOfRange}},
      {"Butterworth ignores ripple", butterRipple, {}},
      {"Chebyshev ripple 10", cheby, {FilterRequestIssue::rippleOutOfRange}},
      {"high-pass 64 taps", taps(Response::highPass, 64), {FilterRequestIssue::tapsMustBeOdd}},
      {"high-pass 65 taps", taps(Response::highPass, 65), {}},
      {"low-pass 64 taps", taps(Response::lowPass, 64), {}},
      {"1024 taps", taps(Response::lowPass, 1024), {FilterRequestIssue::tapsOutOfRange}},
      {"2 taps", taps(Response::lowPass, 2), {FilterRequestIssue::tapsOutOfRange}},
      {"no taps, no transition", bare, {FilterRequestIssue::needsTapsOrTransition}},
      {"estimate above 1023 taps", narrow, {FilterRequestIssue::tapsOutOfRange}},
      {"peaking FIR", peakFir, {FilterRequestIssue::equalizerNeedsIIR, FilterRequestIssue::gainOutOfRange}},
      {"peaking limits", peak, {}},
      {"NaN gain and Q", nanGain, {FilterRequestIssue::qOutOfRange, FilterRequestIssue::gainOutOfRange}},
      {"widths", widths, {FilterRequestIssue::dataBitsOutOfRange, FilterRequestIssue::coefficientBitsOutOfRange}},
  };
  // Whole lists are compared, so the order of the issues and repeated entries count too.
  for (const auto& c : cases) EXPECT_EQ(filterRequestIssues(c.request), c.expected) << c.what;
  EXPECT_EQ(iir(Response::peaking, 1000).effectiveOrder(), 2);
  EXPECT_EQ(iir(Response::lowPass, 1000).effectiveOrder(), 4);
}

// Amplitude of symmetric taps at f, a fraction of Nyquist (0 is DC, 1 is Nyquist). Measuring the
// phase from the middle of the taps leaves a plain cosine sum; for an even count the middle falls
// between two taps, 18.5 for 38. The result keeps its sign, unlike a magnitude.
double gainAt(const std::vector<double>& taps, double f) {
  double g = 0;
  const double middle = double(taps.size() - 1) / 2;
  for (std::size_t k = 0; k < taps.size(); ++k) g += taps[k] * std::cos(std::numbers::pi * (double(k) - middle) * f);
  return g;
}

TEST(FilterDesignFIR, TapCountsAndUnitGainInTheFirstPassBand) {
  auto low = fir(Response::lowPass, 4800);
  low.transition.reset();
  low.taps.reset();
  low.transition = 4800;
  EXPECT_EQ(FilterDesign::estimatedTaps(low), 38);
  const auto taps = FilterDesign::designFIR(low);
  ASSERT_EQ(taps.size(), 38u);
  // The sum of the taps is the gain at DC, where a low-pass has its pass band.
  EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-12);
  for (std::size_t k = 0; k < taps.size(); ++k) EXPECT_NEAR(taps[k], taps[taps.size() - 1 - k], 1e-15);

  // The same transition gives 38 taps for the low-pass, but an even symmetric filter has no gain
  // at Nyquist: cos(pi * (k - 18.5)) is 0 for every k. The high-pass therefore takes one tap more.
  const auto high = FilterDesign::designFIR(fir(Response::highPass, 4800));
  ASSERT_EQ(high.size(), 39u);
  EXPECT_NEAR(gainAt(high, 1), 1.0, 1e-12);
  // A band-pass has unit gain at the centre of its band, (1000 + 3000) / 2 = 2000 Hz; the
  // band-stop below has it at DC, in its lower pass band.
  const auto pass = FilterDesign::designFIR(fir(Response::bandPass, 1000, 3000));
  EXPECT_NEAR(gainAt(pass, 2000.0 / 24000), 1.0, 1e-12);
  const auto stop = FilterDesign::designFIR(fir(Response::bandStop, 1000, 3000));
  EXPECT_NEAR(gainAt(stop, 0), 1.0, 1e-12);
}

// An equalizer is a single section with no pole or zero list, and its overall gain is that
// section's b0. At 0 dB numerator and denominator must cancel at every frequency, not just at the
// centre.
TEST(FilterDesignEqualizer, FlatAtZeroGainAndOneSection) {
  auto peak = iir(Response::peaking, 1000);
  const auto designed = FilterDesign::design(peak);
  ASSERT_TRUE(designed);
  const auto* result = designed->iir();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sections.size(), 1u);
  EXPECT_TRUE(result->poles.empty() && result->zeros.empty());
  EXPECT_EQ(result->gain, result->sections[0].b0);
  for (double f : {10.0, 1000.0, 12000.0}) EXPECT_NEAR(designed->magnitudeAt(f, 48000), 1.0, 1e-12) << f;

  peak.gain = 6;
  const auto boosted = FilterDesign::design(peak);
  EXPECT_NEAR(20 * std::log10(boosted->magnitudeAt(1000, 48000)), 6.0, 1e-9);
}

// A bad name doesn't change the response, so design() lets it pass, while a frequency above
// Nyquist comes back as an Invalid failure carrying the issue list.
TEST(FilterDesignEntry, BadNameDesignsOtherIssuesRefuse) {
  auto named = fir(Response::lowPass, 1000);
  named.name = "wire";
  EXPECT_TRUE(FilterDesign::design(named));
  const auto refused = FilterDesign::design(fir(Response::lowPass, 30000));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), FilterDesign::Failure{FilterDesign::Failure::Invalid{{FilterRequestIssue::frequencyOutOfRange}}});
}

TEST(FilterQuantization, FractionBitsAndRounding) {
  // Twelve bits hold -2048 to 2047. With 11 fraction bits 0.5 becomes 1024; with 12 it would be
  // 2048, one too many.
  EXPECT_EQ(FilterQuantization::fractionBits({0.25, 0.5, 0.25}, 12, 19), 11);
  const auto q = FilterQuantization::quantize(FilterDesign::Result{std::vector<double>{0.25, 0.5, 0.25}}, 12, 16);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->taps, (std::vector<std::int64_t>{512, 1024, 512}));
  EXPECT_EQ(q->fractionBits, 11);
  EXPECT_EQ(q->numeratorFractionBits, 11);
  // -2^(C-1) fits, +2^(C-1) does not.
  EXPECT_EQ(FilterQuantization::fractionBits({-1.0}, 12, 11), 11);
  EXPECT_EQ(FilterQuantization::fractionBits({1.0}, 12, 11), 10);
  // 0.99999 * 2048 = 2047.98 lies below the limit until it is rounded, so the fit has to be judged
  // on the rounded integer.
  EXPECT_EQ(FilterQuantization::fractionBits({0.99999}, 12, 11), 10) << "rounds up to 2048";
  // 5000 exceeds 2047 even without fraction bits; the count stops at 0 and doesn't go negative.
  EXPECT_EQ(FilterQuantization::fractionBits({5000.0}, 12, 11), 0);
}

// A lone section stays as it is. With two, the first is scaled to a peak of 1 and the second takes
// up the inverse factor, which keeps the product of the b0 values.
TEST(FilterQuantization, SectionScalingKeepsTheOverallGain) {
  const std::vector<FilterSection> one = {{2, 1, 0.5, -0.5, 0.25}};
  EXPECT_EQ(FilterQuantization::scaleSections(one), one);
  const std::vector<FilterSection> two = {{0.5, 1, 0.5, -1.2, 0.5}, {0.2, 0.4, 0.2, -1.0, 0.3}};
  const auto scaled = FilterQuantization::scaleSections(two);
  EXPECT_NEAR(scaled[0].b0 * scaled[1].b0, 0.5 * 0.2, 1e-15);
  double peak = 0;
  // At a sample rate of 1, k / 8192 runs from DC to Nyquist at 0.5, both included. The Result's
  // separate gain is 0, yet the peak is 1, so magnitudeAt works from the sections alone.
  for (int k = 0; k <= 4096; ++k) {
    FilterDesign::Result first{FilterDesign::IIR{{scaled[0]}, {}, {}, 0}};
    peak = std::max(peak, first.magnitudeAt(k / 8192.0, 1));
  }
  EXPECT_NEAR(peak, 1.0, 1e-12);
}

TEST(FilterQuantization, PoleRadiusAndStability) {
  // With a1 = 0 and a2 = 53084 / 65536, about 0.81, the poles are a conjugate pair whose radius is
  // the square root of a2, about 0.9.
  QuantizedFilter q{.kind = Kind::iir, .dataBits = 16, .coefficientBits = 18, .fractionBits = 16,
                    .numeratorFractionBits = 16, .taps = {}, .sections = {{65536, 0, 0, 0, 53084}}};
  EXPECT_NEAR(q.poleRadius(), std::sqrt(53084.0 / 65536), 1e-12);
  q.sections = {{65536, 0, 0, -98304, 32768}};  // poles at 1 and 0.5
  EXPECT_DOUBLE_EQ(q.poleRadius(), 1.0);
  EXPECT_EQ(QuantizedFilter{}.poleRadius(), 0);
  // Poles at 1 and 0.5 again. A radius of exactly 1 already counts as unstable, and since -1.5 and
  // 0.5 are exact in binary, wider coefficients can't move the pole inward.
  const FilterDesign::Result unstable{FilterDesign::IIR{{{1, 0, 0, -1.5, 0.5}}, {}, {}, 1}};
  const auto failed = FilterQuantization::quantize(unstable, 18, 16);
  ASSERT_FALSE(failed);
  EXPECT_DOUBLE_EQ(failed.error().unstableRadius, 1.0);
  auto request = iir(Response::lowPass, 1000);
  EXPECT_FALSE(FilterQuantization::quantizeForRequest(unstable, request));
}

// The request names no widths: samples default to 24 bits, and the coefficients get at least 18
// and enough to keep the deviation within 0.05.
TEST(FilterQuantization, AutomaticWidthStopsWithinTheDeviation) {
  auto request = fir(Response::lowPass, 4800);
  const auto designed = FilterDesign::design(request);
  const auto q = FilterQuantization::quantizeForRequest(*designed, request);
  ASSERT_TRUE(q);
  EXPECT_GE(q->coefficientBits, 18);
  EXPECT_LE(FilterQuantization::passBandDeviation(*designed, *q, 48000), 0.05);
  EXPECT_EQ(q->dataBits, 24);
  // Taps {1, 0} with one fraction bit are exactly 0.5 and 0. The deviation is 0 although the gain
  // isn't 1, because it is measured against the design.
  const QuantizedFilter exact{.kind = Kind::fir, .dataBits = 16, .coefficientBits = 18, .fractionBits = 1,
                              .numeratorFractionBits = 1, .taps = {1, 0}, .sections = {}};
  EXPECT_EQ(FilterQuantization::passBandDeviation(FilterDesign::Result{std::vector<double>{0.5, 0}}, exact, 48000), 0);
}

// shiftRounded adds half and shifts down, so ties go up: (1 + 1) >> 1 = 1, (-1 + 1) >> 1 = 0. A
// negative count shifts left, 3 << 2 = 12. shiftTowardZero drops the fraction instead, where a
// plain arithmetic shift of -1 would stay at -1.
TEST(FilterModel, ShiftsRoundAsTheHardwareDoes) {
  EXPECT_EQ(FilterModel::shiftRounded(1, 1), 1);
  EXPECT_EQ(FilterModel::shiftRounded(-1, 1), 0);
  EXPECT_EQ(FilterModel::shiftRounded(-3, 1), -1);
  EXPECT_EQ(FilterModel::shiftRounded(3, -2), 12);
  EXPECT_EQ(FilterModel::shiftTowardZero(-3, 1), -1);
  EXPECT_EQ(FilterModel::shiftTowardZero(3, 1), 1);
  EXPECT_EQ(FilterModel::shiftTowardZero(-1, 4), 0);
  EXPECT_EQ(FilterModel::saturate(200, 8), 127);
  EXPECT_EQ(FilterModel::saturate(-200, 8), -128);
}

TEST(FilterModel, FirIirAndSettling) {
  // 16 with four fraction bits is 1.0, so the output must equal the input without delay, extremes
  // included.
  const QuantizedFilter unit{.kind = Kind::fir, .dataBits = 16, .coefficientBits = 18, .fractionBits = 4,
                             .numeratorFractionBits = 4, .taps = {16}, .sections = {}};
  const std::vector<std::int64_t> inputs = {5, -7, 32767, -32768};
  EXPECT_EQ(FilterModel::run(unit, inputs), inputs);
  const QuantizedFilter loud{.kind = Kind::fir, .dataBits = 16, .coefficientBits = 18, .fractionBits = 0,
                             .numeratorFractionBits = 0, .taps = {3, 3}, .sections = {}};
  // The sums are 90000, 0 and -180000. Saturation applies to the finished sum, so the clipped
  // first output leaves no trace in the second.
  EXPECT_EQ(FilterModel::run(loud, {30000, -30000, -30000}), (std::vector<std::int64_t>{32767, 0, -32768}));
  const QuantizedFilter passThrough{.kind = Kind::iir, .dataBits = 16, .coefficientBits = 18, .fractionBits = 16,
                                    .numeratorFractionBits = 16, .taps = {}, .sections = {}};
  EXPECT_EQ(FilterModel::run(passThrough, inputs), inputs);
  EXPECT_TRUE(FilterModel::settles(unit));

  // y = x + 0.999 y[n-1]: a pole this close to 1 holds its output only as long as rounding lets it.
  const QuantizedFilter integrator{.kind = Kind::iir, .dataBits = 16, .coefficientBits = 18, .fractionBits = 16,
                                   .numeratorFractionBits = 16, .taps = {},
                                   .sections = {{65536, 0, 0, -65470, 0}}};
  // Rounding to nearest would turn 0.999 * 1 back into 1 and hold it for good; truncation makes it
  // 0.
  EXPECT_TRUE(FilterModel::settles(integrator)) << "truncation toward zero lets the output decay";
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(FilterResponseCurve, GridAndCrossings) {
  // The grid ends at 23976, which is 0.999 of Nyquist, and so stays short of it.
  const auto grid = FilterDesign::logFrequencyGrid(256, 48000, 10);
  ASSERT_EQ(grid.size(), 256u);
  EXPECT_DOUBLE_EQ(grid.front(), 10);
  EXPECT_NEAR(grid.back(), 23976, 1e-8);
  EXPECT_TRUE(FilterDesign::logFrequencyGrid(0, 48000, 10).empty());
  // -3 lies halfway between -1 at 200 and -5 at 400. Interpolation runs on the logarithm of the
  // frequency, giving 200 * sqrt(2), about 282.8, not 300. A single point forms no interval and
  // has no crossing.
  const auto crossings = FilterDesign::levelCrossings({0, -1, -5}, {100, 200, 400}, -3);
  ASSERT_EQ(crossings.size(), 1u);
  EXPECT_NEAR(crossings[0], std::pow(10, std::log10(200) + std::log10(2) * 0.5), 1e-9);
  EXPECT_TRUE(FilterDesign::levelCrossings({0}, {100}, -3).empty());
}

}  // namespace
}  // namespace quarnel
