/*
 * Plays stored frames and samples in a loop as if a device delivered them. Each source posts its
 * start to the main executor and then keeps itself going with a tick that delivers one frame or
 * block and schedules the next. Frames pass through the shared request queue, sound through the
 * audio core. The running flag, run number and position have no lock, so stop() belongs on the
 * main executor, where the ticks run. A folder can supply the scripts for both sources.
 */
#include "avcapture/ReplayCapture.hpp"

#include "avcapture/PPMImage.hpp"
#include "support/Files.hpp"

#include <algorithm>

namespace quarnel {

ReplayCaptureSource::ReplayCaptureSource(VideoInputDevice device, Script script, Executor& main)
    : device_(std::move(device)), script_(std::move(script)), main_(main),
      requests_(std::make_shared<FrameRequests>(main)) {}

// The object must be owned by a shared_ptr, as start() and tick() use weak_from_this(). The
// private constructor ensures that and is also why make_shared can't be used here.
std::shared_ptr<ReplayCaptureSource> ReplayCaptureSource::make(VideoInputDevice device, Script script, Executor& main) {
  return std::shared_ptr<ReplayCaptureSource>(new ReplayCaptureSource(std::move(device), std::move(script), main));
}

void ReplayCaptureSource::start(Started done) {
  // The answer is posted, so the caller's `done` comes through the executor even when the start
  // fails.
  main_.post([weak = weak_from_this(), done = std::move(done)] {
    auto self = weak.lock();
    if (!self) return done(std::unexpected(Failure{Cancelled{}}));
    if (self->script_.vanished) return done(std::unexpected(Failure{Failure::NotFound{}}));
    self->running_ = true;
    // Pending timers aren't withdrawn, so each run has its number: a tick left from before a stop
    // or a second start carries an older one and ends, instead of adding a second chain of frames.
    const std::uint64_t run = ++self->run_;
    // Without a signal the start still succeeds, and frame requests then run into their time-out.
    // The check for no frames also keeps tick() from taking a remainder by zero.
    if (!self->script_.noSignal && !self->script_.frames.empty())
      self->main_.postAfter(self->script_.interval, [weak = self->weak_from_this(), run] {
        if (auto source = weak.lock()) source->tick(run);
      });
    done({});
  });
}

void ReplayCaptureSource::tick(std::uint64_t run) {
  if (!running_ || run != run_) return;
  // With three frames the indices run 0, 1, 2, 0. stop() doesn't reset `next_`, so a restart
  // continues where the last run ended.
  auto frame = std::make_shared<CapturedFrame>(script_.frames[next_++ % script_.frames.size()]);
  frame->device = device_.name;
  frame->date = std::chrono::system_clock::now();
  requests_->setLatest(frame);
  // The reference capture holds because deliver() calls the function before it returns, if at all.
  requests_->deliver([&frame] { return std::optional<CapturedFrame>(*frame); });
  main_.postAfter(script_.interval, [weak = weak_from_this(), run] {
    if (auto source = weak.lock()) source->tick(run);
  });
}

void ReplayCaptureSource::stop() {
  running_ = false;
  ++run_;
  requests_->cancelAll();
}

void ReplayCaptureSource::frame(std::int64_t skip, std::chrono::milliseconds timeout, FrameDone done) {
  requests_->request(skip, timeout, std::move(done));
}

ReplayAudioSource::ReplayAudioSource(AudioInputDevice device, Script script, Executor& main)
    : device_(std::move(device)), script_(std::move(script)), main_(main) {}

std::shared_ptr<ReplayAudioSource> ReplayAudioSource::make(AudioInputDevice device, Script script, Executor& main) {
  return std::shared_ptr<ReplayAudioSource>(new ReplayAudioSource(std::move(device), std::move(script), main));
}

void ReplayAudioSource::start(Started done) {
  main_.post([weak = weak_from_this(), done = std::move(done)] {
    auto self = weak.lock();
    // Unlike the video source, a sound source destroyed before this runs answers NotFound, not
    // Cancelled.
    if (!self || self->script_.vanished) return done(std::unexpected(Failure{Failure::NotFound{}}));
    self->running_ = true;
    const std::uint64_t run = ++self->run_;
    self->main_.postAfter(self->script_.block, [weak = self->weak_from_this(), run] {
      if (auto source = weak.lock()) source->tick(run);
    });
    done({});
  });
}

void ReplayAudioSource::tick(std::uint64_t run) {
  if (!running_ || run != run_) return;
  const auto channels = std::size_t(std::max<std::int64_t>(script_.channels, 1));
  // 48 frames for each millisecond: a 10 ms block has 480 frames, which is 960 samples in stereo.
  const std::size_t frames = std::size_t(48 * script_.block.count());
  // Leaves out an incomplete last frame so that channels stay in place when the samples wrap: 7
  // stereo samples play as 6, where using all 7 would swap left and right on the second pass.
  const std::size_t total = script_.samples.size() - script_.samples.size() % channels;
  std::vector<std::int16_t> block;
  if (total > 0)
    for (std::size_t i = 0; i < frames * channels; ++i) block.push_back(script_.samples[next_++ % total]);
  core_.deliver(block, script_.channels);
  main_.postAfter(script_.block, [weak = weak_from_this(), run] {
    if (auto source = weak.lock()) source->tick(run);
  });
}

// Also ends a recording and drops its result; a caller that needs it must call stopRecording()
// first.
void ReplayAudioSource::stop() {
  running_ = false;
  ++run_;
  (void)core_.stopRecording();
}

std::optional<ReplayCapture> ReplayCapture::fromFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A folder that can't be opened sets `error` and yields no files, which ends in none below; an
  // error midway keeps the files found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("frame-") && name.ends_with(".ppm")) files.push_back(it->path());
  }
  // Directory order is unspecified. Paths compare as text, so `frame-10.ppm` comes before
  // `frame-2.ppm` unless the numbers have equally many digits.
  std::ranges::sort(files);
  ReplayCapture capture;
  capture.adapter = {"replay:" + folder.string(), std::string(adapterName), "Replay VendorID_4660 ProductID_22136",
                     "Quarnel", false};
  capture.audio = {"replay-audio:" + folder.string(), std::string(adapterName) + " Audio", "Replay:1234:5678",
                   "Quarnel"};
  // A file that can't be read or parsed is left out and the others still play.
  for (const auto& file : files)
    if (const auto bytes = readFile(file))
      if (auto frame = PPMImage::read(*bytes, capture.adapter.name)) capture.video.frames.push_back(std::move(*frame));
  if (capture.video.frames.empty()) return std::nullopt;
  // Sound is optional: without a readable file the samples stay empty, and the sound source
  // delivers empty blocks.
  if (const auto bytes = readFile(folder / "audio.wav"))
    if (auto samples = AudioAnalysis::readWAV(*bytes)) {
      capture.sound.samples = std::move(samples->samples);
      capture.sound.channels = samples->channels;
    }
  return capture;
}

}  // namespace quarnel
