#pragma once
// Reads the analyzer through its UART readout over a serial port: "S" for
// the status, "A" to arm, "R" with address and count for samples.

#include "readout/LATransport.hpp"
#include "support/SerialPort.hpp"

#include <chrono>
#include <mutex>

namespace quarnel {

class LAUARTTransport final : public LATransport {
 public:
  /// Samples per exchange.
  static constexpr std::int64_t chunkSamples = 1024;

  /// `port` is open at the build's baud rate and outlives the transport.
  LAUARTTransport(SerialPort& port, std::int64_t width);

  /// One exchange: discard stale input, write the request, read `answer` bytes.
  std::expected<LAProtocol::Bytes, LATransportFailure> exchange(const LAProtocol::Bytes& request,
                                                                std::int64_t answer, const std::stop_token& stop);

  std::expected<LAProtocol::Status, LATransportFailure> readStatus(std::stop_token stop) override;
  std::expected<void, LATransportFailure> sendCommand(std::stop_token stop) override;
  std::expected<std::vector<LAProtocol::Bytes>, LATransportFailure> readSamples(
      std::int64_t start, std::int64_t count, std::int64_t depth,
      const std::function<void(std::int64_t)>& progress, std::stop_token stop) override;

 private:
  SerialPort& port_;
  std::int64_t width_;
  std::mutex mutex_;
};

}  // namespace quarnel
