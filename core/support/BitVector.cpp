/*
 * Packs flags eight to a byte and reads them back by the same split: bit 10 is bit 2 of byte 1.
 */
#include "support/BitVector.hpp"

namespace quarnel {

std::vector<std::uint8_t> packBits(const std::vector<bool>& bits) {
  std::vector<std::uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return bytes;
}

bool bitAt(const std::vector<std::uint8_t>& bytes, std::int64_t index) {
  // The sign needs its own test: -1 / 8 is 0, which would pass the size test.
  if (index < 0 || static_cast<std::uint64_t>(index / 8) >= bytes.size()) return false;
  return (bytes[static_cast<std::size_t>(index / 8)] >> (index % 8)) & 1u;
}

}  // namespace quarnel
