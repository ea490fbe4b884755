#pragma once
// The one text form of durations shown to the user.

#include <string>

namespace quarnel {

/// A duration given in femtoseconds as at most four significant digits and
/// the largest unit that fits, from "s" down to "fs" ("1.5 ns", "250 ms").
/// Durations that are not above zero give "0 s". Independent of the locale.
std::string formatSignificant(double femtoseconds);

/// A ruler tick's time in the largest unit that fits it, with as many
/// decimals as the step between ticks needs, so that neighbouring ticks
/// never read alike ("6.8295 \u00B5s" beside "6.829 \u00B5s"); trailing zeros
/// are dropped. A step that is not above zero gives `formatSignificant`.
std::string formatTick(double femtoseconds, double stepFemtoseconds);

}  // namespace quarnel
