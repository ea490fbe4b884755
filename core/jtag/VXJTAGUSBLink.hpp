#pragma once
// The vxJTAG adapter's native USB interface ("vxjtag native": bulk OUT
// 0x02, bulk IN 0x82) as a ByteLink. The transport keeps four reads of the
// IN pipe pending at all times and the link queues every chunk without
// limit, so neither the adapter nor a slow consumer stalls reception; the
// stream ends with `closed` or with the failure that stopped it (a
// vanished device is `unplugged`).

#include "jtag/ByteLink.hpp"
#include "usb/USBDevice.hpp"
#include "usb/USBTransport.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace quarnel {

class VXJTAGUSBLink final : public ByteLink {
 public:
  static constexpr std::string_view interfaceName = "vxjtag native";
  static constexpr std::uint8_t outEndpoint = 0x02;
  static constexpr std::uint8_t inEndpoint = 0x82;
  static constexpr std::size_t readSize = 4096;
  static constexpr std::size_t readsInFlight = 4;
  static constexpr std::chrono::milliseconds sendTimeout{2000};

  static constexpr std::uint16_t vendorID = 0x1209;
  static constexpr std::uint16_t productID = 0x5306;
  /// A vxJTAG adapter whose firmware offers the native interface.
  static bool isNativeAdapter(const USBDevice& device) {
    return device.vendorID == vendorID && device.productID == productID &&
           std::ranges::find(device.interfaces, interfaceName) != device.interfaces.end();
  }

  /// Opens the native interface of a connected adapter through libusb.
  static std::expected<std::shared_ptr<ByteLink>, Failure> openDevice(const USBDevice& device);
  /// The number of the device's native interface; none when its firmware
  /// offers none.
  static std::optional<std::int64_t> findInterface(const USBDevice& device);
  /// Claims `interfaceNumber` on the transport and starts reading.
  static std::expected<std::shared_ptr<VXJTAGUSBLink>, Failure> open(std::unique_ptr<USBTransport> transport,
                                                                     std::int64_t interfaceNumber);
  /// How a transport status reads for the user.
  static Failure failure(const USBTransport::Result& result);

  ~VXJTAGUSBLink() override;

  std::expected<void, Failure> send(std::span<const std::uint8_t> bytes) override;
  std::expected<std::optional<Bytes>, Failure> nextChunk() override;
  void close() override;

 private:
  explicit VXJTAGUSBLink(std::unique_ptr<USBTransport> transport) : transport_(std::move(transport)) {}
  void received(std::span<const std::uint8_t> chunk);
  void end(std::optional<Failure> failure);

  std::unique_ptr<USBTransport> transport_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Bytes> chunks_;
  bool closed_ = false;
  /// Set once the stream has ended; a failure when it did not end by close.
  std::optional<std::optional<Failure>> end_;
};

}  // namespace quarnel
