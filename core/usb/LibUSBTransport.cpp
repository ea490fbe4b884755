#include "usb/LibUSBTransport.hpp"

#include "usb/USBBus.hpp"

#include <libusb.h>

#include <algorithm>
#include <utility>

namespace quarnel {
namespace {

bool hasInterface(libusb_device* device, std::int64_t number) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
  bool found = false;
  for (int i = 0; i < config->bNumInterfaces && !found; ++i)
    for (int a = 0; a < config->interface[i].num_altsetting; ++a)
      found = found || config->interface[i].altsetting[a].bInterfaceNumber == number;
  libusb_free_config_descriptor(config);
  return found;
}

unsigned milliseconds(std::chrono::milliseconds timeout) {
  // libusb takes 0 as "no limit".
  return unsigned(std::max<std::int64_t>(timeout.count(), 1));
}

}  // namespace

std::unique_ptr<LibUSBTransport> LibUSBTransport::find(std::uint32_t locationID,
                                                       std::uint16_t vendorID,
                                                       std::int64_t interfaceNumber) {
  libusb_context* usb = USBBus::context();
  if (!usb) return nullptr;
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(usb, &list);
  std::unique_ptr<LibUSBTransport> found;
  for (ssize_t i = 0; i < count && !found; ++i) {
    libusb_device_descriptor descriptor{};
    if (USBBus::locationOf(list[i]) != locationID) continue;
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    if (descriptor.idVendor != vendorID || !hasInterface(list[i], interfaceNumber)) continue;
    found.reset(new LibUSBTransport(libusb_ref_device(list[i])));
  }
  if (count >= 0) libusb_free_device_list(list, 1);
  return found;
}

LibUSBTransport::~LibUSBTransport() { close(); }

USBTransport::Result LibUSBTransport::result(int code, std::size_t transferred) {
  Result out{Status::ok, transferred, {}};
  switch (code) {
    case LIBUSB_SUCCESS: break;
    case LIBUSB_ERROR_TIMEOUT: out.status = Status::timeout; break;
    case LIBUSB_ERROR_NO_DEVICE:
      out.status = Status::noDevice;
      unplugged_ = true;
      break;
    case LIBUSB_ERROR_NOT_FOUND: out.status = Status::notFound; break;
    case LIBUSB_ERROR_BUSY: out.status = Status::busy; break;
    case LIBUSB_ERROR_ACCESS: out.status = Status::access; break;
    default:
      out.status = Status::other;
      out.detail = libusb_error_name(code);
  }
  return out;
}

USBTransport::Result LibUSBTransport::claim(std::int64_t number) {
  if (const int code = libusb_open(device_, &handle_); code != 0) {
    handle_ = nullptr;
    return result(code);
  }
  // A kernel driver (ftdi_sio for FTDI chips) may hold the interface;
  // libusb gives it back when the interface is released.
  libusb_set_auto_detach_kernel_driver(handle_, 1);
  if (const int code = libusb_claim_interface(handle_, int(number)); code != 0) return result(code);
  claimed_ = int(number);
  return {};
}

std::uint16_t LibUSBTransport::bcdDevice() {
  libusb_device_descriptor descriptor{};
  return libusb_get_device_descriptor(device_, &descriptor) == 0 ? descriptor.bcdDevice : 0;
}

std::size_t LibUSBTransport::maxPacketSize(std::uint8_t endpoint) {
  return std::size_t(std::max(0, libusb_get_max_packet_size(device_, endpoint)));
}

USBTransport::Result LibUSBTransport::control(std::uint8_t requestType, std::uint8_t request,
                                                   std::uint16_t value, std::uint16_t index,
                                                   std::chrono::milliseconds timeout) {
  const int code = libusb_control_transfer(handle_, requestType, request, value, index, nullptr, 0,
                                           milliseconds(timeout));
  return result(code < 0 ? code : 0);
}

USBTransport::Result LibUSBTransport::bulkOut(std::uint8_t endpoint,
                                                   std::span<const std::uint8_t> data,
                                                   std::chrono::milliseconds timeout) {
  int moved = 0;
  const int code = libusb_bulk_transfer(handle_, endpoint, const_cast<std::uint8_t*>(data.data()),
                                        int(data.size()), &moved, milliseconds(timeout));
  return result(code, std::size_t(moved));
}

USBTransport::Result LibUSBTransport::bulkIn(std::uint8_t endpoint,
                                                  std::span<std::uint8_t> buffer,
                                                  std::chrono::milliseconds timeout) {
  int moved = 0;
  const int code = libusb_bulk_transfer(handle_, endpoint, buffer.data(), int(buffer.size()),
                                        &moved, milliseconds(timeout));
  return result(code, std::size_t(moved));
}

void LibUSBTransport::close() {
  if (handle_) {
    if (claimed_ >= 0) libusb_release_interface(handle_, claimed_);
    libusb_close(handle_);
    handle_ = nullptr;
  }
  if (device_) libusb_unref_device(std::exchange(device_, nullptr));
}

}  // namespace quarnel
