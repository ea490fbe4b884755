#pragma once
// One channel of an FTDI multi-protocol chip (FT2232 class) over USB, with
// no kernel driver and no vendor library: vendor requests, MPSSE bytes out
// in 64 KiB requests, answers in with the two modem-status bytes that lead
// every USB packet removed.
//
// The USB calls go through a `USBTransport`: the standard opener makes it
// with libusb, the tests with a simulated chip, so all the link's own rules
// run unchanged in both.

#include "jtag/MPSSELink.hpp"
#include "usb/USBDevice.hpp"
#include "usb/USBTransport.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace quarnel {

class FTDIUSBLink final : public MPSSELink {
 public:
  struct Failure {
    /// Any other USB error; `text` is the USB library's name for it.
    struct Failed {
      std::string text;
      std::string message() const;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct NotFound {
      std::string message() const;
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct InUse {
      std::string message() const;
      friend bool operator==(const InUse&, const InUse&) = default;
    };
    /// The device node is not open to this user: names the udev rule.
    struct NoPermission {
      std::string message() const;
      friend bool operator==(const NoPermission&, const NoPermission&) = default;
    };
    std::variant<Failed, NotFound, InUse, NoPermission> value;
    std::string message() const;
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// How callers get a link for a device and channel; injected so that the
  /// tests and the simulated chip stand in for USB.
  using Opener = std::function<std::expected<std::unique_ptr<MPSSELink>, Failure>(
      const USBDevice& device, std::int64_t channel)>;

  /// The standard opener: finds the FTDI interface at the device's location
  /// through libusb. Under tests it reports `notFound` without touching USB.
  static std::expected<std::unique_ptr<MPSSELink>, Failure> openDevice(const USBDevice& device,
                                                                       std::int64_t channel);
  /// A link over `transport` for `channel` (0 for A, 1 for B). Sends nothing:
  /// resetting the chip and entering MPSSE mode belong to the driver.
  static std::expected<std::unique_ptr<FTDIUSBLink>, Failure> open(
      std::unique_ptr<USBTransport> transport, std::int64_t channel);

  /// A transport status as a failure: busy gives `inUse`, no device or not
  /// found `notFound`, access `noPermission`, the rest `failed`.
  static Failure failureFor(const USBTransport::Result& result);
  /// The payload of received bytes: each packet's two status bytes removed.
  static Bytes stripStatus(std::span<const std::uint8_t> received, std::size_t packetSize);

  static std::uint8_t outEndpoint(std::int64_t channel) { return std::uint8_t(0x02 + 2 * channel); }
  static std::uint8_t inEndpoint(std::int64_t channel) { return std::uint8_t(0x81 + 2 * channel); }

  ~FTDIUSBLink() override;
  std::expected<void, JTAGScanFailure> control(std::uint8_t request, std::uint16_t value) override;
  std::expected<void, JTAGScanFailure> write(std::span<const std::uint8_t> bytes) override;
  std::expected<Bytes, JTAGScanFailure> read(std::int64_t count,
                                             std::chrono::nanoseconds timeout) override;
  void close() override;
  MPSSE::Variant variant() const override { return variant_; }
  std::size_t packetSize() const { return packetSize_; }

 private:
  FTDIUSBLink(std::unique_ptr<USBTransport> transport, std::int64_t channel);
  std::expected<void, JTAGScanFailure> usable();
  JTAGScanFailure failed(const USBTransport::Result& result);

  std::mutex mutex_;  // one USB request at a time, in call order
  std::unique_ptr<USBTransport> transport_;
  std::int64_t channel_ = 0;
  MPSSE::Variant variant_ = MPSSE::Variant::highSpeed;
  std::size_t packetSize_ = 512;
  Bytes pending_;  // answer bytes received and not yet read, from pendingStart_
  std::size_t pendingStart_ = 0;
  bool closed_ = false;
  bool unplugged_ = false;
};

}  // namespace quarnel
