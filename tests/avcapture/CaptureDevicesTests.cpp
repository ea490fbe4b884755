/*
 * Checks how capture hardware is listed and paired, and how a captured frame's colours are summed
 * up. Video devices are filtered and sorted first; an adapter then looks for its sound input by
 * USB ids and by name, and the scores decide the order and whether there is a clear match. The
 * devices are plain values made here, so no hardware is needed.
 */
#include "avcapture/CaptureDevices.hpp"
#include "avcapture/CapturedFrame.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

VideoInputDevice video(std::string name, std::string model = "", bool continuity = false) {
  return {"id-" + name, name, std::move(model), "maker", continuity};
}

std::vector<std::string> names(const std::vector<VideoInputDevice>& devices) {
  std::vector<std::string> out;
  for (const auto& device : devices) out.push_back(device.name);
  return out;
}

TEST(CaptureDevicesTest, AdaptersLeaveOutPhonesAndSortNaturally) {
  // Phones and tablets are known by the continuity flag or by the model, not by the name: "iPhone
  // camera" with model "UVC" stays. Sorting ignores case and compares digits as numbers, so 9
  // comes before 10.
  const auto adapters = VideoInputDevice::adapters({video("Capture 10"), video("Phone", "", true),
                                                    video("iPhone camera", "UVC"), video("X", "iPhone15,2"),
                                                    video("Y", "iPadOS"), video("Capture 9"), video("capture 2")});
  EXPECT_EQ(names(adapters), (std::vector<std::string>{"capture 2", "Capture 9", "Capture 10", "iPhone camera"}));
}

TEST(CaptureDevicesTest, AudioInputsMatchByUSBIdsAndName) {
  // The video model carries its ids in decimal and the audio model in hexadecimal: 4660 is 0x1234
  // and 22136 is 0x5678.
  const auto adapter = video("hdmi capture", "UVC Camera VendorID_4660 ProductID_22136");
  const AudioInputDevice byIDs{"a", "Box Audio", "Box:1234:5678", ""};
  const AudioInputDevice byName{"AppleUSBAudioEngine:Maker:HDMI Capture:1:2", "Engine", "", ""};
  const AudioInputDevice both{"AppleUSBAudioEngine:Maker:HDMI Capture:1:3", "Both", "Box:1234:5678", ""};
  // The product name is the third piece of the id, but an id with just three pieces is not
  // accepted.
  const AudioInputDevice threePieces{"AppleUSBAudioEngine:Maker:HDMI Capture", "Three", "", ""};
  const AudioInputDevice badHex{"b", "Bad", "Box:12G4:5678", ""};
  ASSERT_TRUE(AudioInputDevice::usbIDs(byIDs));
  EXPECT_EQ(*AudioInputDevice::usbIDs(byIDs), *VideoInputDevice::usbIDs(adapter));
  EXPECT_FALSE(AudioInputDevice::usbIDs(badHex));
  EXPECT_FALSE(AudioInputDevice::usbIDs(AudioInputDevice{"c", "", "Box:1234", ""}));

  const auto candidates = AudioInputDevice::candidates(adapter, {byName, threePieces, byIDs, both, badHex});
  ASSERT_EQ(candidates.size(), 3u);
  // Matching ids score 2 and a matching name 1, so both together give 3 and come first.
  EXPECT_EQ(candidates[0], (AudioInputCandidate{both, 3}));
  EXPECT_EQ(candidates[1], (AudioInputCandidate{byIDs, 2}));
  EXPECT_EQ(candidates[2], (AudioInputCandidate{byName, 1}));
  EXPECT_EQ(AudioInputDevice::match(adapter, {byName, byIDs, both}), both);

  const AudioInputDevice twin{"d", "Another Box", "Box:1234:5678", ""};
  EXPECT_EQ(AudioInputDevice::candidates(adapter, {byIDs, twin}).size(), 2u);
  // Two inputs tie at the best score of 2, so no choice is made although both remain candidates.
  EXPECT_FALSE(AudioInputDevice::match(adapter, {byIDs, twin}));

  // A vendor id without a product id does not count as ids, which leaves the name to decide.
  const auto noProduct = video("hdmi capture", "UVC Camera VendorID_4660");
  EXPECT_EQ(AudioInputDevice::match(noProduct, {byIDs, byName}), byName);
}

TEST(CaptureDevicesTest, ColourSummary) {
  CapturedFrame frame{2, 1, {10, 20, 30, 10, 20, 30}, "x", {}};
  auto summary = CapturedFrame::colourSummary(frame);
  EXPECT_TRUE(summary.uniform);
  EXPECT_EQ(summary.colour, (std::array<std::uint8_t, 3>{10, 20, 30}));
  frame.rgb = {0, 0, 0, 255, 255, 255};
  summary = CapturedFrame::colourSummary(frame);
  EXPECT_FALSE(summary.uniform);
  // The mean keeps its fraction: (0 + 255) / 2 = 127.5.
  EXPECT_EQ(summary.meanColour, (std::array<double, 3>{127.5, 127.5, 127.5}));
  // A frame without pixels counts as uniform.
  EXPECT_TRUE(CapturedFrame::colourSummary(CapturedFrame{}).uniform);
  CapturedFrame later = frame;
  later.date += std::chrono::seconds(1);
  EXPECT_NE(later, frame);
}

}  // namespace
}  // namespace quarnel
