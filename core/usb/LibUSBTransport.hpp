#pragma once
// USB requests made with libusb-1.0.

#include "usb/USBTransport.hpp"

#include <atomic>
#include <memory>

struct libusb_device;
struct libusb_device_handle;

namespace quarnel {

class LibUSBTransport final : public USBTransport {
 public:
  /// The device of `vendorID` at `locationID` when it has an interface
  /// numbered `interfaceNumber`; null otherwise (also when libusb cannot start).
  static std::unique_ptr<LibUSBTransport> find(std::uint32_t locationID, std::uint16_t vendorID,
                                               std::int64_t interfaceNumber);
  ~LibUSBTransport() override;

  Result claim(std::int64_t number) override;
  std::uint16_t bcdDevice() override;
  std::size_t maxPacketSize(std::uint8_t endpoint) override;
  Result control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                 std::uint16_t index, std::chrono::milliseconds timeout) override;
  Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                 std::chrono::milliseconds timeout) override;
  Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                std::chrono::milliseconds timeout) override;
  /// libusb's asynchronous transfers, resubmitted as they complete and
  /// handled on an event thread owned by the transport.
  Result startReading(std::uint8_t endpoint, std::size_t size, std::size_t inFlight, Reading reading) override;
  void stopReading() override;
  bool unplugged() override { return unplugged_; }
  void close() override;

 private:
  explicit LibUSBTransport(libusb_device* device);
  Result result(int code, std::size_t transferred = 0);
  struct Reads;


  libusb_device* device_ = nullptr;  // referenced until close
  libusb_device_handle* handle_ = nullptr;
  int claimed_ = -1;
  std::atomic<bool> unplugged_ = false;
  std::unique_ptr<Reads> reads_;
};

}  // namespace quarnel
