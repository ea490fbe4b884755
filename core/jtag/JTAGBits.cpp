/*
 * Cuts, joins and converts bit vectors. Extracting and joining both go through appendBits, which
 * grows the buffer to whole bytes and clears what lies beyond the last bit, while the conversions
 * from and to numbers work bit by bit. Ranges aren't checked against the data, so callers must
 * keep them inside it.
 */
#include "jtag/JTAGBits.hpp"

#include <algorithm>

namespace quarnel {

bool bitAt(std::span<const std::uint8_t> data, std::int64_t index) {
  return (data[std::size_t(index / 8)] >> (index % 8)) & 1;
}

// Byte-aligned runs are copied whole and unaligned ones a byte at a time
// with two shifts: captures of a megabyte are cut on every sample.
void appendBits(Bytes& out, std::int64_t outBits, std::span<const std::uint8_t> data,
                std::int64_t from, std::int64_t count) {
  if (count <= 0) return;
  const std::int64_t total = outBits + count;
  out.resize(std::size_t((total + 7) / 8), 0);
  std::int64_t done = 0;
  if (outBits % 8 == 0 && from % 8 == 0) {
    const auto whole = std::size_t(count / 8);
    std::copy_n(data.begin() + from / 8, whole, out.begin() + outBits / 8);
    done = std::int64_t(whole) * 8;
  } else if (outBits % 8 == 0) {
    // Each output byte joins the upper bits of one input byte with the lower bits of the next:
    // from bit 3, it is data[0] >> 3 with data[1] << 5 above it.
    const int shift = int(from % 8);
    const std::size_t first = std::size_t(from / 8);
    const std::size_t lastByte = std::size_t((from + count - 1) / 8);
    for (; done + 8 <= count; done += 8) {
      const std::size_t at = first + std::size_t(done / 8);
      unsigned word = data[at] >> shift;
      if (at + 1 <= lastByte) word |= unsigned(data[at + 1]) << (8 - shift);
      out[std::size_t((outBits + done) / 8)] = std::uint8_t(word);
    }
  }
  // Handles the bits left over from the runs above, and the whole append when the output isn't
  // byte-aligned. Bits are only ORed in, so those past outBits must already be zero.
  for (; done < count; ++done) {
    const std::int64_t at = outBits + done;
    if (bitAt(data, from + done)) out[std::size_t(at / 8)] |= std::uint8_t(1u << (at % 8));
  }
  // Bits beyond the count stay zero.
  if (total % 8) out.back() &= std::uint8_t((1u << (total % 8)) - 1);
}

Bytes extractBits(std::span<const std::uint8_t> data, std::int64_t from, std::int64_t count) {
  Bytes out;
  appendBits(out, 0, data, from, count);
  return out;
}

std::uint64_t uint64FromBits(std::span<const std::uint8_t> data, std::int64_t count) {
  std::uint64_t value = 0;
  for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 64); ++i)
    if (bitAt(data, i)) value |= std::uint64_t(1) << i;
  return value;
}

Bytes bitsFromUInt64(std::uint64_t value, std::int64_t count) {
  Bytes out(std::size_t((std::max<std::int64_t>(count, 0) + 7) / 8), 0);
  for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 64); ++i)
    if ((value >> i) & 1) out[std::size_t(i / 8)] |= std::uint8_t(1u << (i % 8));
  return out;
}

Bytes joinBits(std::span<const BitPiece> pieces) {
  Bytes out;
  std::int64_t bits = 0;
  for (const auto& piece : pieces) {
    appendBits(out, bits, piece.data, 0, piece.bits);
    // A negative count appends nothing above, so it must not move the position back either.
    bits += std::max<std::int64_t>(piece.bits, 0);
  }
  return out;
}

}  // namespace quarnel
