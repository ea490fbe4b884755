#pragma once
// The capture hardware Qt Multimedia lists (through MediaBackend, its
// library loaded when the lists are first asked for): video inputs as HDMI capture
// adapters (phone cameras left out), every audio input, and the frame
// sizes an adapter offers, largest first. QUARNEL_HDMI_REPLAY names a
// folder of "frame-*.ppm" pictures and an "audio.wav" that stand in for an
// adapter where none is connected. A device that opens may be used: Linux
// asks no permission.

#include "avcapture/CaptureDevices.hpp"
#include "avcapture/CapturedFrame.hpp"
#include "avcapture/ReplayCapture.hpp"
#include "avcapture/USBCaptureIdentity.hpp"

#include <QObject>

#include <optional>
#include <vector>

namespace quarnel {

class QtCaptureDevices final : public QObject {
  Q_OBJECT
 public:
  /// The process's lists, kept current as devices come and go.
  static QtCaptureDevices& shared();
  explicit QtCaptureDevices(bool watching, QObject* parent = nullptr);

  const std::vector<VideoInputDevice>& adapters() const { return adapters_; }
  const std::vector<AudioInputDevice>& audioInputs() const { return audioInputs_; }
  void refresh();
  /// The sizes of the adapter's formats without repeats, larger area first,
  /// then the wider; none for an unknown id.
  static std::vector<CaptureSize> sizes(const std::string& id);
  /// Sizes in that order, without repeats.
  static std::vector<CaptureSize> ordered(std::vector<CaptureSize> sizes);
  /// The stand-in the environment names, if any.
  static const std::optional<ReplayCapture>& replay();

  struct Lists {
    std::vector<VideoInputDevice> adapters;
    std::vector<AudioInputDevice> audioInputs;
    friend bool operator==(const Lists&, const Lists&) = default;
  };
  /// What the panel offers from what Qt lists: each device with the USB
  /// device sysfs names for it, the stand-in after the listed ones, every
  /// input once.
  static Lists offered(std::vector<VideoInputDevice> listed, std::vector<AudioInputDevice> heard,
                       const std::optional<ReplayCapture>& stand, const USBCaptureIdentity& identity);

 Q_SIGNALS:
  void changed();

 private:
  std::vector<VideoInputDevice> adapters_;
  std::vector<AudioInputDevice> audioInputs_;
};

}  // namespace quarnel
