// The HID packets' bytes on the wire, byte for byte, and the gathering of
// mouse motion into packets of at most 63 steps.

#include "readout/HIDMouseCoalescer.hpp"
#include "readout/HIDPacket.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Bytes = HIDPacket::Bytes;

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct WireRow {
  const char* name;
  HIDPacket packet;
  Bytes bytes;
};

class HIDPacketWire : public ::testing::TestWithParam<WireRow> {};

TEST_P(HIDPacketWire, HasItsBytes) { EXPECT_EQ(GetParam().packet.bytes(), GetParam().bytes); }

// Only the first byte of a packet has its top bit set; values follow in groups of seven bits. Key
// 225 up is 0x80 with 2 for up and 1 for the usage's eighth bit, then 0x61. A move of -100 is cut
// to -63, which is 128 - 63 = 0x41 in seven bits.
INSTANTIATE_TEST_SUITE_P(
    Table, HIDPacketWire,
    ::testing::Values(WireRow{"KeyDown", HIDPacket::key(4, false), {0x80, 0x04}},
                    WireRow{"KeyUp", HIDPacket::key(225, true), {0x83, 0x61}},
                    WireRow{"KeyUsageAbove127Down", HIDPacket::key(137, false), {0x81, 0x09}},
                    WireRow{"MoveLeftButton", HIDPacket::move(-1, 63, HIDButtons::left()), {0x91, 0x7F, 0x3F}},
                    WireRow{"MoveClamped", HIDPacket::move(-100, 100), {0x90, 0x41, 0x3F}},
                    WireRow{"MoveAllButtons", HIDPacket::move(0, -63, HIDButtons(7)), {0x97, 0x00, 0x41}},
                    WireRow{"PositionClamped", HIDPacket::position(20000, -5, HIDButtons::right()),
                            {0xA2, 0x7F, 0x7F, 0x00, 0x00}},
                    WireRow{"Position", HIDPacket::position(300, 1), {0xA0, 0x02, 0x2C, 0x00, 0x01}},
                    WireRow{"PositionLimit", HIDPacket::position(16383, 16383, HIDButtons::middle()),
                            {0xA4, 0x7F, 0x7F, 0x7F, 0x7F}},
                    WireRow{"WheelDown", HIDPacket::wheel(-1), {0xB0, 0x7F}},
                    WireRow{"WheelClamped", HIDPacket::wheel(500), {0xB0, 0x3F}},
                    WireRow{"AllUp", HIDPacket::allUp(), {0xBF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HIDButtons, KeepThreeBits) {
  // Bits above the three buttons are dropped on construction, so they can't spill into the kind
  // held in the first byte's upper half.
  EXPECT_EQ(HIDButtons(0xFF).rawValue, 7);
  EXPECT_EQ((HIDButtons::left() | HIDButtons::middle()).rawValue, 5);
  // Minus removes buttons from the set and isn't arithmetic: 7 without right, which is 2, leaves
  // 5.
  EXPECT_EQ((HIDButtons(7) - HIDButtons::right()).rawValue, 5);
  EXPECT_EQ((HIDButtons(3) ^ HIDButtons(6)).rawValue, 5);
  EXPECT_TRUE(HIDButtons(3).contains(HIDButtons::right()));
}

TEST(HIDMouseCoalescer, KeepsFractionsAndSplitsLargeMotion) {
  HIDMouseCoalescer mouse;
  mouse.dx = 2.7;
  mouse.dy = -1.2;
  // drain cuts toward zero, so -1.2 gives -1 and leaves -0.2; rounding down would give -2.
  EXPECT_EQ(mouse.drain(), (std::vector{HIDPacket::move(2, -1)}));
  EXPECT_NEAR(mouse.dx, 0.7, 1e-9);
  EXPECT_NEAR(mouse.dy, -0.2, 1e-9);
  // The 0.7 left over and the new 0.4 make 1.1, which gives one step more. Slow motion is thus
  // delayed but not lost.
  mouse.dx += 0.4;
  EXPECT_EQ(mouse.drain(), (std::vector{HIDPacket::move(1, 0)}));
  EXPECT_NEAR(mouse.dx, 0.1, 1e-9);

  HIDMouseCoalescer large;
  large.dx = 100;
  large.dy = -200;
  // Each packet takes up to 63 steps of both axes at once, and the longer axis sets the count:
  // -200 is three times -63 and then -11, while dx runs out after 63 and 37.
  EXPECT_EQ(large.drain(), (std::vector{HIDPacket::move(63, -63), HIDPacket::move(37, -63), HIDPacket::move(0, -63),
                                        HIDPacket::move(0, -11)}));

  HIDMouseCoalescer wheel;
  wheel.dz = -130.5;
  EXPECT_EQ(wheel.drain(), (std::vector{HIDPacket::wheel(-63), HIDPacket::wheel(-63), HIDPacket::wheel(-4)}));
  EXPECT_NEAR(wheel.dz, -0.5, 1e-9);
}

TEST(HIDMouseCoalescer, AButtonChangeWithoutMotionIsOneEmptyMove) {
  HIDMouseCoalescer mouse;
  mouse.buttons = HIDButtons::left();
  mouse.buttonsChanged = true;
  EXPECT_EQ(mouse.drain(), (std::vector{HIDPacket::move(0, 0, HIDButtons::left())}));
  // The first drain clears buttonsChanged, so the same button state isn't sent again.
  EXPECT_TRUE(mouse.drain().empty()) << "the change was reported";
}

}  // namespace
}  // namespace quarnel
