#pragma once
// The one text form of durations shown to the user.

#include <string>

namespace quarnel {

/// A duration given in femtoseconds as at most four significant digits and
/// the largest unit that fits, from "s" down to "fs" ("1.5 ns", "250 ms").
/// Durations that are not above zero give "0 s". Independent of the locale.
std::string formatSignificant(double femtoseconds);

}  // namespace quarnel
