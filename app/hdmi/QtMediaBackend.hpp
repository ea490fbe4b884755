#pragma once
// The capture backend over Qt Multimedia (GStreamer underneath), built into
// the library quarnel-multimedia and had through MediaBackend::shared: a
// camera's frames kept as they come and converted to RGB only when asked,
// an audio input read as 16-bit stereo and played on the default output.

#include "hdmi/MediaBackend.hpp"

namespace quarnel {

class QtMediaBackend final : public MediaBackend {
 public:
  std::vector<Device> cameras() override;
  std::vector<Device> audioInputs() override;
  std::vector<CaptureSize> sizes(const std::string& camera) override;
  void watch(QObject* owner, std::function<void()> changed) override;
  std::unique_ptr<Camera> openCamera(const std::string& id, std::optional<CaptureSize> size, CameraCalls calls) override;
  std::expected<std::unique_ptr<Sound>, SoundRefusal> openSound(
      const std::string& id, int rate, double volume, std::function<void(std::vector<std::int16_t>)> samples) override;
};

}  // namespace quarnel
