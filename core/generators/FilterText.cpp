/*
 * Turns filter settings and cost figures into the wording a user reads. The functions keep no
 * state and can be called in any order. Enum values map to fixed English phrases, while
 * frequencies get their digits from localSignificant. A cost line is built in steps:
 * isMultiplierCellType picks the multiplier cells, multiplierCells words them, and costText sorts
 * and joins them before the logic cell count.
 */
#include "generators/FilterText.hpp"

#include "support/ByteCountText.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

std::string FilterText::frequencyText(double hertz) {
  // The unit is chosen before rounding: 1500 becomes 1.5 and reads "1.5 kHz", while anything below
  // 1000 keeps Hz even if it rounds up to 1,000.
  if (hertz >= 1000) return localSignificant(hertz / 1000, 1, 3) + " kHz";
  return localSignificant(hertz, 1, 3) + " Hz";
}

std::string FilterText::kindName(FilterRequest::Kind kind) {
  return kind == FilterRequest::Kind::fir ? "FIR (taps)" : "IIR (sections)";
}

std::string FilterText::responseName(FilterRequest::Response response) {
  using R = FilterRequest::Response;
  switch (response) {
    case R::lowPass: return "Low-pass";
    case R::highPass: return "High-pass";
    case R::bandPass: return "Band-pass";
    case R::bandStop: return "Band-stop (notch)";
    case R::peaking: return "Peaking EQ";
    case R::lowShelf: return "Low shelf";
    case R::highShelf: return "High shelf";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new response lacks a name.
  return {};
}

std::string FilterText::designName(FilterRequest::Design design) {
  return design == FilterRequest::Design::butterworth ? "Butterworth (flat)" : "Chebyshev I (steeper, ripple)";
}

std::string FilterText::issueText(FilterRequest::Issue issue) {
  using I = FilterRequest::Issue;
  // The limits are spelled out in these sentences rather than taken from constants, so a limit
  // that changes where requests are checked must change here too.
  switch (issue) {
    case I::badName: return "The module name must be a Verilog name: letters, digits and _, not a keyword.";
    case I::sampleRateOutOfRange: return "The sample rate must be 1 kHz to 1 MHz.";
    case I::frequencyOutOfRange: return "Every frequency must lie between 0 and half the sample rate.";
    case I::bandNeedsUpperFrequency: return "A band-pass or band-stop needs an upper frequency.";
    case I::bandEdgesReversed: return "The upper frequency must be above the lower one.";
    case I::equalizerNeedsIIR: return "Peaking EQ and shelves are IIR filters.";
    case I::orderOutOfRange: return "The order must be 1 to 16.";
    case I::bandOrderOdd:
      return "A band-pass or band-stop IIR has an even order: each pole of the prototype becomes two.";
    case I::tapsOutOfRange: return "An FIR filter has 3 to 1,023 taps.";
    case I::tapsMustBeOdd:
      return "A high-pass or band-stop FIR needs an odd number of taps (an even one can't pass half the sample "
             "rate).";
    case I::needsTapsOrTransition: return "Give the FIR a number of taps, or a transition width to choose them from.";
    case I::transitionOutOfRange: return "The transition width must lie between 0 and half the sample rate.";
    case I::attenuationOutOfRange: return "The stop band's attenuation must be 20 to 120 dB.";
    case I::rippleOutOfRange: return "The pass band's ripple must be 0.01 to 3 dB.";
    case I::qOutOfRange: return "Q must be 0.1 to 30.";
    case I::gainOutOfRange: return "The gain must be \u221224 to +24 dB.";
    case I::dataBitsOutOfRange: return "Samples must be 8 to 32 bits.";
    case I::coefficientBitsOutOfRange: return "Coefficients must be 12 to 25 bits.";
  }
  return {};
}

std::vector<std::string> FilterText::multiplierCells(const std::map<std::string, std::int64_t>& cells) {
  std::vector<std::string> texts;
  // The map yields its entries by type name, and a matching type is listed even when its count is
  // 0.
  for (const auto& [type, count] : cells)
    if (isMultiplierCellType(type)) texts.push_back(std::to_string(count) + " \u00D7 " + type);
  return texts;
}

std::string FilterText::costText(const std::map<std::string, std::int64_t>& cells, std::int64_t fabricCells) {
  auto multipliers = multiplierCells(cells);
  const std::string logic = std::to_string(fabricCells) + " logic cells";
  if (multipliers.empty()) return "No multiplier block: " + logic;
  // Text order compares digits as characters: 2 of A_MULT and 10 of B_MULT give "10 × B_MULT, 2 ×
  // A_MULT, 412 logic cells".
  std::ranges::sort(multipliers);
  std::string text;
  for (const auto& multiplier : multipliers) text += multiplier + ", ";
  return text + logic;
}

bool isMultiplierCellType(std::string_view type) {
  std::string lower(type);
  // Going through unsigned char matters because std::tolower is undefined for negative values
  // other than EOF, which a plain char may hold.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "SB_MAC16" matches through "mac". "$mul" matches nothing, since it lacks both the t of "mult"
  // and the underscore of "_mul".
  return lower.find("mult") != std::string::npos || lower.find("mac") != std::string::npos ||
         lower.find("dsp") != std::string::npos || lower.ends_with("_mul");
}

}  // namespace quarnel
