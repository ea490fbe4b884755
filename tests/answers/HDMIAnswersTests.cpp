// What hdmi_capture and hdmi_audio answer: the frame's colours and the
// note for a flat picture, the comparison's first twelve areas and its
// noise warning, and the sound's notes in their order.

#include "answers/HDMIAnswers.hpp"

#include "support/JsonText.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

// The height is fixed at 1, so rgb has to hold exactly three bytes, red, green and blue, for each
// of the width pixels. Two pixels need six numbers.
CapturedFrame frameOf(std::vector<std::uint8_t> rgb, std::int64_t width) {
  CapturedFrame frame;
  frame.width = width;
  frame.height = 1;
  frame.rgb = std::move(rgb);
  frame.device = "Acme Capture";
  return frame;
}

TEST(HDMIAnswers, AFlatFrameSaysNoSignalAndMeansRoundHalvesUp) {
  const auto black = hdmiCapture(frameOf({0, 0, 0, 0, 0, 0}, 2), "build/.reports/hdmi/frame-1.png");
  EXPECT_TRUE(black.uniform);
  EXPECT_EQ(black.meanColour, (std::array<std::int64_t, 3>{0, 0, 0}));
  EXPECT_TRUE(black.note.starts_with("Every pixel is the same colour"));
  // The two pixels are (127, 0, 10) and (128, 255, 10). Red and green both average 127.5 and have
  // to come out as 128; cutting off the fraction would give 127.
  const auto mixed = hdmiCapture(frameOf({127, 0, 10, 128, 255, 10}, 2), "f.png");
  EXPECT_FALSE(mixed.uniform);
  EXPECT_EQ(mixed.meanColour, (std::array<std::int64_t, 3>{128, 128, 10}));
  EXPECT_TRUE(mixed.note.starts_with("The image is the frame"));
  const auto json = writeJsonText(encodeJson(mixed), JsonLayout::compact).value_or("");
  EXPECT_NE(json.find(R"("meanColour":[128,128,10])"), std::string::npos) << json;
}

TEST(HDMIAnswers, AComparisonListsTwelveAreasAndWarnsOfNoise) {
  FrameComparison comparison;
  comparison.width = 640;
  comparison.height = 480;
  // Thirteen areas are one more than the answer lists, so differingCount has to come from the full
  // list and not from the shortened one. The error 16.25 is exact in binary, so the expected 16.3
  // shows one decimal with halves rounded up.
  for (int i = 0; i < 13; ++i) comparison.differing.push_back({i * 32, 0, 32, 32, 16.25, 100});
  comparison.animated = {{0, 32, 32, 32, 3, 0}};
  comparison.compared = 300;
  // A median of 8.04 is reported as 8.0 but still brings the noise text, while exactly 8.0 further
  // down doesn't. The test is therefore made on the unrounded value.
  comparison.medianError = 8.04;
  // The seconds are cut and not rounded: 59.9 is shown as 59 s.
  const auto noisy = hdmiComparison(comparison, "Acme Capture", "build/.reports/hdmi/compare-1.png", 59.9, false);
  EXPECT_FALSE(noisy.matches);
  EXPECT_EQ(noisy.differing.size(), 12u);
  EXPECT_EQ(noisy.differingCount, 13);
  EXPECT_EQ(noisy.differing[0].error, 16.3);
  EXPECT_EQ(noisy.noiseLevel, 8.0);
  EXPECT_EQ(noisy.animatedCount, 1);
  EXPECT_EQ(noisy.simulation, "simulated now (59 s)");
  EXPECT_TRUE(noisy.note.ends_with("with a picture that's right.")) << noisy.note;

  // The animated area stays in place, so the match below shows that animated areas alone don't
  // count as a difference.
  comparison.differing.clear();
  comparison.medianError = 8.0;
  const auto clean = hdmiComparison(comparison, "Acme Capture", "c.png", 0, true);
  EXPECT_TRUE(clean.matches);
  EXPECT_TRUE(clean.differing.empty());
  EXPECT_EQ(clean.simulation, "reused from build/hdmi/ (the sources hadn't changed)");
  EXPECT_TRUE(clean.note.ends_with("which isn't a fault.")) << clean.note;
  EXPECT_EQ(clean.limit, 15);
}

// Clipped samples and gaps default to zero, so a case names just the faults it wants in its note.
AudioAnalysis::Channel channel(std::string name, bool silent, std::int64_t clipped = 0, std::int64_t gaps = 0) {
  AudioAnalysis::Channel c;
  c.name = std::move(name);
  c.silent = silent;
  c.clippedSamples = clipped;
  c.gaps = gaps;
  return c;
}

TEST(HDMIAnswers, TheSoundsNotesComeInTheirOrder) {
  const auto oneSilent = hdmiAudio(48000, {channel("left", true), channel("right", false, 3, 2)}, "Acme Audio",
                                   "build/.reports/hdmi/audio-1.wav", 2.0, 2.0);
  const auto& note = oneSilent.note;
  const auto explanation = note.find("Per channel:");
  const auto left = note.find("The left channel is silent while the other isn't");
  const auto clipping = note.find("Samples at full scale");
  const auto gaps = note.find("Gaps (5 ms");
  // Position 0 means that the note opens with the explanation; the comparisons after it fix the
  // order of the rest.
  EXPECT_EQ(explanation, 0u);
  EXPECT_LT(explanation, left);
  EXPECT_LT(left, clipping);
  EXPECT_LT(clipping, gaps);
  EXPECT_EQ(gaps, note.rfind("Gaps (5 ms"));
  EXPECT_EQ(note.find("Fewer samples"), std::string::npos);

  // 1.95 of 2.0 seconds is close enough to bring no remark about missing samples, while 1.85 of
  // 2.04 further down does. listenedSeconds comes from the last argument, 2.04 rounded to 2.0.
  const auto bothSilent = hdmiAudio(48000, {channel("left", true), channel("right", true)}, "A", "a.wav", 1.95, 2.0);
  EXPECT_NE(bothSilent.note.find("Both channels are silent"), std::string::npos);
  EXPECT_EQ(bothSilent.note.find("channel is silent while"), std::string::npos);
  EXPECT_EQ(bothSilent.note.find("Fewer samples"), std::string::npos);
  const auto dropped = hdmiAudio(48000, {channel("left", false)}, "A", "a.wav", 1.85, 2.04);
  EXPECT_NE(dropped.note.find("Fewer samples"), std::string::npos);
  EXPECT_EQ(dropped.listenedSeconds, 2.0);
}

}  // namespace
}  // namespace quarnel::AgentSummary
