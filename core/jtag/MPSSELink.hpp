#pragma once
// The byte pipe below the MPSSE driver: one FTDI channel in MPSSE mode.
// FTDIUSBLink is the real one; the tests put a simulated chip behind it.

#include "jtag/JTAGBits.hpp"
#include "jtag/JTAGScan.hpp"
#include "jtag/MPSSE.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>

namespace quarnel {

class MPSSELink {
 public:
  virtual ~MPSSELink() = default;
  /// An FTDI vendor request (reset, purge, latency, bit mode).
  virtual std::expected<void, JTAGScanFailure> control(std::uint8_t request,
                                                       std::uint16_t value) = 0;
  /// MPSSE command bytes, in order; the engines send the divisor command
  /// through here too.
  virtual std::expected<void, JTAGScanFailure> write(std::span<const std::uint8_t> bytes) = 0;
  /// Exactly `count` answer bytes, or `timeout` when they do not arrive
  /// within `timeout`.
  virtual std::expected<Bytes, JTAGScanFailure> read(std::int64_t count,
                                                     std::chrono::nanoseconds timeout) = 0;
  /// Releases the channel; harmless when repeated or after unplugging.
  virtual void close() = 0;
  virtual MPSSE::Variant variant() const = 0;
};

}  // namespace quarnel
