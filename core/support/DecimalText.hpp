#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel {

/// A whole text read as a decimal integer with an optional "+" or "-";
/// none for anything else, an empty text or a value out of range.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

}  // namespace quarnel
