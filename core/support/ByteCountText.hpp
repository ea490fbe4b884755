#pragma once
// Byte counts as the user reads them in messages about files.

#include <cstdint>
#include <string>

namespace quarnel {

/// A byte count in the file style of file managers: decimal units (1 KB =
/// 1000 bytes), whole KB, one decimal for MB, two above, the number in the
/// user's locale: "512 bytes", "21 MB", "1.5 GB".
std::string byteCountText(std::int64_t bytes);

/// A number in the user's locale, digits grouped, with `minFraction` to
/// `maxFraction` digits after the separator: "1,234", "2.5".
std::string localNumber(double value, int minFraction, int maxFraction);

/// A number in the user's locale with `minDigits` to `maxDigits`
/// significant digits, digits grouped: "48", "1.5", "12.3", "0.5".
std::string localSignificant(double value, int minDigits, int maxDigits);

/// A number in the user's locale with exactly `fractionDigits` digits after
/// the separator: "2.3", "2,3".
std::string localDecimal(double value, int fractionDigits);

/// A whole number in the user's locale with "+" before positive numbers and
/// no sign for zero: "+1,024", "-3", "0".
std::string signedLocalCount(std::int64_t value);

/// A ratio as a percentage in the user's locale with one fraction digit and
/// a sign always written, zero included: 0.052 gives "+5.2%".
std::string signedLocalPercent(double ratio);

}  // namespace quarnel
