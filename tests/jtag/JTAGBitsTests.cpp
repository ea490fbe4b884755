/*
 * Fixes the bit order that packing, slicing, number conversion and joining share: bit 0 is the
 * lowest bit of byte 0, and spare high bits of the last byte are zero.
 */
#include "jtag/JTAGBits.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(JTAGBits, PackAndRead) {
  EXPECT_EQ(packBits({1, 0, 0, 0, 0, 0, 0, 1, 1, 0}), (Bytes{0x81, 0x01}));
  EXPECT_EQ(packBits({}), Bytes{});
  const Bytes data{0x81, 0x01};
  EXPECT_TRUE(bitAt(data, 0));
  EXPECT_FALSE(bitAt(data, 1));
  EXPECT_TRUE(bitAt(data, 8));
}

TEST(JTAGBits, ExtractFromAnyPosition) {
  const Bytes data{0xF0, 0x0F};
  EXPECT_EQ(extractBits(data, 4, 8), Bytes{0xFF});
  EXPECT_EQ(extractBits(data, 0, 4), Bytes{0x00});
  EXPECT_EQ(extractBits(data, 3, 0), Bytes{});
  // Unaligned runs longer than a byte, and the bits past the count cleared.
  const Bytes wide{0xAB, 0xCD, 0xEF, 0x12};
  // Read as one little-endian number the bytes are 0x12EFCDAB; shifted right by 4 and cut to 20
  // bits, that is 0xEFCDA.
  EXPECT_EQ(extractBits(wide, 4, 20), (Bytes{0xDA, 0xFC, 0x0E}));
  EXPECT_EQ(extractBits(wide, 8, 16), (Bytes{0xCD, 0xEF}));
}

TEST(JTAGBits, NumbersInAndOut) {
  const Bytes ones(10, 0xFF);
  // Only the first 64 of the 80 bits fit the result; the others are dropped without an error.
  EXPECT_EQ(uint64FromBits(ones, 80), ~std::uint64_t(0));
  EXPECT_EQ(uint64FromBits(Bytes{0xFF}, 3), 7u);
  EXPECT_EQ(uint64FromBits(Bytes{0xFF}, 0), 0u);
  EXPECT_EQ(bitsFromUInt64(5, 10), (Bytes{0x05, 0x00}));
  EXPECT_EQ(bitsFromUInt64(5, 0), Bytes{});
  EXPECT_EQ(bitsFromUInt64(~std::uint64_t(0), 66), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
}

TEST(JTAGBits, JoinPutsPiecesEndToEnd) {
  const Bytes a{0x01}, b{0x00}, c{0xFF};
  const BitPiece pieces[] = {{a, 1}, {b, 3}, {c, 4}};
  EXPECT_EQ(joinBits(pieces), Bytes{0xF1});
  const Bytes wide{0xAB, 0xCD};
  const BitPiece shifted[] = {{a, 1}, {wide, 16}, {b, 0}, {c, 2}};
  // The 16 bits land one bit up, 0xCDAB * 2 + 1 = 0x19B57; the empty piece adds nothing, and two
  // ones from bit 17 on make 0x79B57.
  EXPECT_EQ(joinBits(shifted), (Bytes{0x57, 0x9B, 0x07}));
}

}  // namespace
}  // namespace quarnel
