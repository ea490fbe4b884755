#pragma once
// The USB calls a device link makes, as a seam: `LibUSBTransport` makes
// them with libusb, the tests put simulated devices behind it, so a link's
// own rules (endpoints, packet handling, deadlines, error mapping) run
// unchanged in both. One transport serves one interface of one device; its
// user calls it from one thread at a time, apart from the continuous read,
// which delivers on a thread of the transport's own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <span>
#include <string>

namespace quarnel {

class USBTransport {
 public:
  enum class Status { ok, timeout, noDevice, notFound, busy, access, other };
  struct Result {
    Status status = Status::ok;
    /// Bytes moved, also on a timeout that cut a transfer short.
    std::size_t transferred = 0;
    /// The library's name of an `other` error.
    std::string detail;
  };

  /// Where a continuous read delivers: every chunk in the order the device
  /// sent it, then at most once the status that stopped the reading.
  struct Reading {
    std::function<void(std::span<const std::uint8_t>)> chunk;
    std::function<void(const Result&)> failed;
  };

  virtual ~USBTransport() { stopReading(); }
  /// Opens the device and takes interface `number` for this process alone,
  /// detaching a kernel driver that holds it.
  virtual Result claim(std::int64_t number) = 0;
  /// The device's release number (bcdDevice); 0 when unknown.
  virtual std::uint16_t bcdDevice() = 0;
  /// The endpoint's largest packet; 0 when unknown.
  virtual std::size_t maxPacketSize(std::uint8_t endpoint) = 0;
  virtual Result control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::chrono::milliseconds timeout) = 0;
  virtual Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                         std::chrono::milliseconds timeout) = 0;
  virtual Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                        std::chrono::milliseconds timeout) = 0;
  /// Keeps up to `inFlight` reads of `size` bytes pending on `endpoint`
  /// until `stopReading`, so that the device never waits for the host.
  /// This form reads one slice at a time on a thread of its own; a
  /// transport that can queue reads does so.
  virtual Result startReading(std::uint8_t endpoint, std::size_t size, std::size_t inFlight, Reading reading);
  /// Returns once no delivery runs or will run; harmless when repeated.
  /// Never called from a delivery.
  virtual void stopReading();
  /// Whether the device has gone since `claim` (a request answered "no device").
  virtual bool unplugged() = 0;
  /// Releases the interface and the device; harmless when repeated.
  virtual void close() = 0;

 private:
  std::jthread reader_;
};

}  // namespace quarnel
