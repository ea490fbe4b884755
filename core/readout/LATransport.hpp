#pragma once
// The readout interface that the JTAG and the UART transports implement;
// the capture run and the analyzer panel hold a transport only through it.

#include "readout/LAProtocol.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

/// Why a transport operation failed.
struct LATransportFailure {
  struct IO {
    std::string text;  ///< the underlying error
    std::string message() const { return "The link to the analyzer failed: " + text; }
    friend bool operator==(const IO&, const IO&) = default;
  };
  struct ProtocolError {
    LAProtocol::Failure failure;
    std::string message() const { return failure.message(); }
    friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
  };
  struct BadReply {
    std::string text;  ///< the raw answer, or what was expected
    std::string message() const { return "The analyzer's answer couldn't be read: " + text; }
    friend bool operator==(const BadReply&, const BadReply&) = default;
  };
  struct NoAnswer {
    std::string message() const { return "The analyzer didn't answer in time."; }
    friend bool operator==(const NoAnswer&, const NoAnswer&) = default;
  };
  /// The caller asked to stop: a status, not a fault of the link.
  struct Cancelled {
    std::string message() const { return "The analyzer read was cancelled."; }
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  std::variant<IO, ProtocolError, BadReply, NoAnswer, Cancelled> value;
  std::string message() const {
    return std::visit([](const auto& c) { return c.message(); }, value);
  }
  /// A readout protocol failure as the transport's.
  static LATransportFailure protocol(LAProtocol::Failure failure) { return {ProtocolError{std::move(failure)}}; }
  friend bool operator==(const LATransportFailure&, const LATransportFailure&) = default;
};

/// One readout link; implementations serialise their own requests. Every
/// operation ends within the transport's own time limits and gives
/// `cancelled` once `stop` is requested.
class LATransport {
 public:
  virtual ~LATransport() = default;
  virtual std::expected<LAProtocol::Status, LATransportFailure> readStatus(std::stop_token stop) = 0;
  /// Arms the analyzer and returns once the readout confirmed it.
  virtual std::expected<void, LATransportFailure> sendCommand(std::stop_token stop) = 0;
  /// `count` samples from `start`, wrapping at `depth`, each masked to the
  /// sample width; `progress` gets the samples read so far after each chunk.
  virtual std::expected<std::vector<LAProtocol::Bytes>, LATransportFailure> readSamples(
      std::int64_t start, std::int64_t count, std::int64_t depth,
      const std::function<void(std::int64_t)>& progress, std::stop_token stop) = 0;
};

}  // namespace quarnel
