#pragma once
// What the configuration engines, the programmers and the chip identifier
// ask of a JTAG adapter. Scans address one target device; padding for the
// other devices of a chain is the implementation's business. Every
// operation leaves the TAP in Run-Test/Idle when it succeeds; after a
// failure callers start again with `resetTAP`.

#include "jtag/JTAGBits.hpp"
#include "jtag/JTAGScan.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace quarnel {

class JTAGScanning {
 public:
  /// What chain detection read: the IDCODE of every device from the one
  /// next to TDO (0 for a device with only a BYPASS bit) and the total
  /// instruction-register length.
  struct ChainReading {
    std::vector<std::uint32_t> idcodes;
    std::int64_t irLength = 0;
    friend bool operator==(const ChainReading&, const ChainReading&) = default;
  };
  template <class T>
  using Result = std::expected<T, JTAGScanFailure>;

  virtual ~JTAGScanning() = default;
  /// Prepares the adapter; afterwards TCK runs and the TAP is in Run-Test/Idle.
  virtual Result<void> open() = 0;
  /// Releases the adapter; never fails.
  virtual void close() = 0;
  virtual Result<void> resetTAP() = 0;
  virtual Result<ChainReading> detectChain() = 0;
  /// Instruction-register scan; the target's captured bits when `read`.
  virtual Result<Bytes> scanIR(std::span<const std::uint8_t> data, std::int64_t bits, bool read) = 0;
  virtual Result<Bytes> scanDR(std::span<const std::uint8_t> data, std::int64_t bits, bool read) = 0;
  /// The bits between TDI and TDO; none when not seen within the limit.
  virtual Result<std::optional<std::int64_t>> measureDRLength(std::int64_t maximumBits) = 0;
  /// `count` fresh captures of the target's data register.
  virtual Result<std::vector<Bytes>> sampleDR(std::int64_t bits, std::int64_t count) = 0;
  /// A data-register scan entered through Pause-DR.
  virtual Result<Bytes> scanDRThroughPause(std::span<const std::uint8_t> data, std::int64_t bits,
                                           bool read) = 0;
  virtual Result<void> idle(std::int64_t clocks) = 0;
};

}  // namespace quarnel
