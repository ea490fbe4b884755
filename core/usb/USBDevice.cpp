#include "usb/USBDevice.hpp"

#include <fmt/format.h>

namespace quarnel {

std::optional<std::string> USBDevice::busdevText() const {
  if (!address) return std::nullopt;
  return fmt::format("{}:{}", busOf(locationID), *address);
}

std::uint32_t USBDevice::locationFrom(std::uint8_t bus, std::span<const std::uint8_t> ports) {
  std::uint32_t location = std::uint32_t(bus) << 24;
  int shift = 20;
  for (std::uint8_t port : ports) {
    if (shift < 0) break;
    location |= std::uint32_t(port & 0x0F) << shift;
    shift -= 4;
  }
  return location;
}

}  // namespace quarnel
