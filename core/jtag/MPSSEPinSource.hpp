#pragma once
// The pin source over a board's FTDI chip driven directly: SAMPLE is loaded
// once, then every batch of 16 captures of the boundary register is one
// `sampleDR` of the MPSSE driver, handed out one reading per call.

#include "jtag/FTDIUSBLink.hpp"
#include "jtag/JTAGChain.hpp"
#include "jtag/JTAGScan.hpp"
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/PinSource.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <variant>

namespace quarnel {

class MPSSEPinSource final : public PinSource {
 public:
  struct Failure {
    struct Link {
      FTDIUSBLink::Failure failure;
      friend bool operator==(const Link&, const Link&) = default;
    };
    struct Scan {
      JTAGScanFailure failure;
      friend bool operator==(const Scan&, const Scan&) = default;
    };
    struct Chain {
      JTAGChain::Failure failure;
      friend bool operator==(const Chain&, const Chain&) = default;
    };
    struct NoSampleInstruction {
      friend bool operator==(const NoSampleInstruction&, const NoSampleInstruction&) = default;
    };
    std::variant<Link, Scan, Chain, NoSampleInstruction> value;
    /// For the user, with advice.
    std::string message() const;
    /// For an agent: the cause.
    std::string agentMessage() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static constexpr std::int64_t batch = 16;

  /// A route and a device, and a probe that openocd doesn't reach over the
  /// network.
  static bool supports(const PinMonitorSetup& setup);
  /// Opens the FTDI channel, sets up the chain and loads SAMPLE; nothing
  /// stays open when it fails.
  static std::expected<std::unique_ptr<MPSSEPinSource>, Failure> sample(const PinMonitorSetup& setup,
                                                                        const FTDIUSBLink::Opener& open);
  /// The capture's bits lined up with the BSDL's register: a shorter chip
  /// register leaves the first cells false, a longer one drops its first bits.
  static std::vector<bool> alignedBits(std::span<const std::uint8_t> capture, std::int64_t chipLength,
                                       std::int64_t fileLength);

  std::optional<std::uint32_t> foundIDCODE() const override { return foundIDCODE_; }
  std::expected<PinReading, PinSourceFailure> nextSample(std::stop_token stop) override;
  void close() override;

  std::int64_t fileLength() const { return fileLength_; }
  std::int64_t chipLength() const { return chipLength_; }

  MPSSEPinSource(std::optional<std::uint32_t> found, std::int64_t fileLength, std::int64_t chipLength,
                 std::unique_ptr<MPSSEJTAG> jtag);

 private:
  double seconds() const;

  std::optional<std::uint32_t> foundIDCODE_;
  std::int64_t fileLength_;
  std::int64_t chipLength_;
  std::unique_ptr<MPSSEJTAG> jtag_;
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
  std::deque<PinReading> pending_;
};

}  // namespace quarnel
