#include "generation/clocks/ICE40PLLOutputs.hpp"

#include <cmath>

namespace quarnel {
namespace {

constexpr FrequencyRange pfdRange{10, 133};
constexpr FrequencyRange vcoRange{533, 1066};

// Every output of the dividers in icepll's order: DIVR, then DIVF, then DIVQ.
template <class Visit>
void eachOutput(double referenceMHz, Visit visit) {
  for (int divr = 0; divr <= 15; ++divr) {
    const double pfd = referenceMHz / (divr + 1);
    if (!pfdRange.contains(pfd)) continue;
    for (int divf = 0; divf <= 127; ++divf) {
      const double vco = pfd * (divf + 1);
      if (!vcoRange.contains(vco)) continue;
      for (int divq = 1; divq <= 6; ++divq) visit(vco * std::exp2(-divq));
    }
  }
}

}  // namespace

std::optional<double> ICE40PLLOutputs::nearest(double referenceMHz, double mhz) {
  if (!pfdRange.contains(referenceMHz) || !requests.contains(mhz)) return std::nullopt;
  std::optional<double> best;
  eachOutput(referenceMHz, [&](double output) {
    if (!best || std::fabs(output - mhz) < std::fabs(*best - mhz)) best = output;
  });
  return best;
}

std::optional<double> ICE40PLLOutputs::lowest(double referenceMHz) { return nearest(referenceMHz, requests.lower); }

// A request in the range makes itself wherever the dividers make it; under
// the range only the slowest request's output is made, above it the
// fastest's.
std::optional<double> ICE40PLLOutputs::atOrUnder(double referenceMHz, double boundMHz) {
  const auto slowest = lowest(referenceMHz);
  const auto fastest = nearest(referenceMHz, requests.upper);
  if (!slowest || !fastest || *slowest > boundMHz) return std::nullopt;
  double best = *slowest;
  eachOutput(referenceMHz, [&](double output) {
    if (output <= boundMHz && output <= *fastest && output > best) best = output;
  });
  return best;
}

}  // namespace quarnel
