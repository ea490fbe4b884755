/*
 * Opens the audio input through the media backend and feeds its samples to the capture core, which
 * serves both the recording and the peaks. The outcome of a start is posted to the main executor
 * instead of being called directly.
 */
#include "hdmi/QtAudioCaptureSession.hpp"

#include <algorithm>

namespace quarnel {

QtAudioCaptureSession::QtAudioCaptureSession(AudioInputDevice device, Executor& main)
    : device_(std::move(device)), main_(main) {}

QtAudioCaptureSession::~QtAudioCaptureSession() { stop(); }

void QtAudioCaptureSession::start(Started done) {
  const auto backend = MediaBackend::shared();
  if (!backend)
    return main_.post([done, reason = backend.error()] { done(std::unexpected(Failure{Failure::CouldNotOpen{reason}})); });
  auto opened = (*backend)->openSound(device_.id, int(AudioCaptureCore::sampleRate), volume_,
                                      [this](std::vector<std::int16_t> samples) { core_.deliver(samples, 2); });
  if (!opened) {
    const bool gone = opened.error() == MediaBackend::SoundRefusal::NotFound;
    return main_.post([done, gone] {
      done(std::unexpected(gone ? Failure{Failure::NotFound{}} : Failure{Failure::CouldNotOpen{"input"}}));
    });
  }
  sound_ = std::move(*opened);
  main_.post([done] { done({}); });
}

void QtAudioCaptureSession::stop() {
  // The sound goes first, so that no samples reach the core after its recording is closed.
  sound_.reset();
  (void)core_.stopRecording();
}

void QtAudioCaptureSession::setVolume(double volume) {
  // Kept even when nothing is open, because start() opens with it; 1.4 becomes 1.0.
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (sound_) sound_->setVolume(volume_);
}

}  // namespace quarnel
