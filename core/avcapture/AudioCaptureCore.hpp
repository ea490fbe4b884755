#pragma once
// What every audio capture source does with the sound it reads, whatever
// reads it: levels merged for the meter, and a recording written as
// 48 kHz 16-bit stereo under one lock with the levels, so that a recording
// never receives a block after it was taken for finishing.

#include "avcapture/CaptureSource.hpp"

#include <mutex>

namespace quarnel {

class AudioCaptureCore {
 public:
  static constexpr std::int64_t sampleRate = 48000;

  /// One block of interleaved samples, from the capture's own thread.
  void deliver(std::span<const std::int16_t> samples, std::int64_t channels);
  std::expected<void, WAVWriter::Failure> startRecording(const FolderBoundary& folder, const std::filesystem::path& url);
  std::expected<std::optional<AudioCaptureSource::Recorded>, WAVWriter::Failure> stopRecording();
  std::vector<AudioLevel> takePeaks();
  bool isRecording() const;

  /// Two channels as they are, one doubled, more by their first two.
  static std::vector<std::int16_t> stereo(std::span<const std::int16_t> samples, std::int64_t channels);
  /// A float sample (−1…1) as a 16-bit one, halves away from zero, clamped.
  static std::int16_t fromFloat(float sample);

 private:
  mutable std::mutex mutex_;
  std::vector<AudioLevel> peaks_;
  std::unique_ptr<WAVWriter> recorder_;
  std::optional<WAVWriter::Failure> recordingFailure_;
};

}  // namespace quarnel
