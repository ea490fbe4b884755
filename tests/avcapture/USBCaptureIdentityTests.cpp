/*
 * Checks how USBCaptureIdentity traces video nodes and sound device names back to a USB device,
 * using a fake sysfs tree in place of the machine's own. The fixture plugs in the devices, the
 * first test looks each name up, and the second uses the identities to pair a video device with
 * its sound input. The last test covers the text rule for udev names.
 */
#include "avcapture/USBCaptureIdentity.hpp"

#include "avcapture/FakeUSBSysfs.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Two alike MacroSilicon adapters without serial numbers on ports 1-2 and
// 1-3, and a webcam with one on 1-4.
class USBCaptureIdentityTest : public testing::Test {
 protected:
  // The twins differ in port, video node, card number and card id, but not in vendor and product
  // ids. The webcam is added without a video node or a sound card, so here it can be found by its
  // serial number only.
  void SetUp() override {
    sysfs.addAdapter({.port = "1-2"}, "video0", "card1", "MS2109");
    sysfs.addAdapter({.port = "1-3"}, "video2", "card2", "MS2109_1");
    sysfs.add({.port = "1-4", .vendor = "046d", .product = "0825", .manufacturer = "Logitech", .name = "Webcam C270",
               .serial = "200901010001"});
  }
  std::string device(const std::string& port) const { return sysfs.device(port); }

  test::FakeUSBSysfs sysfs;
};

TEST_F(USBCaptureIdentityTest, VideoNodesAndSoundCardsFindTheirUSBDevice) {
  const USBCaptureIdentity identity(sysfs.root());
  const VideoInputDevice::USBIDs ms2109{0x534d, 0x2109};
  struct Case {
    std::string id;
    bool video;
    std::optional<std::string> port;
  };
  // A video id works with or without "/dev/". A sound id may name its card by id (CARD=MS2109_1)
  // or by number: "plughw:2,0" is card2, on port 1-3. Nodes and cards absent from the tree, and
  // names such as "default", yield no device.
  const std::vector<Case> cases{
      {"/dev/video0", true, "1-2"},
      {"video2", true, "1-3"},
      {"/dev/video7", true, std::nullopt},
      {"hw:CARD=MS2109,DEV=0", false, "1-2"},
      {"front:CARD=MS2109_1,DEV=0", false, "1-3"},
      {"plughw:2,0", false, "1-3"},
      {"hw:9,0", false, std::nullopt},
      {"default", false, std::nullopt},
      // The sound server's name holds udev's serial, not a card: two alike
      // adapters without serial numbers can't be told apart by it.
      {"alsa_input.usb-MACROSILICON_USB_Video-02.analog-stereo", false, std::nullopt},
      {"alsa_input.usb-Logitech_Webcam_C270_200901010001-02.mono-fallback", false, "1-4"},
      {"alsa_input.pci-0000_00_1f.3.analog-stereo", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = c.video ? identity.forVideo(c.id) : identity.forAudio(c.id);
    ASSERT_EQ(found.has_value(), c.port.has_value()) << c.id;
    if (!found) continue;
    EXPECT_EQ(found->path, device(*c.port)) << c.id;
    // The webcam on 1-4 has ids of its own, so the adapters' ids are compared for the other ports
    // only.
    if (*c.port != "1-4") { EXPECT_EQ(found->ids, ms2109) << c.id; }
  }
}

// Both adapters' inputs carry the same name and USB ids, so neither can decide the match. What
// separates them is the device behind them: video2 and card MS2109_1 both sit on port 1-3, so the
// second input must win over the first.
TEST_F(USBCaptureIdentityTest, AnAdaptersSoundPairsWithItsOwnDeviceAmongTwins) {
  const USBCaptureIdentity identity(sysfs.root());
  const auto second = identity.identified(VideoInputDevice{"/dev/video2", "USB Video", "/dev/video2", "", false});
  EXPECT_EQ(VideoInputDevice::usbIDs(second), (VideoInputDevice::USBIDs{0x534d, 0x2109}));
  const std::vector<AudioInputDevice> inputs{
      identity.identified(AudioInputDevice{"hw:CARD=MS2109,DEV=0", "MS2109", "hw:CARD=MS2109,DEV=0", ""}),
      identity.identified(AudioInputDevice{"hw:CARD=MS2109_1,DEV=0", "MS2109", "hw:CARD=MS2109_1,DEV=0", ""}),
      identity.identified(AudioInputDevice{"hw:CARD=PCH,DEV=0", "Built-in", "hw:CARD=PCH,DEV=0", ""}),
  };
  const auto match = AudioInputDevice::match(second, inputs);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->id, "hw:CARD=MS2109_1,DEV=0");
  // Without sysfs the ids Linux gives pair nothing.
  const USBCaptureIdentity none(sysfs.root() / "missing");
  EXPECT_FALSE(AudioInputDevice::match(none.identified(VideoInputDevice{"/dev/video2", "USB Video", "/dev/video2", "", false}),
                                       {none.identified(inputs[1])}));
}

// Blanks at the ends go and a run of blanks becomes one underscore. Other replaced characters
// count one by one: in "A/B (x)" the blank and the bracket give two underscores.
TEST(USBCaptureIdentity, UdevTextFollowsUdevsRules) {
  EXPECT_EQ(USBCaptureIdentity::udevText("  USB  Video "), "USB_Video");
  EXPECT_EQ(USBCaptureIdentity::udevText("A/B (x)"), "A_B__x_");
  EXPECT_EQ(USBCaptureIdentity::udevText(""), "");
}

}  // namespace
}  // namespace quarnel
