#pragma once
// The fixed range of an analog row as the user types it: two numbers in
// the C locale, finite, the maximum above the minimum.

#include "simulation/Waveform.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::AnalogRangeText {

/// The number a field holds, trimmed of spaces and tabs. Infinities and
/// NaN are refused: they would draw at no coordinate and cannot be saved.
std::optional<double> readBound(std::string_view text);

/// The range of the two fields, or the sentence that says what is wrong.
std::expected<AnalogRange, std::string> read(std::string_view minimum, std::string_view maximum);

}  // namespace quarnel::AnalogRangeText
