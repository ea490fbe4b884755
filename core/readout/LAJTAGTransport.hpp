#pragma once
// Reads the analyzer through its JTAG data register by way of openocd.
// Every JTAG action is one Tcl text built by the typed scan builders and
// handed to the run function; nothing from the project reaches the text.

#include "readout/LATransport.hpp"
#include "jtag/TclRun.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace quarnel {

class LAJTAGTransport final : public LATransport {
 public:
  /// How long one Tcl round trip may take before the transport gives up.
  static constexpr std::chrono::milliseconds defaultRoundTripLimit{10'000};
  /// Scans per Tcl round trip while reading samples.
  static constexpr std::int64_t scansPerBatch = 64;

  /// `instruction` selects the analyzer's register (the layout's, 0x32
  /// without a JTAG record); `width` is the sample width.
  LAJTAGTransport(TclRun::Function run, std::uint32_t instruction, std::int64_t width,
                  std::chrono::milliseconds roundTripLimit = defaultRoundTripLimit);

  /// Selects the instruction and measures where replies and commands sit.
  std::expected<void, LATransportFailure> open(std::stop_token stop);

  std::expected<LAProtocol::Status, LATransportFailure> readStatus(std::stop_token stop) override;
  std::expected<void, LATransportFailure> sendCommand(std::stop_token stop) override;
  std::expected<std::vector<LAProtocol::Bytes>, LATransportFailure> readSamples(
      std::int64_t start, std::int64_t count, std::int64_t depth,
      const std::function<void(std::int64_t)>& progress, std::stop_token stop) override;

  std::int64_t dataBits() const { return dataBits_; }
  std::int64_t offset() const { return offset_; }
  std::int64_t inputDelay() const { return inputDelay_; }

 private:
  using Bytes = LAProtocol::Bytes;
  std::int64_t scanBits() const { return dataBits_ + 8; }
  Bytes placeCommand(std::uint8_t code, std::uint64_t address) const;
  std::expected<std::string, LATransportFailure> runScan(const std::string& text, const std::stop_token& stop);
  std::expected<Bytes, LATransportFailure> readReply(const std::string& reply) const;
  std::expected<Bytes, LATransportFailure> scanCommand(std::uint8_t code, const std::stop_token& stop);
  std::expected<Bytes, LATransportFailure> statusReply(const std::stop_token& stop);

  TclRun::Function run_;
  std::uint32_t instruction_;
  std::int64_t width_;
  std::int64_t dataBits_;
  std::chrono::milliseconds roundTripLimit_;
  std::int64_t offset_ = 0;
  std::int64_t inputDelay_ = 0;
  bool lastWasRead_ = true;
  std::mutex mutex_;  // one operation at a time
};

}  // namespace quarnel
