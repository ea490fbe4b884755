// The keyboard and mouse forwarding's queue: what each event queues while
// captured, nothing while not, and the release that ends a capture.

#include "workspace/HIDInputActivity.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Bytes = HIDPacket::Bytes;

// Starts a test in mid-capture. The byte that beginCapture queues is taken out first, so later
// expectations hold just what the test's own events queue.
struct Captured {
  HIDInputActivity hid;
  Captured() {
    hid.beginCapture();
    (void)hid.takeOutbox();
  }
};

TEST(HIDInputActivity, QueuesNothingUntilCapturedAndReleasesOnce) {
  HIDInputActivity hid;
  hid.keyDown(4);
  hid.setButtons(HIDButtons::left());
  hid.moveBy(10, 10);
  EXPECT_TRUE(hid.takeOutbox().empty());
  hid.release();
  EXPECT_TRUE(hid.takeOutbox().empty()) << "a release without a capture does nothing";

  hid.beginCapture();
  // A capture opens with the all-up byte, so keys held from earlier don't stay down on the other
  // side.
  EXPECT_EQ(hid.takeOutbox(), Bytes{0xBF});
  EXPECT_EQ(hid.sentPackets.get(), 0) << "the release byte isn't counted";
  hid.keyDown(4);
  hid.keyDown(4, /*repeat=*/true);
  hid.release();
  // The repeat queues nothing, and the release sends the one byte 0xBF instead of a key-up for key
  // 4.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x80, 0x04, 0xBF})) << "the held key is forgotten with one all-up";
  EXPECT_FALSE(hid.isCaptured.get());
  hid.keyUp(4);
  EXPECT_TRUE(hid.takeOutbox().empty());
}

TEST(HIDInputActivity, KeysAndModifiers) {
  Captured captured;
  auto& hid = captured.hid;
  hid.keyDown(4);
  hid.keyUp(4);
  // A key-up without its key-down is dropped, which is why two packets are counted below and not
  // three.
  hid.keyUp(5);  // never seen going down
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x80, 0x04, 0x82, 0x04}));
  EXPECT_EQ(hid.sentPackets.get(), 2);
  hid.keyDown(225);
  hid.keyDown(225);
  hid.keyUp(225);
  // Key 225 is 0xE1 and goes out as 0x61, its low seven bits, with the eighth bit carried by the
  // command: 0x81 for down, 0x83 for up.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x81, 0x61, 0x83, 0x61})) << "a held modifier isn't pressed twice";

  // GUI held, C pressed, GUI released: C is released with it.
  hid.keyDown(227);
  hid.keyDown(6);
  hid.keyUp(227);
  hid.keyUp(6);
  // The key-up of 6 arrives after its release was already queued, so it must add no second 0x82
  // packet.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x81, 0x63, 0x80, 0x06, 0x83, 0x63, 0x82, 0x06}));

  // The platform's modifier flags: right shift named, control held but
  // its press missed, then both released.
  hid.syncModifiers(0x20 | 0x01);
  // Neither modifier went through keyDown. The sync compares the flags with what is held and
  // queues the missing presses, then with 0 the missing releases.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x81, 0x60, 0x81, 0x65}));
  hid.syncModifiers(0);
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x83, 0x60, 0x83, 0x65}));
}

TEST(HIDInputActivity, GathersMotionAndSendsTheLastPosition) {
  Captured captured;
  auto& hid = captured.hid;
  hid.moveBy(100.7, 0);
  // A packet carries at most 63 steps here, so 100 whole steps leave as 63 and 37, and 0.7 stays
  // behind.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x90, 63, 0, 0x90, 37, 0}));
  hid.moveBy(0.4, 0);
  // 0.7 left over and 0.4 new make 1.1: one step is sent and 0.1 kept.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x90, 1, 0}));
  hid.setButtons(HIDButtons::left());
  // A button change needs a packet even without motion; the left button adds 1 to 0x90.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0x91, 0, 0}));
  hid.scrollBy(2.5);
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0xB0, 2}));
  EXPECT_NEAR(hid.mouse.dz, 0.5, 1e-9);
  hid.moveTo(5, 5);
  EXPECT_TRUE(hid.takeOutbox().empty()) << "positions count only in absolute mode";
  // Taking an empty outbox must not raise the count.
  const auto packets = hid.sentPackets.get();
  EXPECT_TRUE(hid.takeOutbox().empty());
  EXPECT_EQ(hid.sentPackets.get(), packets);

  hid.setMouseMode(HIDInputActivity::MouseMode::absolute);
  hid.moveTo(10, 20);
  hid.moveTo(300, 1);
  hid.moveBy(50, 50);
  // 300 is 2 × 128 + 44, hence 0x02 0x2C, and 0xA1 still holds the left button pressed earlier.
  // Relative motion is ignored in this mode.
  EXPECT_EQ(hid.takeOutbox(), (Bytes{0xA1, 0x02, 0x2C, 0x00, 0x01})) << "only the last position, with the buttons";
}

TEST(HIDInputActivity, RemembersTheMouseModeAtEveryChoice) {
  test::TempFolder config;
  SettingsStore settings(config.path() / "settings.json");
  HIDInputActivity first(&settings);
  EXPECT_EQ(first.mouseMode.get(), HIDInputActivity::MouseMode::relative);
  first.setMouseMode(HIDInputActivity::MouseMode::relative);
  EXPECT_EQ(settings.get<std::string>(HIDInputActivity::mouseModeKey), "relative") << "stored even when unchanged";
  first.setMouseMode(HIDInputActivity::MouseMode::absolute);
  // A second object over the same store stands for the next start of the program.
  EXPECT_EQ(HIDInputActivity(&settings).mouseMode.get(), HIDInputActivity::MouseMode::absolute);
}

}  // namespace
}  // namespace quarnel
