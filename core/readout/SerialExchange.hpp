#pragma once
// One send-and-collect exchange on a serial port: the request, the
// collector that decides when to stop (an awaited byte sequence, enough
// bytes, a quiet line, or time), its result, and the two ways user text
// becomes bytes (backslash escapes with a line ending, and hex digits).
// Plain values; the serial session drives them.

#include "support/Json.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct SerialExchange {
  using Bytes = std::vector<std::uint8_t>;
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::milliseconds;

  /// What follows a typed line.
  enum class LineEnding { none, lf, cr, crlf };
  /// Why collecting stopped.
  enum class Stop { until, maxBytes, quiet, time };

  /// The longest an exchange collects, whatever its request asks.
  static constexpr Duration timeCap{30'000};

  struct Request {
    Bytes send;  ///< written first; empty: only listen
    Duration time{2000};
    std::optional<Bytes> until;  ///< empty counts as absent
    std::int64_t maxBytes = 65536;
    std::optional<Duration> quiet;
    Duration timeLimit() const { return std::min(time, timeCap); }
    friend bool operator==(const Request&, const Request&) = default;
  };

  struct Result {
    Bytes sent;
    Bytes received;
    Stop stop = Stop::time;
    std::chrono::microseconds elapsed{0};
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// The state of one exchange from the moment collecting begins.
  struct Collector {
    Request request;
    Clock::time_point started;
    Bytes received;
    std::optional<Stop> stop;
    std::optional<Clock::time_point> lastByte;

    Collector(Request request, Clock::time_point now) : request(std::move(request)), started(now) {}
    /// The next instant the collector must be looked at.
    Clock::time_point deadline() const;
    /// Takes a chunk (possibly empty); true once finished.
    bool receive(std::span<const std::uint8_t> chunk, Clock::time_point now);
    /// As `receive` for a moment when nothing arrived.
    bool checkTime(Clock::time_point now);
    /// The result, `time` when it ended without a stop.
    Result result(Clock::time_point now) const;
  };

  /// The text with \\, \n, \r, \t and \xNN resolved (any other backslash
  /// stays one), as UTF-8, then the line ending.
  static Bytes bytesToSend(std::string_view text, LineEnding ending);
  /// "48 65:6c,0x6F": the bytes of the hex digits; none for an odd number
  /// of digits or a character that is no digit.
  static std::optional<Bytes> bytesFromHex(std::string_view text);
  static Bytes lineEndingBytes(LineEnding ending);
};

/// Whether `sequence` occurs in `bytes` as one run; an empty one always does.
bool containsByteSequence(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> sequence);

constexpr auto jsonNames(SerialExchange::LineEnding) {
  using E = SerialExchange::LineEnding;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::none, "none"}, P{E::lf, "lf"}, P{E::cr, "cr"}, P{E::crlf, "crlf"}};
}

constexpr auto jsonNames(SerialExchange::Stop) {
  using E = SerialExchange::Stop;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::until, "until"}, P{E::maxBytes, "maxBytes"}, P{E::quiet, "quiet"}, P{E::time, "time"}};
}

}  // namespace quarnel
