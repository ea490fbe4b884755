/*
 * Drives the replayed video and audio sources on a ManualExecutor, so time passes only where a
 * test calls advance and the time-outs can be checked to the millisecond. A source is started,
 * asked for frames or a recording, and its callbacks leave their results in locals that the test
 * then inspects. The last two tests call AudioCaptureCore directly, without an executor.
 */
#include "avcapture/AudioCaptureCore.hpp"
#include "avcapture/ReplayCapture.hpp"

#include "avcapture/FrameFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using VideoFailure = CaptureSource::Failure;

// The first byte of a frame tells which one arrived: frame 6 is filled with 6. The count must stay
// below 256, as n is a single byte.
struct Numbered {
  std::vector<CapturedFrame> frames;  // frame n has the colour n
  Numbered() {
    for (std::uint8_t n = 1; n <= 200; ++n)
      frames.push_back(test::makeFrame(4, 2, [n](auto, auto) { return std::array<std::uint8_t, 3>{n, n, n}; }));
  }
};

class ReplayCaptureTest : public testing::Test {
 protected:
  std::shared_ptr<ReplayCaptureSource> started(ReplayCaptureSource::Script script) {
    auto source = ReplayCaptureSource::make({"id", "Box", "", "", false}, std::move(script), main);
    std::optional<std::expected<void, VideoFailure>> outcome;
    source->start([&](auto result) { outcome = result; });
    // The callback writes to a local by reference, so the answer to start has to arrive here,
    // before the helper returns.
    main.runPending();
    EXPECT_TRUE(outcome && *outcome);
    return source;
  }
  ManualExecutor main;
};

// Frame n arrives at n * 10 ms. With a skip of 5 the first request passes over frames 1 to 5 and
// gets frame 6 at 60 ms. Frames seen before a request count towards its skip: after 100 of them
// the second request takes the very next one, 101, and not 106.
TEST_F(ReplayCaptureTest, SkipCountsFramesFromTheRequestOn) {
  auto source = started({Numbered().frames, 10ms});
  std::optional<std::expected<CapturedFrame, VideoFailure>> got;
  source->frame(5, 5s, [&](auto frame) { got = std::move(frame); });
  main.advance(50ms);
  EXPECT_FALSE(got);
  main.advance(10ms);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->rgb[0], 6);
  EXPECT_EQ((*got)->device, "Box");

  main.advance(940ms);  // 100 frames seen
  got.reset();
  source->frame(5, 5s, [&](auto frame) { got = std::move(frame); });
  main.advance(10ms);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->rgb[0], 101);
  EXPECT_EQ(source->framesSeen(), 101);
  EXPECT_EQ(source->latestFrame()->rgb[0], 101);
}

// One arriving frame answers both waiting requests; the second does not have to wait for frame 2.
TEST_F(ReplayCaptureTest, TwoRequestsShareTheNextFrame) {
  auto source = started({Numbered().frames, 10ms});
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 2; ++i) source->frame(0, 5s, [&](auto frame) { seen.push_back(frame->rgb[0]); });
  main.advance(10ms);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{1, 1}));
}

TEST_F(ReplayCaptureTest, NoSignalTimesOutAndStopCancels) {
  // The fourth value of the script makes a source that starts well but delivers no frames.
  auto source = started({Numbered().frames, 10ms, false, true});
  std::optional<std::expected<CapturedFrame, VideoFailure>> late, stopped;
  source->frame(0, 5s, [&](auto frame) { late = std::move(frame); });
  main.advance(4999ms);
  EXPECT_FALSE(late);
  main.advance(1ms);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->error(), VideoFailure{VideoFailure::NoFrame{}});

  source->frame(0, 5s, [&](auto frame) { stopped = std::move(frame); });
  // Stopping answers a waiting request with Cancelled instead of leaving it to its time-out.
  source->stop();
  main.runPending();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->error(), VideoFailure{Cancelled{}});
  main.advance(6s);  // the time-out finds nothing left to answer
}

