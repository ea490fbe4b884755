#pragma once
// Bit vectors as every JTAG layer passes them: a byte buffer and a bit
// count, packed least significant bit first. Bit 0 is the first bit shifted
// into TDI, and in a capture the first bit that came out of TDO.

#include "support/BitVector.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quarnel {

using Bytes = std::vector<std::uint8_t>;

/// One piece of a vector to be joined: its buffer and bit count.
struct BitPiece {
  std::span<const std::uint8_t> data;
  std::int64_t bits = 0;
};

// packBits (⌈n / 8⌉ bytes, element i becoming bit i) is the shared one of
// support/BitVector.hpp.
bool bitAt(std::span<const std::uint8_t> data, std::int64_t index);
/// `count` bits from bit `from` as a new vector whose bit 0 is bit `from`.
Bytes extractBits(std::span<const std::uint8_t> data, std::int64_t from, std::int64_t count);
/// The first min(count, 64) bits as a number, bit i becoming bit i.
std::uint64_t uint64FromBits(std::span<const std::uint8_t> data, std::int64_t count);
/// `count` bits of `value`, zero from bit 64 on.
Bytes bitsFromUInt64(std::uint64_t value, std::int64_t count);
/// The pieces one after the other; the length is the sum of their counts.
Bytes joinBits(std::span<const BitPiece> pieces);

/// Appends `count` bits of `data` from bit `from` to `out`, which holds
/// `outBits` bits; the shared worker of the helpers above.
void appendBits(Bytes& out, std::int64_t outBits, std::span<const std::uint8_t> data,
                std::int64_t from, std::int64_t count);

}  // namespace quarnel
