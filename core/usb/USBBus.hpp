#pragma once
// The machine's USB buses through libusb: one process-wide context, device
// listing and the location ids every user of USB shares.

#include "usb/USBDevice.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

struct libusb_context;
struct libusb_device;

namespace quarnel {

struct USBBus {
  struct Failure {
    /// libusb could not start (no USB support in this environment).
    struct Unavailable {
      std::string reason;
      std::string message() const;
      friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    std::variant<Unavailable> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The process-wide libusb context, created on first use and kept for the
  /// life of the process; null when libusb cannot start.
  static libusb_context* context();

  /// Every connected device, in libusb's order. Names come from sysfs, so
  /// listing opens no device and needs no permission on it.
  static std::expected<std::vector<USBDevice>, Failure> listDevices();

  /// A device's location id from its bus and port numbers.
  static std::uint32_t locationOf(libusb_device* device);
};

}  // namespace quarnel
