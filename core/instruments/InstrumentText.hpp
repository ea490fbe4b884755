#pragma once
// Small text helpers of the generated instrument files: locale-free
// numbers and the hexadecimal forms of the guard values.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::InstrumentText {

/// Lower-case hexadecimal without leading zeros ("a7", "0").
std::string hex(std::uint64_t value);
/// A Verilog 8-bit constant: "8'h" and `hex`.
std::string byteLiteral(std::uint8_t value);
/// Every "@NAME@" of `text` replaced by `value`.
std::string substitute(std::string text, std::string_view name, std::string_view value);

}  // namespace quarnel::InstrumentText
