#pragma once
// The stand-in for a capture adapter where none is connected: frames and
// sound replayed from files or patterns through the same interfaces and
// with the same timing and failures as the real capture (a device that
// vanished before it opened, an adapter without a signal).

#include "avcapture/AudioCaptureCore.hpp"
#include "avcapture/CaptureSource.hpp"
#include "avcapture/FrameRequests.hpp"
#include "support/Executor.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

namespace quarnel {

class ReplayCaptureSource final : public CaptureSource, public std::enable_shared_from_this<ReplayCaptureSource> {
 public:
  struct Script {
    std::vector<CapturedFrame> frames;  ///< delivered in turn, over and over
    std::chrono::milliseconds interval{33};
    bool vanished = false;  ///< the device is gone when it is opened
    bool noSignal = false;  ///< it opens, but no frame ever arrives
  };
  static std::shared_ptr<ReplayCaptureSource> make(VideoInputDevice device, Script script, Executor& main);

  const VideoInputDevice& device() const override { return device_; }
  void start(Started done) override;
  void stop() override;
  void frame(std::int64_t skip, std::chrono::milliseconds timeout, FrameDone done) override;
  std::shared_ptr<const CapturedFrame> latestFrame() const override { return requests_->latest(); }
  std::int64_t framesSeen() const override { return requests_->framesSeen(); }
  bool isRunning() const { return running_; }

 private:
  ReplayCaptureSource(VideoInputDevice device, Script script, Executor& main);
  void tick(std::uint64_t run);

  VideoInputDevice device_;
  Script script_;
  Executor& main_;
  std::shared_ptr<FrameRequests> requests_;
  bool running_ = false;
  std::uint64_t run_ = 0;
  std::size_t next_ = 0;
};

class ReplayAudioSource final : public AudioCaptureSource, public std::enable_shared_from_this<ReplayAudioSource> {
 public:
  struct Script {
    std::vector<std::int16_t> samples;  ///< interleaved, played over and over
    std::int64_t channels = 2;
    std::chrono::milliseconds block{10};
    bool vanished = false;
  };
  static std::shared_ptr<ReplayAudioSource> make(AudioInputDevice device, Script script, Executor& main);

  const AudioInputDevice& device() const override { return device_; }
  void start(Started done) override;
  void stop() override;
  void setVolume(double volume) override { volume_ = std::clamp(volume, 0.0, 1.0); }
  std::expected<void, WAVWriter::Failure> startRecording(const FolderBoundary& folder,
                                                         const std::filesystem::path& url) override {
    return core_.startRecording(folder, url);
  }
  std::expected<std::optional<Recorded>, WAVWriter::Failure> stopRecording() override { return core_.stopRecording(); }
  std::vector<AudioLevel> takePeaks() override { return core_.takePeaks(); }
  double volume() const { return volume_; }
  bool isRunning() const { return running_; }

 private:
  ReplayAudioSource(AudioInputDevice device, Script script, Executor& main);
  void tick(std::uint64_t run);

  AudioInputDevice device_;
  Script script_;
  Executor& main_;
  AudioCaptureCore core_;
  double volume_ = 1;
  bool running_ = false;
  std::uint64_t run_ = 0;
  std::size_t next_ = 0;
};

/// A capture adapter made of files: the frames "frame-*.ppm" of a folder in
/// name order, and its "audio.wav" as the adapter's sound.
struct ReplayCapture {
  VideoInputDevice adapter;
  AudioInputDevice audio;
  ReplayCaptureSource::Script video;
  ReplayAudioSource::Script sound;

  static constexpr std::string_view adapterName = "Replayed HDMI Capture";
  /// None when the folder holds no frame that reads.
  static std::optional<ReplayCapture> fromFolder(const std::filesystem::path& folder);
};

}  // namespace quarnel
