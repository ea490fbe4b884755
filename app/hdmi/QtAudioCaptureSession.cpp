#include "hdmi/QtAudioCaptureSession.hpp"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {

QAudioFormat hdmiAudioFormat() {
  QAudioFormat format;
  format.setSampleRate(int(AudioCaptureCore::sampleRate));
  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

}  // namespace

QtAudioCaptureSession::QtAudioCaptureSession(AudioInputDevice device, Executor& main)
    : device_(std::move(device)), main_(main) {}

QtAudioCaptureSession::~QtAudioCaptureSession() { stop(); }

void QtAudioCaptureSession::start(Started done) {
  std::optional<QAudioDevice> found;
  for (const QAudioDevice& input : QMediaDevices::audioInputs())
    if (input.id().toStdString() == device_.id) found = input;
  if (!found) return main_.post([done] { done(std::unexpected(Failure{Failure::NotFound{}})); });
  const QAudioFormat format = hdmiAudioFormat();
  if (!found->isFormatSupported(format))
    return main_.post([done] { done(std::unexpected(Failure{Failure::CouldNotOpen{"input"}})); });
  input_ = new QAudioSource(*found, format, this);
  reading_ = input_->start();
  if (!reading_ || input_->error() != QAudio::NoError) {
    stop();
    return main_.post([done] { done(std::unexpected(Failure{Failure::CouldNotOpen{"input"}})); });
  }
  connect(reading_, &QIODevice::readyRead, this, [this] { read(); });
  const QAudioDevice speaker = QMediaDevices::defaultAudioOutput();
  if (!speaker.isNull() && speaker.isFormatSupported(format)) {
    output_ = new QAudioSink(speaker, format, this);
    output_->setVolume(volume_);
    playing_ = output_->start();
  }
  main_.post([done] { done({}); });
}

void QtAudioCaptureSession::read() {
  if (!reading_) return;
  const QByteArray bytes = reading_->readAll();
  if (bytes.size() < 4) return;
  std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  core_.deliver(samples, 2);
  if (playing_) playing_->write(bytes);
}

void QtAudioCaptureSession::stop() {
  if (input_) input_->stop();
  if (output_) output_->stop();
  reading_ = nullptr;
  playing_ = nullptr;
  (void)core_.stopRecording();
}

void QtAudioCaptureSession::setVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (output_) output_->setVolume(volume_);
}

}  // namespace quarnel
