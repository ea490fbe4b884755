/*
 * Implements the capture backend on Qt Multimedia: it lists devices, opens a camera or an audio
 * input by id, and wraps each opened one in an object that stops it when deleted. Camera frames go
 * out as functions that convert on demand, so a frame nobody asks for costs no conversion. Sound
 * is pushed: each block read goes to the caller's function and then to the speaker, if there is
 * one. Devices are looked up in Qt's current list at each call, so an id may have gone since it
 * was listed.
 */
#include "hdmi/QtMediaBackend.hpp"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace quarnel {

namespace {

std::optional<CapturedFrame> converted(const QVideoFrame& frame) {
  QImage image = frame.toImage();
  // A frame that Qt can't turn into a picture ends here as no frame.
  if (image.isNull()) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGB888);
  CapturedFrame captured;
  captured.width = image.width();
  captured.height = image.height();
  // The time of the conversion, which may be later than the frame's arrival.
  captured.date = std::chrono::system_clock::now();
  const std::size_t row = std::size_t(image.width()) * 3;
  captured.rgb.resize(row * std::size_t(image.height()));
  // Copied row by row because QImage pads its rows to 4 bytes: at width 854 a row holds 2562 bytes
  // of pixels but takes 2564, while the captured rows are packed.
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), row, captured.rgb.begin() + std::ptrdiff_t(row * std::size_t(y)));
  return captured;
}

class QtCamera final : public QObject, public MediaBackend::Camera {
 public:
  QtCamera(const QCameraDevice& device, std::optional<CaptureSize> size, MediaBackend::CameraCalls calls)
      : camera_(new QCamera(device, this)), session_(new QMediaCaptureSession(this)), sink_(new QVideoSink(this)) {
    // The first format with the wanted size wins. When none matches, the camera keeps the format
    // it has by itself.
    if (size)
      for (const auto& format : device.videoFormats())
        if (format.resolution() == QSize(int(size->width), int(size->height))) {
          camera_->setCameraFormat(format);
          break;
        }
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    // Frames may come on the pipeline's thread: kept there for the preview
    // and handed on unconverted.
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this, frame = std::move(calls.frame)](const QVideoFrame& shown) {
      {
        // The lock covers only the assignment and is released before the receiver runs, so
        // newest() doesn't wait for the receiver's work.
        std::lock_guard lock(latestMutex_);
        latest_ = shown;
      }
      frame([shown] { return converted(shown); });
    }, Qt::DirectConnection);
    connect(camera_, &QCamera::errorOccurred, this,
            [failed = std::move(calls.failed)](QCamera::Error, const QString& text) { failed(text.toStdString()); });
    connect(camera_, &QCamera::activeChanged, this, [active = std::move(calls.active)](bool on) {
      if (on) active();
    });
    // Started after the connections are made, so a signal sent during the start is not missed.
    camera_->start();
  }
  ~QtCamera() override { camera_->stop(); }

  void stop() override { camera_->stop(); }
  MediaBackend::Frame newest() const override {
    std::lock_guard lock(latestMutex_);
    // The empty function means no frame yet; callers test it before calling.
    if (!latest_.isValid()) return {};
    // The function holds its own copy of the frame, so the conversion runs after the lock is
    // released and a newer frame doesn't disturb it.
    return [frame = latest_] { return converted(frame); };
  }

 private:
  QCamera* camera_;
  QMediaCaptureSession* session_;
  QVideoSink* sink_;
  mutable std::mutex latestMutex_;
  QVideoFrame latest_;
};

// Takes over a source that is already started, together with the device it is read through.
// Without playOn() the samples are still handed on, and only the playback is left out.
class QtSound final : public QObject, public MediaBackend::Sound {
 public:
  QtSound(QAudioSource* input, QIODevice* reading, std::function<void(std::vector<std::int16_t>)> samples)
      : input_(input), reading_(reading), samples_(std::move(samples)) {
    // As a child the source is deleted with this object; reading_ belongs to the source and isn't
    // deleted here.
    input_->setParent(this);
    connect(reading_, &QIODevice::readyRead, this, [this] { read(); });
  }
  ~QtSound() override {
    input_->stop();
    if (output_) output_->stop();
  }

  void playOn(const QAudioDevice& speaker, const QAudioFormat& format, double volume) {
    output_ = new QAudioSink(speaker, format, this);
    output_->setVolume(volume);
    // Started without a device of its own, the sink returns one to write to, which read() fills.
    playing_ = output_->start();
  }
  void setVolume(double volume) override {
    if (output_) output_->setVolume(volume);
  }

