#pragma once
// A count and the noun it counts, with the noun's plural for every count
// but one: "1 bit", "0 bits", "12 bits".

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

/// The count and `one` for 1, else the count and `one` with an "s".
std::string countText(std::int64_t count, std::string_view one);
/// The count and `one` for 1, else the count and `many`.
std::string countText(std::int64_t count, std::string_view one, std::string_view many);

/// A whole number with its digits grouped by commas whatever the locale,
/// as messages that reach agents give it: "655,351".
std::string groupedDigits(std::int64_t value);

}  // namespace quarnel
