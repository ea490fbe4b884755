#pragma once
// A connected USB device as the programmers, the JTAG links and the board
// detection see it. Leaf header: nothing above the support area.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel {

struct USBDevice {
  std::uint16_t vendorID = 0;
  std::uint16_t productID = 0;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  /// The USB serial-number string.
  std::optional<std::string> serial;
  /// Bus number in bits 24 to 31, one port number per 4-bit group below it,
  /// the port next to the root first (see `locationFrom`).
  std::uint32_t locationID = 0;
  /// The USB address on its bus; changes at every plug.
  std::optional<std::int64_t> address;
  /// The names of the device's interfaces, in interface order; an interface
  /// without a name string is listed as an empty text.
  std::vector<std::string> interfaces;
  /// Bus, address and location joined: distinct for each plug-in.
  std::uint64_t sessionID = 0;

  /// "bus:address" in decimal, as openFPGALoader's --busdev-num takes it;
  /// none without an address.
  std::optional<std::string> busdevText() const;

  /// The bus number kept in a location id.
  static std::uint8_t busOf(std::uint32_t locationID) { return locationID >> 24; }

  /// The location id of a device on `bus` reached through `ports` (from the
  /// root hub outward): the bus in the top byte, then one 4-bit group per
  /// port from bit 20 downward. Ports above 15 and ports beyond the sixth
  /// hub level do not fit and are kept to their low 4 bits / left out.
  static std::uint32_t locationFrom(std::uint8_t bus, std::span<const std::uint8_t> ports);

  friend bool operator==(const USBDevice&, const USBDevice&) = default;
};

}  // namespace quarnel
