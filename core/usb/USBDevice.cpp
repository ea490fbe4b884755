/*
 * Turns loosely typed property dictionaries into checked device records, and derives the texts,
 * location ids and hashes that identify a device. fromProperties() is the gate: it refuses a
 * record without usable ids or location, while absent or blank names merely stay empty. The
 * helpers above it treat a value of an unexpected type as if the key were missing. locationFrom()
 * and busOf() must agree on the bit layout, since busdevText() reads the bus back out of the
 * location.
 */
#include "usb/USBDevice.hpp"

#include <fmt/format.h>

#include <functional>

namespace quarnel {
namespace {

std::optional<std::int64_t> integerProperty(const USBDevice::Properties& properties, std::string_view key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  if (const auto* value = std::get_if<std::int64_t>(&found->second)) return *value;
  // A value beyond the signed range turns negative here, so as a vendor or product id it fails the
  // range check in fromProperties().
  if (const auto* value = std::get_if<std::uint64_t>(&found->second)) return static_cast<std::int64_t>(*value);
  return std::nullopt;
}

// Blanks and tabs of every kind, not line ends.
std::string trimmed(std::string_view text) {
  // Most of these blanks take several bytes in UTF-8, so they are compared and cut as whole
  // strings, never byte by byte.
  static constexpr std::string_view blanks[] = {" ", "\t", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                                "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
  // Passes repeat until one cuts nothing, since a cut can expose a blank tested earlier in the
  // same pass: with a tab before a space, the space goes in the second pass.
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (auto blank : blanks) {
      if (text.starts_with(blank)) text.remove_prefix(blank.size()), cut = true;
      if (text.ends_with(blank)) text.remove_suffix(blank.size()), cut = true;
    }
  }
  return std::string(text);
}

const std::string* textValue(const USBDevice::Properties& properties, std::string_view key) {
  const auto found = properties.find(key);
  return found == properties.end() ? nullptr : std::get_if<std::string>(&found->second);
}

std::optional<std::string> stringProperty(const USBDevice::Properties& properties, std::string_view key,
                                          std::string_view fallback) {
  // A text of blanks alone counts as absent, so the fallback key gets its turn. If both fail, the
  // field stays empty and label() can fall back to the ids.
  for (auto name : {key, fallback})
    if (const auto* text = textValue(properties, name))
      if (auto value = trimmed(*text); !value.empty()) return value;
  return std::nullopt;
}

}  // namespace

std::optional<USBDevice> USBDevice::fromProperties(const Properties& properties,
                                                   const std::vector<Properties>& interfaces) {
  const auto vendor = integerProperty(properties, "idVendor");
  const auto product = integerProperty(properties, "idProduct");
  const auto location = integerProperty(properties, "locationID");
  if (!vendor || !product || !location) return std::nullopt;
  // Checked before narrowing: 0x10403 cut to 16 bits would pass for 0x0403.
  if (*vendor < 0 || *vendor > 0xFFFF || *product < 0 || *product > 0xFFFF) return std::nullopt;
  USBDevice device;
  device.vendorID = static_cast<std::uint16_t>(*vendor);
  device.productID = static_cast<std::uint16_t>(*product);
  // Keeps the low 32 bits, so a location that arrives as a negative number retains its bit
  // pattern.
  device.locationID = static_cast<std::uint32_t>(*location);
  device.product = stringProperty(properties, "USB Product Name", "kUSBProductString");
  device.manufacturer = stringProperty(properties, "USB Vendor Name", "kUSBVendorString");
  device.serial = stringProperty(properties, "USB Serial Number", "kUSBSerialNumberString");
  device.address = integerProperty(properties, "USB Address");
  for (const auto& interface : interfaces) {
    const auto* name = textValue(interface, "kUSBString");
    // The second key is tried only when the first holds no text at all; a blank first text leaves
    // the interface unnamed.
    if (!name) name = textValue(interface, "USB Interface Name");
    if (name)
      if (auto kept = trimmed(*name); !kept.empty()) device.interfaces.push_back(std::move(kept));
  }
  if (const auto found = properties.find("sessionID"); found != properties.end()) {
    if (const auto* value = std::get_if<std::int64_t>(&found->second)) device.sessionID = static_cast<std::uint64_t>(*value);
    if (const auto* value = std::get_if<std::uint64_t>(&found->second)) device.sessionID = *value;
  }
  return device;
}

std::string USBDevice::idText() const {
  // Location and address are left out, so the text stays the same when the device moves to another
  // port. Without a serial number it ends in a bar, and two such devices of one model share it.
  return fmt::format("0x{:04x}:0x{:04x}|{}|{}", vendorID, productID, product.value_or(""), serial.value_or(""));
}

std::string USBDevice::idsText() const { return fmt::format("0x{:04x}:0x{:04x}", vendorID, productID); }

std::string USBDevice::label() const { return product ? *product : idsText(); }

std::optional<std::string> USBDevice::busdevText() const {
  if (!address) return std::nullopt;
  return fmt::format("{}:{}", busOf(locationID), *address);
}

std::uint32_t USBDevice::locationFrom(std::uint8_t bus, std::span<const std::uint8_t> ports) {
  std::uint32_t location = std::uint32_t(bus) << 24;
  int shift = 20;
  for (std::uint8_t port : ports) {
    // Six ports use shifts 20 down to 0; a seventh would need a negative shift, which is
    // undefined. Bus 1 with ports 1 and 4 gives 0x01000000 | 0x00100000 | 0x00040000 = 0x01140000.
    if (shift < 0) break;
    location |= std::uint32_t(port & 0x0F) << shift;
    shift -= 4;
  }
  return location;
}

}  // namespace quarnel

// Mixes in every field that operator== compares, so equal devices hash alike. Each step depends on
// the seed so far, which makes the order of fields and interface names count.
std::size_t std::hash<quarnel::USBDevice>::operator()(const quarnel::USBDevice& device) const noexcept {
  std::size_t seed = 0;
  auto mix = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  auto mixOptional = [&]<typename T>(const std::optional<T>& value) {
    // The presence flag goes in first, so an absent text and an empty one take different steps.
    mix(value.has_value());
    if (value) mix(std::hash<T>{}(*value));
  };
  mix(device.vendorID);
  mix(device.productID);
  mixOptional(device.product);
  mixOptional(device.manufacturer);
  mixOptional(device.serial);
  mix(device.locationID);
  mixOptional(device.address);
  mix(device.interfaces.size());
  for (const auto& name : device.interfaces) mix(std::hash<std::string>{}(name));
  mixOptional(device.sessionID);
  return seed;
}
