/*
 * Lists the connected USB devices by joining libusb's descriptors with the name texts the kernel
 * keeps in sysfs. listDevices() takes the shared context, walks libusb's list and has describe()
 * turn each entry into a property dictionary, which USBDevice::fromProperties checks and converts.
 * Bus and port numbers serve twice: they name the sysfs folder and they form the location id. The
 * resulting records hold no libusb pointers, so they outlive the list they were made from.
 */
#include "usb/USBBus.hpp"

#include "support/Failure.hpp"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

namespace quarnel {
namespace {

std::optional<std::string> sysfsText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  return text;
}

// The kernel names a device folder "bus-port.port.port" (root hub ports
// first), the scheme libusb's port numbers follow.
std::filesystem::path sysfsFolder(std::uint8_t bus, std::span<const std::uint8_t> ports) {
  // Bus 1 with ports 1 and 4 gives "1-1.4". Without ports the name would end at the dash, so
  // describe() reads sysfs only when there is at least one port.
  std::string name = std::to_string(bus) + "-";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i) name += '.';
    name += std::to_string(ports[i]);
  }
  return std::filesystem::path("/sys/bus/usb/devices") / name;
}

// One property dictionary per interface, named as sysfs names it.
std::vector<USBDevice::Properties> interfaceProperties(const std::filesystem::path& folder, libusb_device* device) {
  std::vector<USBDevice::Properties> interfaces;
  libusb_config_descriptor* config = nullptr;
  // A device without a readable active configuration is still listed, just without interface
  // names.
  if (libusb_get_active_config_descriptor(device, &config) != 0) return interfaces;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    // For folder "1-1.4", configuration 1 and index 0 this is "1-1.4:1.0". It is looked up beside
    // the device's folder, because /sys/bus/usb/devices holds devices and interfaces side by side.
    const auto leaf = folder.filename().string() + ":" +
                      std::to_string(config->bConfigurationValue) + "." + std::to_string(i);
    USBDevice::Properties interface;
    // An interface without a name still adds an empty dictionary, which fromProperties passes
    // over.
    if (auto name = sysfsText(folder.parent_path() / leaf / "interface")) interface["USB Interface Name"] = *name;
    interfaces.push_back(std::move(interface));
  }
  libusb_free_config_descriptor(config);
  return interfaces;
}

// The device's descriptor and sysfs texts as the property dictionary every
// device record is made from.
std::optional<USBDevice> describe(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(device, &descriptor);
  std::array<std::uint8_t, 8> ports{};
  // A negative result is an error code; it counts as no ports, which also skips the sysfs texts
  // below.
  const int depth = std::max(0, libusb_get_port_numbers(device, ports.data(), int(ports.size())));
  const auto bus = libusb_get_bus_number(device);
  const auto folder = sysfsFolder(bus, std::span(ports.data(), std::size_t(depth)));
  const auto location = USBBus::locationOf(device);
  const auto address = libusb_get_device_address(device);
  // The location is widened to 64 bits before the shift, or the bus number in its top byte would
  // be lost. Location 0x01140000 with address 5 gives session 0x0114000005.
  USBDevice::Properties properties{
      {"idVendor", std::int64_t{descriptor.idVendor}},
      {"idProduct", std::int64_t{descriptor.idProduct}},
      {"locationID", std::int64_t{location}},
      {"USB Address", std::int64_t{address}},
      // The address is new at every plug, so location and address tell plugs apart.
      {"sessionID", std::uint64_t(location) << 8 | address},
  };
  std::vector<USBDevice::Properties> interfaces;
  if (depth > 0) {
    for (auto [key, file] : {std::pair{"USB Vendor Name", "manufacturer"}, {"USB Product Name", "product"},
                             {"USB Serial Number", "serial"}})
      if (auto text = sysfsText(folder / file)) properties[key] = *text;
    interfaces = interfaceProperties(folder, device);
  }
  return USBDevice::fromProperties(properties, interfaces);
}

}  // namespace

std::string USBBus::Failure::Unavailable::message() const {
  return "USB devices can't be listed: " + reason + ".";
}

std::string USBBus::Failure::message() const { return messageOf(value); }

libusb_context* USBBus::context() {
  // The static is initialised once even when several threads arrive together. A failed start is
  // kept too: later calls return null without trying again.
  static libusb_context* shared = [] {
    libusb_context* created = nullptr;
    return libusb_init(&created) == 0 ? created : nullptr;
  }();
  return shared;
}

std::uint32_t USBBus::locationOf(libusb_device* device) {
  std::array<std::uint8_t, 8> ports{};
  const int depth = libusb_get_port_numbers(device, ports.data(), int(ports.size()));
  return USBDevice::locationFrom(libusb_get_bus_number(device),
                                 std::span(ports.data(), std::size_t(std::max(0, depth))));
}

std::expected<std::vector<USBDevice>, USBBus::Failure> USBBus::listDevices() {
  libusb_context* usb = context();
  if (!usb) return std::unexpected(Failure{Failure::Unavailable{"libusb could not start"}});
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(usb, &list);
  // On an error libusb hands out no list, so there is nothing to free on this path.
  if (count < 0)
    return std::unexpected(Failure{Failure::Unavailable{libusb_error_name(int(count))}});
  std::vector<USBDevice> devices;
  for (ssize_t i = 0; i < count; ++i)
    if (auto described = describe(list[i])) devices.push_back(std::move(*described));
  // The 1 also drops the reference the list holds on each device, so no pointer from it may be
  // used afterwards.
  libusb_free_device_list(list, 1);
  return devices;
}

}  // namespace quarnel
