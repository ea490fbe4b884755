#pragma once
// Bit vectors held in bytes least significant bit first: bit i is bit
// i mod 8 of byte i div 8. Scan data, serial payloads and register images
// all take this form.

#include <cstdint>
#include <vector>

namespace quarnel {

/// The bits packed into bytes, the last byte padded with zeros.
std::vector<std::uint8_t> packBits(const std::vector<bool>& bits);

/// Bit `index` of a packed vector; bits beyond its end read as zero.
bool bitAt(const std::vector<std::uint8_t>& bytes, std::int64_t index);

}  // namespace quarnel
