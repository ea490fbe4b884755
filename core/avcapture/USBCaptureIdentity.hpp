#pragma once
// Which USB device a capture adapter's video node and an audio input
// belong to, read from sysfs as Linux gives the ids: a V4L2 device path
// ("/dev/video2"), an ALSA name ("hw:CARD=MS2109,DEV=0", "plughw:1,0") or a
// sound server's source name ("alsa_input.usb-MACROSILICON_USB_Video-02.
// analog-stereo", which PulseAudio and PipeWire make from udev's serial).

#include "avcapture/CaptureDevices.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

class USBCaptureIdentity {
 public:
  struct Device {
    std::string path;  ///< the USB device's folder under sysfs
    VideoInputDevice::USBIDs ids;
    friend bool operator==(const Device&, const Device&) = default;
  };

  explicit USBCaptureIdentity(std::filesystem::path sysfs = "/sys") : sysfs_(std::move(sysfs)) {}

  std::optional<Device> forVideo(std::string_view id) const;
  std::optional<Device> forAudio(std::string_view id) const;

  /// The adapter and input with `usbDevice` and USB-id model texts filled
  /// in where sysfs knows them; others are left as they are.
  VideoInputDevice identified(VideoInputDevice device) const;
  AudioInputDevice identified(AudioInputDevice input) const;

  /// udev's form of a USB string: whitespace runs become one "_", and
  /// characters outside its safe set become "_".
  static std::string udevText(std::string_view text);

 private:
  std::optional<Device> deviceAbove(const std::filesystem::path& node) const;
  std::optional<Device> forSourceName(std::string_view name) const;
  std::optional<std::filesystem::path> soundCard(std::string_view id) const;

  std::filesystem::path sysfs_;
};

}  // namespace quarnel
