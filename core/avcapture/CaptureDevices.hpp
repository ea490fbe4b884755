#pragma once
// The records of capture hardware: an HDMI capture adapter's video device
// and the audio input its sound arrives through, which adapters are
// offered, and which audio input belongs to an adapter.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct AudioInputCandidate;

struct VideoInputDevice {
  std::string id;
  std::string name;
  /// For a USB device a text holding "VendorID_<decimal>" and "ProductID_<decimal>".
  std::string modelID;
  std::string manufacturer;
  bool isContinuityCamera = false;
  /// The USB device the node belongs to (its sysfs folder), when known.
  std::string usbDevice;

  struct USBIDs {
    std::int64_t vendor = 0;
    std::int64_t product = 0;
    friend bool operator==(const USBIDs&, const USBIDs&) = default;
  };
  /// The devices offered as capture adapters (no phone or tablet
  /// cameras), sorted by name in natural order, ties in discovery order.
  static std::vector<VideoInputDevice> adapters(std::vector<VideoInputDevice> devices);
  static std::optional<USBIDs> usbIDs(const VideoInputDevice& device);

  friend bool operator==(const VideoInputDevice&, const VideoInputDevice&) = default;
};

struct AudioInputDevice {
  std::string id;
  std::string name;
  /// For a USB input a text ending in ":<vendor hex>:<product hex>".
  std::string modelID;
  std::string manufacturer;
  /// The USB device the input belongs to (its sysfs folder), when known.
  std::string usbDevice;

  static std::optional<VideoInputDevice::USBIDs> usbIDs(const AudioInputDevice& input);
  /// The inputs that may carry the adapter's sound, best first: 3 points
  /// for the adapter's own USB device, 2 for its USB ids, 1 for the
  /// adapter's name in a USB audio engine's id.
  static std::vector<AudioInputCandidate> candidates(const VideoInputDevice& adapter, const std::vector<AudioInputDevice>& inputs);
  /// The one input that belongs to the adapter; none when nothing matches
  /// or two share the best score.
  static std::optional<AudioInputDevice> match(const VideoInputDevice& adapter,
                                               const std::vector<AudioInputDevice>& inputs);

  friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

/// An audio input with how well it matches an adapter (1 to 6).
struct AudioInputCandidate {
  AudioInputDevice input;
  int score = 0;
  friend bool operator==(const AudioInputCandidate&, const AudioInputCandidate&) = default;
};

}  // namespace quarnel
