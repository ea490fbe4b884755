#pragma once
// A capture adapter's sound through Qt Multimedia (MediaBackend's sound,
// its library loaded on the first start): the audio input read at
// 48 kHz 16-bit stereo, played on the default output at the chosen volume,
// its levels collected for the meter and written to a recording by the
// shared capture core.

#include "avcapture/AudioCaptureCore.hpp"
#include "hdmi/MediaBackend.hpp"
#include "support/Executor.hpp"

#include <QObject>

#include <memory>

namespace quarnel {

class QtAudioCaptureSession final : public QObject, public AudioCaptureSource {
  Q_OBJECT
 public:
  QtAudioCaptureSession(AudioInputDevice device, Executor& main);
  ~QtAudioCaptureSession() override;

  const AudioInputDevice& device() const override { return device_; }
  void start(Started done) override;
  void stop() override;
  void setVolume(double volume) override;
  std::expected<void, WAVWriter::Failure> startRecording(const FolderBoundary& folder,
                                                         const std::filesystem::path& url) override {
    return core_.startRecording(folder, url);
  }
  std::expected<std::optional<Recorded>, WAVWriter::Failure> stopRecording() override { return core_.stopRecording(); }
  std::vector<AudioLevel> takePeaks() override { return core_.takePeaks(); }

 private:
  AudioInputDevice device_;
  Executor& main_;
  AudioCaptureCore core_;
  std::unique_ptr<MediaBackend::Sound> sound_;
  double volume_ = 1;
};

}  // namespace quarnel
