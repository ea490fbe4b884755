/*
 * Searches the divider combinations of an ECP5 PLL for the one closest to the requested outputs.
 * solve() refuses bad requests first, then loops over input divider, feedback divider, feedback
 * output and that output's divider, which together fix the VCO. DividerAssignment fills in the
 * remaining dividers for that VCO, and better() decides whether the result replaces the best so
 * far. Outputs that derivedClockSources ties to another output keep their exact whole ratio to it,
 * or the combination is dropped.
 */
#include "generation/clocks/ECP5Clocking.hpp"

#include "generation/clocks/DerivedClock.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

constexpr double lowest = 3.125;
constexpr double highest = 400;

bool inRange(double value) { return value >= lowest && value <= highest; }

/// Settles the dividers of one combination; the vectors are the caller's,
/// reused across combinations so that the search allocates nothing.
class DividerAssignment {
 public:
  DividerAssignment(const std::vector<double>& frequencies, const std::vector<std::optional<DerivedClock>>& derived)
      : f_(frequencies), derived_(derived), dividers_(frequencies.size()) {}

  /// The dividers for feedback output k at divider o and VCO v, or false.
  bool assign(std::size_t k, std::int64_t o, double v) {
    // Zero marks a divider as not settled yet, so those of the previous combination have to be
    // cleared before output k gets its own.
    std::ranges::fill(dividers_, 0);
    dividers_[k] = o;
    v_ = v;
    for (std::size_t i = 0; i < f_.size(); ++i)
      if (!settle(i)) return false;
    for (std::size_t i = 0; i < f_.size(); ++i) {
      // At a VCO of 800 MHz a 5 MHz output would need divider 160, so the combination fails; at
      // 600 MHz it gets 120.
      const auto d = dividers_[i];
      if (d < 1 || d > 128 || !inRange(v / double(d))) return false;
      // Divider k was given rather than computed from its source, so its ratio still has to be
      // checked.
      if (const auto& source = derived_[i]; source && d != source->ratio * dividers_[std::size_t(source->source)])
        return false;
    }
    return true;
  }

  const std::vector<std::int64_t>& dividers() const { return dividers_; }

 private:
  bool settle(std::size_t i) {
    if (dividers_[i] != 0) return true;
    if (const auto& source = derived_[i]) {
      if (!settle(std::size_t(source->source))) return false;
      dividers_[i] = source->ratio * dividers_[std::size_t(source->source)];
      return true;
    }
    // Output i follows no other, but one derived from it may already be settled as the feedback
    // output. With ratio 2 and divider 12 there, i gets 6; with 11 no whole divider keeps the
    // ratio.
    for (std::size_t j = 0; j < f_.size(); ++j) {
      const auto& source = derived_[j];
      if (!source || std::size_t(source->source) != i || dividers_[j] == 0) continue;
      if (dividers_[j] % source->ratio != 0) return false;
      dividers_[i] = dividers_[j] / source->ratio;
      return true;
    }
    dividers_[i] = std::int64_t(std::round(v_ / f_[i]));
    return true;
  }

  const std::vector<double>& f_;
  const std::vector<std::optional<DerivedClock>>& derived_;
  std::vector<std::int64_t> dividers_;
  double v_ = 0;
};

bool better(double worst, std::int64_t e, double feedbackMHz, double v, const ECP5Clocking::Solution& best) {
  // Errors within 1e-9 count as equal, so that floating-point noise can't override the tie-breaks:
  // smaller input divider, then faster feedback output, then higher VCO. A full tie keeps the
  // earlier find.
  if (std::abs(worst - best.worstErrorPercent) > 1e-9) return worst < best.worstErrorPercent;
  if (e != best.inputDivider) return e < best.inputDivider;
  const double bestFeedback = best.achievedMHz[std::size_t(best.feedbackOutput)];
  if (std::abs(feedbackMHz - bestFeedback) > 1e-9) return feedbackMHz > bestFeedback;
  return v > best.vcoMHz;
}

}  // namespace

FrequencyRange ECP5Clocking::outputRange() { return {lowest, highest}; }

std::expected<ECP5Clocking::Solution, ECP5Clocking::Failure> ECP5Clocking::solve(
    const std::vector<double>& outputsMHz, double inputMHz) {
  // The negated range test refuses NaN too.
  if (!(inputMHz >= 8 && inputMHz <= 400)) return std::unexpected(Failure{Failure::Input{inputMHz}});
  if (outputsMHz.empty()) return std::unexpected(Failure{Failure::NoCombination{}});
  for (double f : outputsMHz)
    if (!inRange(f)) return std::unexpected(Failure{Failure::Output{f}});

  const auto derived = derivedClockSources(outputsMHz);
  DividerAssignment assignment(outputsMHz, derived);
  std::optional<Solution> best;
  for (std::int64_t e = 1; e <= 128; ++e) {
    const double p = inputMHz / double(e);
    if (!inRange(p)) continue;
    for (std::int64_t g = 1; g <= 80; ++g) {
      const double h = double(g) * p;
      if (!inRange(h)) continue;
      for (std::size_t k = 0; k < outputsMHz.size(); ++k) {
        for (std::int64_t o = 1; o <= 128; ++o) {
          // The feedback output runs at h, so its divider sets the VCO: 25 MHz in with e = 1 and g
          // = 4 gives h = 100, and only o from 4 to 8 keeps the VCO within 400 to 800 MHz.
          const double v = double(o) * h;
          if (v < 400) continue;
          if (v > 800) break;
          if (!assignment.assign(k, o, v)) continue;
          double worst = 0;
          for (std::size_t i = 0; i < outputsMHz.size(); ++i) {
            const double a = v / double(assignment.dividers()[i]);
            worst = std::max(worst, std::abs(a - outputsMHz[i]) / outputsMHz[i] * 100);
          }
          const double feedbackMHz = v / double(o);
          if (best && !better(worst, e, feedbackMHz, v, *best)) continue;
          Solution found{e, g, std::int64_t(k), assignment.dividers(), v, {}, worst};
          for (auto d : found.dividers) found.achievedMHz.push_back(v / double(d));
          best = std::move(found);
        }
      }
    }
  }
  if (!best) return std::unexpected(Failure{Failure::NoCombination{}});
  return std::move(*best);
}

}  // namespace quarnel
