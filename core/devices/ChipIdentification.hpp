#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel {

/// Reading the JTAG identity of a chip.
struct ChipIdentification {
  /// A 32-bit IDCODE from text: blanks around it, an optional "0x" in any
  /// case and 1 to 8 hexadecimal digits; anything else gives none.
  static std::optional<std::uint32_t> parseIDCODE(std::string_view text);
};

}  // namespace quarnel
