#pragma once
// A simulated vxJTAG adapter behind the ByteLink the real client uses: it
// decodes request frames, answers getInfo, setTCK, chainDetect, batch and
// the stream commands, runs scans on a chain of model TAPs, and injects
// refusals, split, garbage, wrong-code, late and lost replies, stream
// frames and disconnects. It counts bytes and writes.

#include "jtag/ByteLink.hpp"
#include "jtag/VXJTAG.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace quarnel {

class SimulatedVXJTAG final : public ByteLink {
 public:
  /// Device 0 of `chain` is next to TDO.
  explicit SimulatedVXJTAG(std::vector<SimulatedTAP> chain, std::uint32_t capabilities = 1u << 5);

  std::expected<void, Failure> send(std::span<const std::uint8_t> bytes) override;
  std::expected<std::optional<Bytes>, Failure> nextChunk() override;
  void close() override;

  /// The next chunk within `wait` for a USB transport in front of the
  /// adapter: at most `limit` bytes (the rest stays queued); none when
  /// nothing came.
  std::optional<Bytes> takeChunk(std::chrono::milliseconds wait, std::size_t limit);
  bool isUnplugged() const;

  enum class Fault { none, refuse, split, garbage, wrongCode, late, lost, failWrite };
  /// The reply to the next request takes this fault; `refuse` uses `status`.
  void injectNext(Fault fault, std::uint8_t status = VXJTAG::stuckTDOStatus);
  /// Sends the replies held back by `late`.
  void releaseLateReplies();
  /// Sends an unasked frame (stream frames).
  void push(const VXJTAG::Frame& frame);
  /// While a boundary-register stream runs (bsrStreamStart after
  /// chainConfig and bsrConfig): captures the active device's SAMPLE
  /// register `count` times through the chain, 1 ms apart on the adapter's
  /// clock, and sends the frames the stream's mode asks for: a whole
  /// register each time, or in the cell-mask mode one whole register and
  /// then the watched cells that changed, with the running capture count.
  /// `dropped` is written into every frame. Gives the frames sent.
  std::int64_t streamCaptures(std::int64_t count, std::uint32_t dropped = 0);
  bool isStreaming() const;
  /// The adapter vanishes: the chunk stream ends with `unplugged`.
  void unplug();

  struct Counters {
    std::int64_t bytesSent = 0;
    std::int64_t writes = 0;
    std::int64_t requests = 0;
    std::vector<std::uint8_t> sequences;
    std::vector<std::int64_t> writeSizes;
    /// Requests that waited for a reply (pipelined scans do not).
    std::int64_t roundTrips = 0;
  };
  Counters counters() const;
  std::uint32_t appliedTCK() const;

 private:
  Bytes answer(const VXJTAG::Frame& request);
  /// The captured bits (none asked for: empty); none for a malformed scan.
  std::optional<Bytes> scan(bool instruction, std::span<const std::uint8_t> payload);
  void deliver(Bytes chunk);

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<SimulatedTAP> chain_;
  std::uint32_t capabilities_;
  std::uint32_t tck_ = 0;
  VXJTAG::FrameReader reader_;
  std::deque<Bytes> inbound_;
  std::vector<Bytes> late_;
  Fault fault_ = Fault::none;
  std::uint8_t refusal_ = 0;
  struct Sampler {
    std::int64_t length = 0;
    std::uint32_t sample = 0;
    std::uint32_t mask = 0;
    std::vector<std::uint8_t> setup;
  };
  std::optional<Sampler> sampler_;
  std::int64_t activeDevice_ = 0;
  std::optional<std::uint8_t> streamMode_;
  std::vector<std::int64_t> watched_;
  std::optional<std::vector<bool>> lastSent_;
  std::uint32_t captures_ = 0;
  std::uint64_t microseconds_ = 0;
  std::vector<bool> sampleOnce();
  bool closed_ = false;
  bool unplugged_ = false;
  Counters counters_;
};

}  // namespace quarnel
