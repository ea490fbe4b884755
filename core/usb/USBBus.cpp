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
  std::string name = std::to_string(bus) + "-";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i) name += '.';
    name += std::to_string(ports[i]);
  }
  return std::filesystem::path("/sys/bus/usb/devices") / name;
}

std::vector<std::string> interfaceNames(const std::filesystem::path& folder,
                                        libusb_device* device) {
  std::vector<std::string> names;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0) return names;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const auto leaf = folder.filename().string() + ":" +
                      std::to_string(config->bConfigurationValue) + "." + std::to_string(i);
    names.push_back(sysfsText(folder.parent_path() / leaf / "interface").value_or(""));
  }
  libusb_free_config_descriptor(config);
  return names;
}

USBDevice describe(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(device, &descriptor);
  std::array<std::uint8_t, 8> ports{};
  const int depth = std::max(0, libusb_get_port_numbers(device, ports.data(), int(ports.size())));
  const auto bus = libusb_get_bus_number(device);
  const auto folder = sysfsFolder(bus, std::span(ports.data(), std::size_t(depth)));
  USBDevice result;
  result.vendorID = descriptor.idVendor;
  result.productID = descriptor.idProduct;
  result.locationID = USBBus::locationOf(device);
  result.address = libusb_get_device_address(device);
  if (depth > 0) {
    result.manufacturer = sysfsText(folder / "manufacturer");
    result.product = sysfsText(folder / "product");
    result.serial = sysfsText(folder / "serial");
    result.interfaces = interfaceNames(folder, device);
  }
  // The address is new at every plug, so location and address tell plugs apart.
  result.sessionID = std::uint64_t(result.locationID) << 8 | std::uint64_t(*result.address);
  return result;
}

}  // namespace

std::string USBBus::Failure::Unavailable::message() const {
  return "USB devices can't be listed: " + reason + ".";
}

std::string USBBus::Failure::message() const { return messageOf(value); }

libusb_context* USBBus::context() {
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
  if (count < 0)
    return std::unexpected(Failure{Failure::Unavailable{libusb_error_name(int(count))}});
  std::vector<USBDevice> devices;
  for (ssize_t i = 0; i < count; ++i) devices.push_back(describe(list[i]));
  libusb_free_device_list(list, 1);
  return devices;
}

}  // namespace quarnel