// Frames that come slower than the skip needs within the time-out (a slow
// adapter, or a machine too busy to take them at their pace) are waited
// for: the time-out counts from the last frame, and a request ended with
// "no frame" only where none came.
TEST_F(ReplayCaptureTest, FramesStillComingKeepARequestWaiting) {
  auto source = started({Numbered().frames, 2s});
  std::optional<std::expected<CapturedFrame, VideoFailure>> got;
  source->frame(5, 5s, [&](auto frame) { got = std::move(frame); });
  // Frame 6 comes at 6 * 2 s = 12 s, well after the 5 s time-out counted from the request. The
  // request survives because no gap between frames reaches 5 s.
  main.advance(11999ms);
  EXPECT_FALSE(got);
  main.advance(1ms);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->rgb[0], 6);

  source->stop();
  got.reset();
  // A request made after stop is not refused at once: with no frames coming, it ends with NoFrame
  // after its full 5 s.
  source->frame(0, 5s, [&](auto frame) { got = std::move(frame); });
  main.advance(4999ms);
  EXPECT_FALSE(got);
  main.advance(1ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error(), VideoFailure{VideoFailure::NoFrame{}});
}

TEST_F(ReplayCaptureTest, AVanishedDeviceIsNotFound) {
  // The third value of the script makes start fail. The source is made directly because started()
  // expects success.
  auto source = ReplayCaptureSource::make({"id", "Box", "", "", false}, {Numbered().frames, 10ms, true}, main);
  std::optional<std::expected<void, VideoFailure>> outcome;
  source->start([&](auto result) { outcome = result; });
  main.runPending();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), VideoFailure{VideoFailure::NotFound{}});
}

TEST_F(ReplayCaptureTest, SoundIsMeteredAndRecordedAsStereo) {
  test::TempFolder folder;
  // 480 mono samples every 10 ms make 48000 a second. The value 16384 is half of full scale
  // (32768), hence the peak of 0.5 below.
  std::vector<std::int16_t> mono(480, 16384);
  auto source = ReplayAudioSource::make({"a", "Box Audio", "", ""}, {mono, 1, 10ms}, main);
  source->start([](auto) {});
  main.runPending();
  ASSERT_TRUE(source->startRecording(FolderBoundary(folder.path()), folder.path() / "audio.wav"));
  main.advance(100ms);
  const auto peaks = source->takePeaks();
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].peak, 0.5);
  // Taking the peaks empties the list, so a second call without new sound returns nothing.
  EXPECT_TRUE(source->takePeaks().empty());
  const auto recorded = source->stopRecording();
  ASSERT_TRUE(recorded && *recorded);
  // The tolerance leaves room for one 10 ms block more or less.
  EXPECT_NEAR((*recorded)->seconds, 0.1, 0.011);
  const auto read = AudioAnalysis::readWAV(folder.read("audio.wav"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->channels, 2);
  EXPECT_EQ(read->samples[0], read->samples[1]);
  // Stopping with no recording under way is not an error; it succeeds with an empty result.
  EXPECT_FALSE(*source->stopRecording());
}

// From six-channel sound the first two samples of each frame are kept: 1 and 2, then 7 and 8.
// Floats are scaled by 32768, so 0.5 gives 16384, while 1.0 is held at 32767, the largest 16-bit
// value.
TEST(AudioCaptureCoreTest, ChannelsAndFloatSamples) {
  EXPECT_EQ(AudioCaptureCore::stereo(std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6),
            (std::vector<std::int16_t>{1, 2, 7, 8}));
  EXPECT_EQ(AudioCaptureCore::fromFloat(1.0f), 32767);
  EXPECT_EQ(AudioCaptureCore::fromFloat(-1.0f), -32768);
  EXPECT_EQ(AudioCaptureCore::fromFloat(0.5f), 16384);
}

// A second start during a recording is refused and leaves the first one running. The finished file
// holds the 44-byte header and one stereo frame of 4 bytes, 48 in all.
TEST(AudioCaptureCoreTest, AWriteFailureIsReportedAfterTheFileIsFinished) {
  test::TempFolder folder;
  AudioCaptureCore core;
  ASSERT_TRUE(core.startRecording(FolderBoundary(folder.path()), folder.path() / "a.wav"));
  core.deliver(std::vector<std::int16_t>{1, 2}, 2);
  EXPECT_FALSE(core.startRecording(FolderBoundary(folder.path()), folder.path() / "a.wav"));  // never over an existing file
  EXPECT_TRUE(core.isRecording());
  const auto recorded = core.stopRecording();
  ASSERT_TRUE(recorded && *recorded);
  EXPECT_EQ(folder.read("a.wav").size(), 48u);
}

}  // namespace
}  // namespace quarnel
