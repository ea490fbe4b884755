#pragma once
// How sample values and times read in the waveform viewer: a radix for
// multi-bit values, and times with a unit chosen to fit.

#include "simulation/Waveform.hpp"
#include "support/DurationText.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

struct ValueFormat {
  enum class Radix { hex, unsigned_, signed_, binary, ascii };

  /// One value as text: a real in its shortest exact form and a string
  /// as it is, whatever the radix; digits a radix can't show (x, z, the
  /// VHDL letters) show through it, the most unknown of them in a digit.
  static std::string text(const Waveform::Value& value, Radix radix);
};

constexpr auto jsonNames(ValueFormat::Radix) {
  using R = ValueFormat::Radix;
  using P = std::pair<R, std::string_view>;
  return std::array{P{R::hex, "hex"}, P{R::unsigned_, "unsigned"}, P{R::signed_, "signed"}, P{R::binary, "binary"},
                    P{R::ascii, "ascii"}};
}

}  // namespace quarnel
