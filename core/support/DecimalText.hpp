#pragma once
// Numbers as generated files, tool arguments and answers write and read
// them: a point, no grouping, whatever the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// The number with at most six fraction digits, trailing zeros dropped:
/// 12, 3.5, 25.175, 0.333333. Ties go to the nearest even digit.
std::string formatDecimal(double value);

/// The number with at most `digits` fraction digits, trailing zeros dropped.
std::string formatDecimal(double value, int digits);

/// The number with exactly `digits` fraction digits: 10.000, 83.333.
std::string formatFixed(double value, int digits);

/// Rounds to `digits` fraction digits, halves away from zero (1 Hz steps
/// of a frequency in MHz are six digits).
double roundedToDigits(double value, int digits);

/// A whole text read as a decimal integer with an optional "+" or "-";
/// none for anything else, an empty text or a value out of range.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

}  // namespace quarnel
