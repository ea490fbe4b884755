#pragma once
// A simulated FTDI chip behind the link's USB seam: it insists on the
// vendor-request order that enters MPSSE mode, executes the MPSSE command
// stream byte by byte against a chain of model TAPs, and packs its answers
// into USB packets each led by two status bytes, as the real chip does.
// Faults can be switched on; traffic is counted.

#include "jtag/FTDIUSBLink.hpp"
#include "jtag/MPSSE.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"
#include "jtag/simulated/SimulatedTime.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class SimulatedFTDI : public std::enable_shared_from_this<SimulatedFTDI> {
 public:
  /// Traffic as a USB analyser would count it.
  struct Counters {
    std::int64_t tckCycles = 0;
    std::int64_t outBytes = 0;  // bulk OUT payload
    std::int64_t inBytes = 0;   // answer bytes delivered, status bytes not counted
    std::int64_t bulkOuts = 0;
    /// Turns from writing to reading: a bulk IN that delivers answer bytes
    /// after a bulk OUT.
    std::int64_t roundTrips = 0;
  };
  struct ControlRequest {
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    friend bool operator==(const ControlRequest&, const ControlRequest&) = default;
  };

  /// Device 0 of `chain` is next to TDO.
  static std::shared_ptr<SimulatedFTDI> make(MPSSE::Variant variant, std::vector<SimulatedTAP> chain);

  /// A fresh transport for the link (one per open).
  std::unique_ptr<USBTransport> transport();
  /// Opens a real FTDIUSBLink over this chip.
  std::unique_ptr<FTDIUSBLink> openLink(std::int64_t channel = 0);
  /// An opener for callers that take one.
  FTDIUSBLink::Opener opener();

  // Faults.
  void setStuckTDO(std::optional<bool> level);
  /// Answers produced from now on are released only after `delay`.
  void setAnswerDelay(std::chrono::milliseconds delay);
  /// The chip swallows its answers.
  void setSilent(bool silent);
  /// The echo of invalid commands comes back as zeros.
  void setGarbledEcho(bool garbled);
  /// The device goes once this many more OUT bytes have been taken.
  void unplugAfterOutBytes(std::int64_t bytes);
  void unplug();
  void setClaimResult(USBTransport::Status status);

  /// The modelled time: every TCK clock advances it by the period the
  /// divisor gives. A board's parts share one time.
  std::shared_ptr<SimulatedTime> time() const;
  void setTime(std::shared_ptr<SimulatedTime> time);

  // What happened.
  Counters counters() const;
  void resetCounters();
  std::vector<ControlRequest> controlRequests() const;
  /// The payload of every bulk OUT request, in order.
  std::vector<Bytes> writes() const;
  void clearWrites();
  void setRecordWrites(bool record);
  /// Protocol faults of the host: wrong endpoints, indexes, lengths, order.
  std::vector<std::string> violations() const;
  bool inMPSSEMode() const;
  std::uint16_t divisor() const;
  bool released() const;
  const SimulatedTAP& tap(std::size_t index) const { return chain_[index]; }
  SimulatedTAP& tap(std::size_t index) { return chain_[index]; }
  MPSSE::Variant variant() const { return variant_; }

  // The seam, used by the transports it hands out.
  USBTransport::Result claim(std::int64_t channel);
  USBTransport::Result control(std::uint8_t requestType, std::uint8_t request,
                                       std::uint16_t value, std::uint16_t index);
  USBTransport::Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data);
  USBTransport::Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                      std::chrono::milliseconds timeout);
  bool isUnplugged() const;
  void release();
  std::size_t packetSize() const { return variant_ == MPSSE::Variant::highSpeed ? 512 : 64; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Segment {
    Clock::time_point release;
    Bytes bytes;
  };
  SimulatedFTDI(MPSSE::Variant variant, std::vector<SimulatedTAP> chain)
      : variant_(variant), chain_(std::move(chain)) {
    setDivisor(0);
  }

  void execute();
  std::size_t commandLength(std::size_t at) const;
  void runCommand(std::size_t at, std::size_t length);
  bool clockOnce(bool tms, bool tdi);
  /// Idle clocks: counted at once while every TAP stays put with TMS low.
  void clockIdle(std::int64_t clocks);
  void setDivisor(std::uint16_t divisor);
  void answer(std::uint8_t byte);
  std::size_t releasedBytes() const;
  void violation(std::string text);

  mutable std::mutex mutex_;
  MPSSE::Variant variant_;
  std::vector<SimulatedTAP> chain_;
  std::int64_t channel_ = 0;
  USBTransport::Status claimResult_ = USBTransport::Status::ok;
  bool claimed_ = false;
  std::size_t setupStep_ = 0;
  bool mpsse_ = false;
  Bytes commands_;  // command bytes not yet complete
  std::deque<Segment> answers_;
  Bytes answerBuffer_;  // answers of the bulk OUT being executed
  bool tms_ = true;
  bool tdi_ = false;
  std::uint16_t divisor_ = 0;
  std::shared_ptr<SimulatedTime> time_ = std::make_shared<SimulatedTime>();
  std::int64_t periodFemtoseconds_ = 0;
  std::optional<bool> stuckTDO_;
  std::chrono::milliseconds answerDelay_{0};
  bool silent_ = false;
  bool garbledEcho_ = false;
  std::optional<std::int64_t> unplugAfter_;
  bool unplugged_ = false;
  bool wroteSinceRead_ = false;
  bool recordWrites_ = true;
  Counters counters_;
  std::vector<ControlRequest> controls_;
  std::vector<Bytes> writes_;
  std::vector<std::string> violations_;
};

}  // namespace quarnel
