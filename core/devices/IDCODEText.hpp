#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel {

/// A 32-bit IDCODE from text: blanks around it, an optional "0x" in any
/// case and 1 to 8 hexadecimal digits; anything else gives none. The one
/// reader of IDCODE text, for the device database and chip identification.
std::optional<std::uint32_t> parseIDCODEText(std::string_view text);

}  // namespace quarnel
