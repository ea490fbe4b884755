/*
 * Gives the frequency of the oscillators built into FPGA parts, and the setting for a wanted one.
 * A table of type and output pin says which primitives are known; mhz() checks it first, then
 * applies that primitive's own rule to its parameters, with a default for an absent one.
 * fastestAtOrUnder() goes the other way for two of the types and returns the parameter text along
 * with the frequency it makes.
 */
#include "generation/clocks/InternalOscillator.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarnel {

namespace {

struct OscillatorKind {
  std::string_view type;
  std::string_view pin;
};

// OSCH is listed twice because two vendors use the name; only the output pin tells them apart, so
// outputPins() returns both pins for it.
constexpr std::array<OscillatorKind, 8> oscillatorKinds{{{"SB_HFOSC", "CLKHF"},
                                                         {"SB_LFOSC", "CLKLF"},
                                                         {"OSCG", "OSC"},
                                                         {"OSCH", "OSC"},
                                                         {"OSC", "OSCOUT"},
                                                         {"OSCZ", "OSCOUT"},
                                                         {"OSCF", "OSCOUT"},
                                                         {"OSCH", "OSCOUT"}}};

/// A text parameter as yosys and the vendors write the HFOSC divider: "0b01".
std::optional<int> binaryText(const PrimitivePLL::Values& values, std::string_view name, int fallback) {
  const auto found = values.find(name);
  if (found == values.end()) return fallback;
  if (const auto* number = std::get_if<double>(&found->second)) return int(*number);
  auto digits = std::string_view(std::get<std::string>(found->second));
  if (digits.starts_with("0b") || digits.starts_with("0B")) digits.remove_prefix(2);
  // A bare "0b" has no value, and at most eight digits keep the result under 256. "0b10" gives 2.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  int value = 0;
  for (const auto digit : digits) {
    if (digit != '0' && digit != '1') return std::nullopt;
    value = value * 2 + (digit - '0');
  }
  return value;
}

/// `baseMHz` over FREQ_DIV, which Gowin's parts take even, from 2 to 128.
std::optional<double> gowinDivided(const PrimitivePLL::Values& values, double baseMHz, double fallback) {
  const auto divide = PrimitivePLL::number(values, "FREQ_DIV", fallback);
  // An odd or out-of-range divider gives no frequency instead of a rounded one: with a base of
  // 210, 8 gives 26.25 MHz and 7 gives none.
  if (!divide || *divide < 2 || *divide > 128 || std::fmod(*divide, 2) != 0) return std::nullopt;
  return baseMHz / *divide;
}

// UG286: the OSC of the GW1N-4 runs at 210 MHz, of the GW1N-9 and GW2A at 250.
std::optional<double> gowinOSC(const PrimitivePLL::Values& values) {
  const auto found = values.find("DEVICE");
  const auto* device = found == values.end() ? nullptr : std::get_if<std::string>(&found->second);
  // A DEVICE that is absent or not text counts as a GW1N-4. The names are matched by prefix, so
  // longer names of the same part match too.
  const auto name = asciiUpper(device ? *device : std::string("GW1N-4"));
  if (name.starts_with("GW1N-4") || name.starts_with("GW1NR-4")) return gowinDivided(values, 210, 100);
  if (name.starts_with("GW1N-9") || name.starts_with("GW1NR-9") || name.starts_with("GW2A"))
    return gowinDivided(values, 250, 100);
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> InternalOscillator::outputPins(std::string_view type) {
  std::vector<std::string_view> pins;
  for (const auto& kind : oscillatorKinds)
    if (kind.type == type) pins.push_back(kind.pin);
  return pins;
}

std::optional<double> InternalOscillator::mhz(std::string_view type, std::string_view pin,
                                              const PrimitivePLL::Values& values) {
  // Past this check the pair is known to be in the table, so the branches below can test the type
  // alone, except for OSCH.
  if (std::ranges::none_of(oscillatorKinds, [&](const auto& kind) { return kind.type == type && kind.pin == pin; }))
    return std::nullopt;
  if (type == "SB_HFOSC") {
    const auto divide = binaryText(values, "CLKHF_DIV", 0);
    // The range is tested before the shift, which is undefined for a negative or too large count.
    // 0 to 3 give 48, 24, 12 and 6 MHz.
    return divide && *divide >= 0 && *divide <= 3 ? std::optional(48.0 / (1 << *divide)) : std::nullopt;
  }
  if (type == "SB_LFOSC") return 0.01;
  if (type == "OSCG") {
    const auto divide = PrimitivePLL::number(values, "DIV", 128);
    return divide && *divide >= 2 && *divide <= 128 ? std::optional(310 / *divide) : std::nullopt;
  }
  // MachXO2's OSCH names its frequency; Gowin's, of the GW1N-1, divides 240 MHz.
  if (type == "OSCH" && pin == "OSCOUT") return gowinDivided(values, 240, 96);
  // The OSCOUT pin was handled above, so this is the OSCH with pin OSC.
  if (type == "OSCH") {
    const auto nominal = PrimitivePLL::number(values, "NOM_FREQ", 2.08);
    return nominal && *nominal > 0 ? nominal : std::nullopt;
  }
  if (type == "OSCZ") return gowinDivided(values, 250, 100);
  if (type == "OSCF") return gowinDivided(values, 240, 100);
  if (type == "OSC") return gowinOSC(values);
  // A type added to the table without a branch above ends here with no frequency.
  return std::nullopt;
}

std::optional<InternalOscillator::Setting> InternalOscillator::fastestAtOrUnder(std::string_view type, double boundMHz) {
  // The dividers run from the fastest output down, so the first that fits is the answer: a bound
  // of 30 MHz gives "0b01" and 24 MHz. Under 6 MHz none fits.
  if (type == "SB_HFOSC")
    for (int divide = 0; divide <= 3; ++divide)
      if (const double mhz = 48.0 / (1 << divide); mhz <= boundMHz)
        return Setting{"CLKHF_DIV", std::string("0b") + char('0' + divide / 2) + char('0' + divide % 2), mhz};
  if (type == "OSCG" && boundMHz > 0) {
    // Rounding the divider up keeps the output at or under the bound: 50 MHz needs 6.2, so 7 is
    // taken and gives about 44.3 MHz. The limit is tested on the double, before the conversion to
    // int, which a tiny bound would overflow.
    const auto divide = std::max(2.0, std::ceil(310 / boundMHz));
    if (divide <= 128) return Setting{"DIV", std::to_string(int(divide)), 310 / divide};
  }
  return std::nullopt;
}

}  // namespace quarnel
