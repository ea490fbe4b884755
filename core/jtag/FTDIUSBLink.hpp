#pragma once
// One channel of an FTDI multi-protocol chip (FT2232 class) over USB, with
// no kernel driver and no vendor library: vendor requests, MPSSE bytes out
// in 64 KiB requests, answers in with the two modem-status bytes that lead
// every USB packet removed.
//
// The USB calls go through `Backend`, a seam of eight calls: the standard
// opener fills it with libusb, the tests with a simulated chip, so all the
// link's own rules run unchanged in both.

#include "jtag/MPSSELink.hpp"
#include "usb/USBDevice.hpp"

#include <atomic>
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

  /// The USB calls the link needs; every call is made under the link's lock.
  class Backend {
   public:
    enum class Status { ok, timeout, noDevice, notFound, busy, access, other };
    struct Result {
      Status status = Status::ok;
      /// Bytes moved, also on a timeout that cut a transfer short.
      std::size_t transferred = 0;
      /// The library's name of an `other` error.
      std::string detail;
    };
    virtual ~Backend() = default;
    /// Opens the device and takes the channel's interface for this process
    /// alone, detaching the kernel's serial driver.
    virtual Result claim(std::int64_t channel) = 0;
    /// The device's release number; 0 when unknown.
    virtual std::uint16_t bcdDevice() = 0;
    /// The endpoint's largest packet; 0 when unknown.
    virtual std::size_t maxPacketSize(std::uint8_t endpoint) = 0;
    virtual Result control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                           std::uint16_t index, std::chrono::milliseconds timeout) = 0;
    virtual Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) = 0;
    virtual Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) = 0;
    /// Whether the device has gone since `claim`.
    virtual bool unplugged() = 0;
    /// Releases the interface and the device.
    virtual void close() = 0;
  };

  /// How callers get a link for a device and channel; injected so that the
  /// tests and the simulated chip stand in for USB.
  using Opener = std::function<std::expected<std::unique_ptr<MPSSELink>, Failure>(
      const USBDevice& device, std::int64_t channel)>;

  /// The standard opener: finds the FTDI interface at the device's location
  /// through libusb. Under tests it reports `notFound` without touching USB.
  static std::expected<std::unique_ptr<MPSSELink>, Failure> openDevice(const USBDevice& device,
                                                                       std::int64_t channel);
  /// A link over `backend` for `channel` (0 for A, 1 for B). Sends nothing:
  /// resetting the chip and entering MPSSE mode belong to the driver.
  static std::expected<std::unique_ptr<FTDIUSBLink>, Failure> open(
      std::unique_ptr<Backend> backend, std::int64_t channel);

  /// A backend status as a failure: busy gives `inUse`, no device or not
  /// found `notFound`, access `noPermission`, the rest `failed`.
  static Failure failureFor(const Backend::Result& result);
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
  FTDIUSBLink(std::unique_ptr<Backend> backend, std::int64_t channel);
  std::expected<void, JTAGScanFailure> usable();
  JTAGScanFailure failed(const Backend::Result& result);

  std::mutex mutex_;  // one USB request at a time, in call order
  std::unique_ptr<Backend> backend_;
  std::int64_t channel_ = 0;
  MPSSE::Variant variant_ = MPSSE::Variant::highSpeed;
  std::size_t packetSize_ = 512;
  Bytes pending_;  // answer bytes received and not yet read, from pendingStart_
  std::size_t pendingStart_ = 0;
  bool closed_ = false;
  bool unplugged_ = false;
};

}  // namespace quarnel
