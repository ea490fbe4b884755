#pragma once
// JTAG through one FTDI MPSSE channel. Every TAP operation becomes one
// MPSSE program: one USB write, and one read when it captures. Scans are
// padded for the other devices of `chain`, so callers address the target
// as if it were alone.
//
// Whole operations are serialised by one lock, so a scan or a stream is
// never interleaved with another caller's; each user still makes its own
// driver and closes it at the end.

#include "jtag/JTAGChain.hpp"
#include "jtag/JTAGScanning.hpp"
#include "jtag/MPSSE.hpp"
#include "jtag/MPSSELink.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quarnel {

class MPSSEJTAG final : public JTAGScanning {
 public:
  /// A scan padded for the chain, and where the target's bits sit in it.
  struct Padded {
    Bytes data;
    std::int64_t bits = 0;
    std::int64_t offset = 0;
    friend bool operator==(const Padded&, const Padded&) = default;
  };
  /// Bytes shifted so far and the total, after every piece of a stream.
  using Progress = std::function<void(std::int64_t doneBytes, std::int64_t totalBytes)>;

  /// Sends nothing until `open`. `value` and `direction` are the low GPIO
  /// byte set at open; `timeout` the base of every answer's deadline.
  explicit MPSSEJTAG(std::unique_ptr<MPSSELink> link, std::uint8_t value = 0x08,
                     std::uint8_t direction = 0x0B,
                     std::chrono::nanoseconds timeout = std::chrono::seconds(2),
                     std::optional<JTAGChain> chain = std::nullopt, std::uint32_t hertz = 0,
                     std::int64_t pieceBytes = 65536);

  /// Resets the channel, enters MPSSE mode, checks that the chip echoes an
  /// invalid command, sets the pins and TCK to 1 MHz and resets the TAP.
  Result<void> open() override;
  /// Leaves MPSSE mode (a failure there is ignored) and closes the link.
  void close() override;
  Result<void> resetTAP() override;
  Result<ChainReading> detectChain() override;
  Result<Bytes> scanIR(std::span<const std::uint8_t> data, std::int64_t bits, bool read) override;
  Result<Bytes> scanDR(std::span<const std::uint8_t> data, std::int64_t bits, bool read) override;
  Result<std::optional<std::int64_t>> measureDRLength(std::int64_t maximumBits) override;
  Result<std::vector<Bytes>> sampleDR(std::int64_t bits, std::int64_t count) override;
  Result<Bytes> scanDRThroughPause(std::span<const std::uint8_t> data, std::int64_t bits,
                                   bool read) override;
  Result<void> idle(std::int64_t clocks) override;

  /// Executes a program and returns its captures, one per capture.
  Result<std::vector<Bytes>> run(const MPSSE::Program& program);
  /// The scans in order, in programs of about 64 KiB; only the scans that
  /// read give captures, in their order. A stop between two programs fails
  /// with `cancelled`.
  Result<std::vector<Bytes>> runScans(const std::vector<JTAGScan>& scans, std::stop_token stop = {});
  /// Shifts a long stream into the target's data register in pieces of
  /// `pieceBytes`, reporting after each. A stop between pieces takes the
  /// TAP back to Run-Test/Idle and fails with `cancelled`.
  Result<void> streamDR(std::span<const std::uint8_t> data, std::int64_t bits,
                        const Progress& progress, std::int64_t totalBits,
                        std::stop_token stop = {});
  /// The scan with ones for every other device of the chain: their whole
  /// instruction register (BYPASS) for `ir`, their bypass bit otherwise.
  Padded padForChain(std::span<const std::uint8_t> data, std::int64_t bits, bool ir) const;

  std::optional<JTAGChain> chain() const;
  void setChain(std::optional<JTAGChain> chain);
  /// The TCK frequency in force; callers that send their own divisor
  /// command through `link()` set what it reached.
  std::uint32_t hertz() const;
  void setHertz(std::uint32_t hertz);
  MPSSE::Variant variant() const { return variant_; }
  /// The link, for the divisor command of callers that change TCK.
  MPSSELink& link() { return *link_; }

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;
  Result<std::vector<Bytes>> execute(MPSSE::Program program);
  Result<void> runMoves(const std::vector<bool>& tms);
  Result<Bytes> scan(std::span<const std::uint8_t> data, std::int64_t bits, bool read, bool ir,
                     const std::vector<std::vector<bool>>& path);
  Result<void> syncCheck();
  Result<void> inStep();
  MPSSE::Program program() const { return MPSSE::Program(variant_); }

  mutable std::recursive_mutex mutex_;
  std::unique_ptr<MPSSELink> link_;
  MPSSE::Variant variant_;
  std::uint8_t value_;
  std::uint8_t direction_;
  std::chrono::nanoseconds timeout_;
  std::optional<JTAGChain> chain_;
  std::uint32_t hertz_;
  std::int64_t pieceBytes_;
  // After a read timed out, answer bytes may still be on their way; the
  // next operation first brings the link back in step (see inStep).
  std::optional<std::int64_t> staleAnswer_;
  bool outOfStep_ = false;
};

}  // namespace quarnel
