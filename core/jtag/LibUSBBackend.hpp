#pragma once
// The FTDI link's USB calls made with libusb-1.0.

#include "jtag/FTDIUSBLink.hpp"

#include <memory>

struct libusb_device;
struct libusb_device_handle;

namespace quarnel {

class LibUSBBackend final : public FTDIUSBLink::Backend {
 public:
  /// The FTDI device (vendor 0x0403) at `locationID` when it has an
  /// interface numbered `channel`; null otherwise.
  static std::unique_ptr<LibUSBBackend> find(std::uint32_t locationID, std::int64_t channel);
  ~LibUSBBackend() override;

  Result claim(std::int64_t channel) override;
  std::uint16_t bcdDevice() override;
  std::size_t maxPacketSize(std::uint8_t endpoint) override;
  Result control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                 std::uint16_t index, std::chrono::milliseconds timeout) override;
  Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                 std::chrono::milliseconds timeout) override;
  Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                std::chrono::milliseconds timeout) override;
  bool unplugged() override { return unplugged_; }
  void close() override;

 private:
  explicit LibUSBBackend(libusb_device* device) : device_(device) {}
  Result result(int code, std::size_t transferred = 0);

  libusb_device* device_ = nullptr;  // referenced until close
  libusb_device_handle* handle_ = nullptr;
  int claimed_ = -1;
  bool unplugged_ = false;
};

}  // namespace quarnel
