#pragma once
// Which serial port belongs to a board: a serial interface of the USB device
// the board was detected through, or, when the board's definition names its
// UART's USB chip, that chip's port. Pure functions of the listed devices
// and ports.

#include "support/USBMatch.hpp"
#include "usb/SerialPortInfo.hpp"
#include "usb/USBDevice.hpp"

#include <optional>
#include <vector>

namespace quarnel {

struct SerialPortChoice {
  /// The port at the device's location with the highest interface number
  /// (none counts as −1), the path sorting last between equals.
  static std::optional<SerialPortInfo> preferred(const USBDevice& device, const std::vector<SerialPortInfo>& ports);
  /// The board's UART: with no `uartMatches` the board device's own port;
  /// otherwise the port of another connected device that a match accepts,
  /// the one nearest the board's device in the USB tree (then the path
  /// sorting first). The board device's own ports are never tried then.
  static std::optional<SerialPortInfo> forBoard(const USBDevice& boardDevice, const std::vector<USBMatch>& uartMatches,
                                                const std::vector<USBDevice>& connected,
                                                const std::vector<SerialPortInfo>& ports);
  /// 0 on another bus, else 1 plus the hub ports shared from the root.
  static int nearness(std::uint32_t location, std::uint32_t to);
};

}  // namespace quarnel