 private:
  void read() {
    const QByteArray bytes = reading_->readAll();
    // One stereo frame is two 16-bit samples, 4 bytes; less than that holds nothing to hand on.
    if (bytes.size() < 4) return;
    // Left and right alternate: 1920 bytes become 960 samples, or 480 stereo frames.
    std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    samples_(std::move(samples));
    if (playing_) playing_->write(bytes);
  }

  QAudioSource* input_;
  QIODevice* reading_;
  std::function<void(std::vector<std::int16_t>)> samples_;
  QAudioSink* output_ = nullptr;
  QIODevice* playing_ = nullptr;
};

// Serves cameras and audio inputs alike, as both have an id(). It returns a copy, so the result
// stays valid after the temporary list is gone.
template <class Listed>
std::optional<typename Listed::value_type> withId(const Listed& listed, const std::string& id) {
  for (const auto& device : listed)
    if (device.id().toStdString() == id) return device;
  return std::nullopt;
}

}  // namespace

std::vector<MediaBackend::Device> QtMediaBackend::cameras() {
  std::vector<Device> found;
  for (const QCameraDevice& camera : QMediaDevices::videoInputs())
    found.push_back({camera.id().toStdString(), camera.description().toStdString()});
  return found;
}

std::vector<MediaBackend::Device> QtMediaBackend::audioInputs() {
  std::vector<Device> found;
  for (const QAudioDevice& input : QMediaDevices::audioInputs())
    found.push_back({input.id().toStdString(), input.description().toStdString()});
  return found;
}

// Gives one entry per format, so a size offered in several pixel formats or frame rates repeats;
// QtCaptureDevices::ordered removes the repeats.
std::vector<CaptureSize> QtMediaBackend::sizes(const std::string& camera) {
  std::vector<CaptureSize> found;
  if (const auto device = withId(QMediaDevices::videoInputs(), camera))
    for (const auto& format : device->videoFormats())
      found.push_back({format.resolution().width(), format.resolution().height()});
  return found;
}

void QtMediaBackend::watch(QObject* owner, std::function<void()> changed) {
  // The owner is both parent and receiver, so the watching object and its connections end with it.
  auto* devices = new QMediaDevices(owner);
  QObject::connect(devices, &QMediaDevices::videoInputsChanged, owner, changed);
  QObject::connect(devices, &QMediaDevices::audioInputsChanged, owner, changed);
}

std::unique_ptr<MediaBackend::Camera> QtMediaBackend::openCamera(const std::string& id, std::optional<CaptureSize> size,
                                                                 CameraCalls calls) {
  const auto device = withId(QMediaDevices::videoInputs(), id);
  if (!device) return nullptr;
  return std::make_unique<QtCamera>(*device, size, std::move(calls));
}

std::expected<std::unique_ptr<MediaBackend::Sound>, MediaBackend::SoundRefusal> QtMediaBackend::openSound(
    const std::string& id, int rate, double volume, std::function<void(std::vector<std::int16_t>)> samples) {
  const auto device = withId(QMediaDevices::audioInputs(), id);
  if (!device) return std::unexpected(SoundRefusal::NotFound);
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Int16);
  // An input that can't deliver exactly this format is refused, since read() takes the bytes as
  // 16-bit stereo without checking.
  if (!device->isFormatSupported(format)) return std::unexpected(SoundRefusal::CouldNotOpen);
  auto* input = new QAudioSource(*device, format);
  QIODevice* reading = input->start();
  if (!reading || input->error() != QAudio::NoError) {
    input->stop();
    // No QtSound owns the source yet, so it is deleted by hand on this path.
    delete input;
    return std::unexpected(SoundRefusal::CouldNotOpen);
  }
  auto sound = std::make_unique<QtSound>(input, reading, std::move(samples));
  const QAudioDevice speaker = QMediaDevices::defaultAudioOutput();
  // A missing or unsuitable speaker isn't a failure: the sound is returned unheard, and levels and
  // recording still work.
  if (!speaker.isNull() && speaker.isFormatSupported(format)) sound->playOn(speaker, format, volume);
  return sound;
}

}  // namespace quarnel

// C linkage keeps the name unmangled, as MediaBackend::shared looks it up by that text. The static
// object stays the library's, so callers must not delete the pointer.
extern "C" Q_DECL_EXPORT quarnel::MediaBackend* quarnelMediaBackend() {
  static quarnel::QtMediaBackend backend;
  return &backend;
}
