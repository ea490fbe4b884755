/*
 * Feeds synthetic 16-bit samples to the audio analysis and pins the figures it reports: levels,
 * frequency, gaps, clipping and silence. Two helpers build the input: one makes interleaved stereo
 * tones, the other sends samples through a WAV file before analysing them. Tests that need mono,
 * four channels or broken-off input skip the file and call the analysis directly. Expected levels
 * are exact, so they depend on the analysis rounding to one decimal.
 */
#include "avcapture/AudioAnalysis.hpp"
#include "avcapture/WAVWriter.hpp"

#include "common/TestSupport.hpp"
#include "support/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarnel {
namespace {

// One second of stereo at 48 kHz: a sine on each channel, rounded.
std::vector<std::int16_t> stereoTones(double leftHz, double leftAmplitude, double rightHz, double rightAmplitude,
                                      std::size_t frames = 48000) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i) / 48000;
    // Left goes before right in each frame, so left sample i sits at index 2 * i; the gap test
    // relies on that.
    samples.push_back(std::int16_t(std::lround(leftAmplitude * std::sin(2 * std::numbers::pi * leftHz * t))));
    samples.push_back(std::int16_t(std::lround(rightAmplitude * std::sin(2 * std::numbers::pi * rightHz * t))));
  }
  return samples;
}

// The samples through a WAV file and back, as the listening reads them.
AudioAnalysis::Result analysedThroughWAV(const std::vector<std::int16_t>& samples) {
  test::TempFolder folder;
  auto writer = WAVWriter::create(FolderBoundary(folder.path()), folder.path() / "audio.wav", 48000, 2);
  EXPECT_TRUE(writer);
  EXPECT_TRUE((*writer)->append(samples));
  // Finish comes before the read, so that readWAV gets a completed file.
  EXPECT_TRUE((*writer)->finish());
  const auto read = AudioAnalysis::readWAV(folder.read("audio.wav"));
  EXPECT_TRUE(read);
  return AudioAnalysis::analyse(read->samples, read->channels, read->sampleRate);
}

TEST(AudioAnalysisTest, TonesOnBothChannels) {
  const auto result = analysedThroughWAV(stereoTones(1000, 16384, 440, 8192));
  ASSERT_EQ(result.channels.size(), 2u);
  const auto& left = result.channels[0];
  EXPECT_EQ(left.name, "left");
  // Full scale is 32768: 16384 is half of it, 20 * log10(0.5) = -6.02, reported as -6.0. A sine's
  // RMS is its peak divided by the square root of 2, so 3.01 dB lower: -9.03.
  EXPECT_EQ(left.peakDBFS, -6.0);
  EXPECT_EQ(left.rmsDBFS, -9.0);
  EXPECT_EQ(left.frequencyHz, 1000.0);
  EXPECT_EQ(left.purity, 1.0);
  EXPECT_FALSE(left.silent);
  EXPECT_EQ(left.gaps, 0);
  const auto& right = result.channels[1];
  EXPECT_EQ(right.peakDBFS, -12.0);
  // A quarter of full scale peaks at -12.04 dBFS and has an RMS of -15.05, which rounds to -15.1.
  EXPECT_EQ(right.rmsDBFS, -15.1);
  EXPECT_EQ(right.frequencyHz, 440.0);
  EXPECT_EQ(result.seconds, 1.0);
  EXPECT_EQ(result.sampleRate, 48000);
}

TEST(AudioAnalysisTest, GapsInATone) {
  auto samples = stereoTones(1000, 16384, 440, 8192);
  // Zeroes 480 left frames from 0.5 s on. The 1000 Hz sine is itself zero at frame 24480, so the
  // quiet run is 481 samples or 10.02 ms, reported as 10.0.
  for (std::size_t i = 24000; i < 24480; ++i) samples[i * 2] = 0;
  const auto left = analysedThroughWAV(samples).channels[0];
  EXPECT_EQ(left.gaps, 1);
  EXPECT_EQ(left.longestGapMs, 10.0);
  EXPECT_EQ(left.gapStartsMs, std::vector<double>{500.0});
  ASSERT_TRUE(left.purity);
  EXPECT_LT(*left.purity, 1.0);

  // findGaps takes samples scaled to ±1, so 2.0 / 32768 is a 16-bit value of 2, which still counts
  // as quiet. At 48 kHz the 240 samples needed for a gap last 5 ms.
  std::vector<double> quiet(1000, 0.5);
  for (std::size_t i = 100; i < 340; ++i) quiet[i] = 2.0 / 32768;
  for (std::size_t i = 500; i < 739; ++i) quiet[i] = -2.0 / 32768;
  const auto gaps = AudioAnalysis::findGaps(quiet, 48000);
  ASSERT_EQ(gaps.size(), 1u);  // 240 quiet samples are a gap, 239 are not
  EXPECT_EQ(gaps[0], (AudioAnalysis::Gap{100, 240}));

  std::vector<std::int16_t> seven(48000, 1000);
  for (std::size_t g = 0; g < 7; ++g)
    for (std::size_t i = 0; i < 300; ++i) seven[1000 + g * 5000 + i] = std::int16_t(i % 2 ? 3 : 0);
  EXPECT_EQ(AudioAnalysis::analyse(seven, 1, 48000).channels[0].gaps, 0);  // ±3 ends a run at once
  for (std::size_t g = 0; g < 7; ++g)
    for (std::size_t i = 0; i < 300; ++i) seven[1000 + g * 5000 + i] = 0;
  const auto counted = AudioAnalysis::analyse(seven, 1, 48000).channels[0];
  // The count covers all seven gaps, but only five start times are listed.
  EXPECT_EQ(counted.gaps, 7);
  EXPECT_EQ(counted.gapStartsMs.size(), 5u);
}

