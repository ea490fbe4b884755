#pragma once

#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

/// The settings of one generated FIR or IIR filter. Optional fields stay
/// absent when read; the design and the generator apply their effective
/// values where they need them.
struct FilterRequest {
  enum class Kind { fir, iir };
  /// Declaration order is the order offered to users and agents.
  enum class Response { lowPass, highPass, bandPass, bandStop, peaking, lowShelf, highShelf };
  /// The IIR prototype; chebyshev is type I.
  enum class Design { butterworth, chebyshev };
  /// What keeps a request from being built, in the order they are listed.
  enum class Issue {
    badName, sampleRateOutOfRange, frequencyOutOfRange, bandNeedsUpperFrequency, bandEdgesReversed,
    equalizerNeedsIIR, orderOutOfRange, bandOrderOdd, tapsOutOfRange, tapsMustBeOdd, needsTapsOrTransition,
    transitionOutOfRange, attenuationOutOfRange, rippleOutOfRange, qOutOfRange, gainOutOfRange,
    dataBitsOutOfRange, coefficientBitsOutOfRange
  };

  static constexpr bool isEqualizer(Response r) {
    return r == Response::peaking || r == Response::lowShelf || r == Response::highShelf;
  }
  static constexpr bool isBand(Response r) { return r == Response::bandPass || r == Response::bandStop; }
  /// The order as built: 2 for an equalizer, else `order` (4 when absent).
  std::int64_t effectiveOrder() const { return isEqualizer(response) ? 2 : order.value_or(4); }

  std::string name;
  Kind kind = Kind::fir;
  Response response = Response::lowPass;
  std::optional<Design> design;          ///< absent: butterworth
  double sampleRate = 0;                 ///< Hz
  double frequency = 0;                  ///< Hz: cut-off, lower band edge or equalizer centre
  std::optional<double> upperFrequency;  ///< Hz: upper band edge
  std::optional<std::int64_t> order;     ///< IIR order; absent: 4
  std::optional<std::int64_t> taps;      ///< FIR taps; absent: estimated
  std::optional<double> attenuation;     ///< FIR stop band, dB; absent: 60
  std::optional<double> transition;      ///< FIR transition width, Hz; absent: sampleRate / 10
  std::optional<double> ripple;          ///< Chebyshev pass-band ripple, dB; absent: 0.5
  std::optional<double> q;               ///< equalizer Q; absent: 0.707
  std::optional<double> gain;            ///< equalizer gain, dB; absent: 0
  std::optional<std::int64_t> dataBits;
  std::optional<std::int64_t> coefficientBits;
  std::optional<double> clockFrequency;  ///< Hz

  friend bool operator==(const FilterRequest&, const FilterRequest&) = default;
};

constexpr auto jsonNames(FilterRequest::Kind) {
  using K = FilterRequest::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::fir, "fir"}, P{K::iir, "iir"}};
}

constexpr auto jsonNames(FilterRequest::Response) {
  using R = FilterRequest::Response;
  using P = std::pair<R, std::string_view>;
  return std::array{P{R::lowPass, "lowPass"},    P{R::highPass, "highPass"},
                    P{R::bandPass, "bandPass"},  P{R::bandStop, "bandStop"},
                    P{R::peaking, "peaking"},    P{R::lowShelf, "lowShelf"},
                    P{R::highShelf, "highShelf"}};
}

constexpr auto jsonNames(FilterRequest::Design) {
  using D = FilterRequest::Design;
  using P = std::pair<D, std::string_view>;
  return std::array{P{D::butterworth, "butterworth"}, P{D::chebyshev, "chebyshev"}};
}

void readJson(JsonIn& in, FilterRequest& request);
void writeJson(JsonOut& out, const FilterRequest& request);

}  // namespace quarnel
