#pragma once
// What the capture panel uses of Qt Multimedia, behind an interface of
// plain values: Qt Multimedia and what it brings (GStreamer, the sound
// server's client, audio codecs) are in the library quarnel-multimedia,
// loaded when capture devices are first listed or opened, so that a window
// that never captures holds none of them.

#include "avcapture/CaptureDevices.hpp"
#include "avcapture/CapturedFrame.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace quarnel {

class MediaBackend {
 public:
  struct Device {
    std::string id;
    std::string description;
  };
  /// A frame as it came, converted to RGB only when called; none when it can't be.
  using Frame = std::function<std::optional<CapturedFrame>()>;

  /// A camera opened and started; closed when deleted.
  class Camera {
   public:
    virtual ~Camera() = default;
    virtual void stop() = 0;
    /// The newest frame; none before the first.
    virtual Frame newest() const = 0;
  };
  struct CameraCalls {
    /// Each frame as it arrives, on the pipeline's thread.
    std::function<void(Frame)> frame;
    /// On the main thread, as the camera starts or fails.
    std::function<void()> active;
    std::function<void(std::string)> failed;
  };

  /// An audio input being read and played on the default output; closed when deleted.
  class Sound {
   public:
    virtual ~Sound() = default;
    virtual void setVolume(double volume) = 0;
  };
  enum class SoundRefusal { NotFound, CouldNotOpen };

  /// The process's backend, its library loaded on the first call; or why it can't be had.
  static std::expected<MediaBackend*, std::string> shared();

  virtual ~MediaBackend() = default;
  virtual std::vector<Device> cameras() = 0;
  virtual std::vector<Device> audioInputs() = 0;
  /// The frame sizes of the camera's formats as listed; none for an unknown id.
  virtual std::vector<CaptureSize> sizes(const std::string& camera) = 0;
  /// Runs `changed` on the main thread whenever a camera or an input comes
  /// or goes, for as long as `owner` lives.
  virtual void watch(QObject* owner, std::function<void()> changed) = 0;
  /// The camera with the id, at `size` when it offers that; none when no camera has the id.
  virtual std::unique_ptr<Camera> openCamera(const std::string& id, std::optional<CaptureSize> size,
                                             CameraCalls calls) = 0;
  /// The input read as 16-bit stereo at `rate` and played through at
  /// `volume`, its samples handed to `samples` on the main thread.
  virtual std::expected<std::unique_ptr<Sound>, SoundRefusal> openSound(
      const std::string& id, int rate, double volume, std::function<void(std::vector<std::int16_t>)> samples) = 0;
};

}  // namespace quarnel
