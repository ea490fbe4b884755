/*
 * Takes blocks from the capture thread, merges their levels for the meter and appends them as
 * stereo to a recording, if one runs. Levels, recorder and the last write failure share one mutex.
 * A failed append doesn't stop the capture: the failure is kept until stopRecording reports it or
 * a new recording clears it.
 */
#include "avcapture/AudioCaptureCore.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

std::vector<std::int16_t> AudioCaptureCore::stereo(std::span<const std::int16_t> samples, std::int64_t channels) {
  std::vector<std::int16_t> out;
  // An odd last sample is half a frame and is dropped, so left and right can't change places.
  if (channels == 2) return {samples.begin(), samples.end() - std::ptrdiff_t(samples.size() % 2)};
  if (channels == 1) {
    out.reserve(samples.size() * 2);
    for (const auto sample : samples) out.insert(out.end(), {sample, sample});
    return out;
  }
  if (channels < 1) return out;
  const std::size_t count = std::size_t(channels);
  for (std::size_t frame = 0; frame + count <= samples.size(); frame += count)
    out.insert(out.end(), {samples[frame], samples[frame + 1]});
  return out;
}

std::int16_t AudioCaptureCore::fromFloat(float sample) {
  // 1.0 scales to 32768, one more than fits, and becomes 32767. The clamp has to come before the
  // cast.
  const double scaled = std::round(double(sample) * 32768.0);
  return std::int16_t(std::clamp(scaled, -32768.0, 32767.0));
}

void AudioCaptureCore::deliver(std::span<const std::int16_t> samples, std::int64_t channels) {
  if (samples.empty() || channels <= 0) return;
  // Measuring and converting need no shared state, so they stay outside the lock.
  const auto levels = AudioLevel::measure(samples, channels);
  const auto both = stereo(samples, channels);
  const std::lock_guard lock(mutex_);
  peaks_ = AudioLevel::louder(peaks_, levels);
  if (recorder_)
    if (auto written = recorder_->append(both); !written) recordingFailure_ = written.error();
}

std::expected<void, WAVWriter::Failure> AudioCaptureCore::startRecording(const FolderBoundary& folder,
                                                                         const std::filesystem::path& url) {
  // Created before the lock is taken: if this fails, a recording already running goes on.
  auto writer = WAVWriter::create(folder, url, sampleRate, 2);
  if (!writer) return std::unexpected(writer.error());
  const std::lock_guard lock(mutex_);
  // A recording still running is finished before the new one takes its place.
  if (recorder_) (void)recorder_->finish();
  recorder_ = std::move(*writer);
  recordingFailure_.reset();
  return {};
}

std::expected<std::optional<AudioCaptureSource::Recorded>, WAVWriter::Failure> AudioCaptureCore::stopRecording() {
  std::unique_ptr<WAVWriter> writer;
  std::optional<WAVWriter::Failure> failure;
  {
    const std::lock_guard lock(mutex_);
    // Once moved out, the writer is out of deliver's reach, so finishing the file needs no lock.
    writer = std::move(recorder_);
    failure = std::exchange(recordingFailure_, std::nullopt);
  }
  if (!writer) return std::optional<AudioCaptureSource::Recorded>{};
  // The file is finished even after a failed append, and an error from finishing is reported ahead
  // of that earlier one.
  if (auto finished = writer->finish(); !finished) return std::unexpected(finished.error());
  if (failure) return std::unexpected(*failure);
  return AudioCaptureSource::Recorded{writer->url(), writer->seconds()};
}

std::vector<AudioLevel> AudioCaptureCore::takePeaks() {
  const std::lock_guard lock(mutex_);
  // Leaves an empty list behind, so the next block starts a new maximum.
  return std::exchange(peaks_, {});
}

bool AudioCaptureCore::isRecording() const {
  const std::lock_guard lock(mutex_);
  return recorder_ != nullptr;
}

}  // namespace quarnel
