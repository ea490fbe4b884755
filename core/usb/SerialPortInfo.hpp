#pragma once
// The machine's USB serial ports as sysfs lists them: each ttyUSB and ttyACM
// device with the USB device it belongs to (its location id) and the
// interface it serves. The one list that the serial monitor, the agent's
// serial tool and the logic analyzer's UART readout choose ports from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct SerialPortInfo {
  /// The device node, /dev/ttyUSB0.
  std::string path;
  /// The location id of the USB device above the port (as USBDevice
  /// holds it); none when no USB device was found above it.
  std::optional<std::uint32_t> locationID;
  /// The USB interface number of the port's interface.
  std::optional<std::int64_t> interface;
  friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;

  /// Every ttyUSB* and ttyACM* under `sysfs`/class/tty, with its node under
  /// `devices`, sorted by path; empty when the folder can't be read.
  static std::vector<SerialPortInfo> all(const std::filesystem::path& sysfs = "/sys",
                                         const std::filesystem::path& devices = "/dev");
};

}  // namespace quarnel
