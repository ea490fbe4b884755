#pragma once
// A connected USB device as the programmers, the JTAG links and the board
// detection see it. Leaf header: nothing above the support area.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct USBDevice {
  /// A property value as a device description holds it: a signed or
  /// unsigned number, a text, or anything else (kept as raw bytes).
  struct Other {
    std::string bytes;
    friend bool operator==(const Other&, const Other&) = default;
  };
  using PropertyValue = std::variant<std::int64_t, std::uint64_t, std::string, Other>;
  using Properties = std::map<std::string, PropertyValue, std::less<>>;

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
  /// The names of the device's interfaces that have one, trimmed, in
  /// interface order.
  std::vector<std::string> interfaces;
  /// Bus, address and location joined: distinct for each plug-in.
  std::optional<std::uint64_t> sessionID;

  /// The device described by its properties ("idVendor", "idProduct",
  /// "locationID", "USB Product Name", "USB Vendor Name", "USB Serial
  /// Number" or their "kUSB…String" fallbacks, "USB Address", "sessionID")
  /// and those of its interfaces ("kUSBString", else "USB Interface Name");
  /// none without vendor, product (each 0 to 65535) or location.
  static std::optional<USBDevice> fromProperties(const Properties& properties,
                                                 const std::vector<Properties>& interfaces);

  /// "0x%04x:0x%04x|product|serial", absent texts empty: recognises the
  /// same device again.
  std::string idText() const;
  /// "0x0403:0x6010": the vendor and product ids, four lower-case hex digits each.
  std::string idsText() const;
  /// What views call the device: its product name, else `idsText()`.
  std::string label() const;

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

template <>
struct std::hash<quarnel::USBDevice> {
  std::size_t operator()(const quarnel::USBDevice& device) const noexcept;
};