TEST(AudioAnalysisTest, ClippedAndSilentChannels) {
  std::vector<std::int16_t> samples;
  // Left alternates between the two ends of the 16-bit range, and both ends count as clipped.
  // Right stays at zero.
  for (int i = 0; i < 4800; ++i) samples.insert(samples.end(), {std::int16_t(i % 2 ? -32768 : 32767), 0});
  const auto result = analysedThroughWAV(samples);
  EXPECT_EQ(result.channels[0].peakDBFS, 0.0);
  EXPECT_EQ(result.channels[0].clippedSamples, 4800);
  EXPECT_TRUE(result.channels[1].silent);
  // Silence has no finite level in decibels, so -120 stands as the floor.
  EXPECT_EQ(result.channels[1].peakDBFS, -120.0);
  EXPECT_FALSE(result.channels[1].frequencyHz);
  const auto json = encodeJson(result.channels[1]);
  // Absent values are left out of the JSON altogether, not written as null.
  EXPECT_FALSE(json.contains("frequencyHz"));
  EXPECT_FALSE(json.contains("purity"));
  EXPECT_EQ(AudioAnalysis::analyse(std::vector<std::int16_t>{32766}, 1, 48000).channels[0].clippedSamples, 0);
}

TEST(AudioAnalysisTest, EdgesOfTheInput) {
  const auto none = AudioAnalysis::analyse({}, 2, 48000);
  ASSERT_EQ(none.channels.size(), 2u);
  EXPECT_EQ(none.channels[1].name, "right");
  EXPECT_TRUE(none.channels[0].silent);
  EXPECT_EQ(none.channels[0].rmsDBFS, -120.0);
  EXPECT_EQ(none.seconds, 0);

  // Three samples make one stereo frame and a leftover, which is dropped. Left peaks at 1 / 32768,
  // or -90.3 dBFS; had the 3 counted, it would be -80.8.
  const auto few = AudioAnalysis::analyse(std::vector<std::int16_t>{1, 2, 3}, 2, 48000);
  EXPECT_EQ(few.channels[0].peakDBFS, -90.3);
  EXPECT_EQ(few.channels[1].peakDBFS, -84.3);
  EXPECT_TRUE(few.channels[0].silent);

  // Zero channels give an empty result instead of a division by zero.
  EXPECT_TRUE(AudioAnalysis::analyse(std::vector<std::int16_t>{1}, 0, 48000).channels.empty());
  EXPECT_EQ(AudioAnalysis::analyse(std::vector<std::int16_t>(8, 0), 4, 48000).channels[3].name, "channel 4");

  const auto shortTone = AudioAnalysis::analyse(std::vector<std::int16_t>(200, 9000), 1, 48000).channels[0];
  EXPECT_FALSE(shortTone.silent);
  EXPECT_FALSE(shortTone.frequencyHz);
}

TEST(AudioAnalysisTest, LevelsAndTheirMerge) {
  const auto levels = AudioLevel::measure(std::vector<std::int16_t>{-32768, 16384, 0, 0, 5}, 2);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].peak, 1.0);
  EXPECT_EQ(levels[1].peak, 0.5);
  EXPECT_TRUE(AudioLevel::measure(std::vector<std::int16_t>{1}, 0).empty());
  // A single sample is no whole stereo frame, so both channels read zero.
  EXPECT_EQ(AudioLevel::measure(std::vector<std::int16_t>{1}, 2), (std::vector<AudioLevel>{{0, 0}, {0, 0}}));
  // The larger value is taken field by field, so the result can mix both inputs. The second
  // channel has no partner in the shorter list and falls away.
  EXPECT_EQ(AudioLevel::louder({{0.5, 0.1}, {0.2, 0.3}}, {{0.4, 0.2}}), (std::vector<AudioLevel>{{0.5, 0.2}}));
}

}  // namespace
}  // namespace quarnel
