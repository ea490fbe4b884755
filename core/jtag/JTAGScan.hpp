#pragma once
// The TAP operations that can be queued as one batch, and the failures that
// every JTAG layer, from the USB link up to the configuration engines,
// reports.

#include "jtag/JTAGBits.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace quarnel {

struct JTAGScan {
  /// Shift `bits` bits of `data` through the target's instruction register.
  struct IR {
    Bytes data;
    std::int64_t bits = 0;
    friend bool operator==(const IR&, const IR&) = default;
  };
  /// The same through its data register.
  struct DR {
    Bytes data;
    std::int64_t bits = 0;
    friend bool operator==(const DR&, const DR&) = default;
  };
  /// A data-register shift entered through Pause-DR; with `read` its
  /// captured bits come back from the batch.
  struct DRThroughPause {
    Bytes data;
    std::int64_t bits = 0;
    bool read = false;
    friend bool operator==(const DRThroughPause&, const DRThroughPause&) = default;
  };
  /// TCK cycles in Run-Test/Idle.
  struct Idle {
    std::int64_t clocks = 0;
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  std::variant<IR, DR, DRThroughPause, Idle> value;

  static JTAGScan ir(Bytes data, std::int64_t bits) { return {IR{std::move(data), bits}}; }
  static JTAGScan dr(Bytes data, std::int64_t bits) { return {DR{std::move(data), bits}}; }
  static JTAGScan drThroughPause(Bytes data, std::int64_t bits, bool read = false) {
    return {DRThroughPause{std::move(data), bits, read}};
  }
  static JTAGScan idle(std::int64_t clocks) { return {Idle{clocks}}; }
  friend bool operator==(const JTAGScan&, const JTAGScan&) = default;
};

struct JTAGScanFailure {
  /// The transfer to or from the adapter failed; `text` is a whole sentence.
  struct Link {
    std::string text;
    std::string message() const;
    friend bool operator==(const Link&, const Link&) = default;
  };
  /// TDO kept one level while known patterns were shifted.
  struct TDOStuck {
    bool high = false;
    std::string message() const;
    friend bool operator==(const TDOStuck&, const TDOStuck&) = default;
  };
  /// The adapter answered bytes the protocol does not allow; `text` names them.
  struct UnexpectedAnswer {
    std::string text;
    std::string message() const;
    friend bool operator==(const UnexpectedAnswer&, const UnexpectedAnswer&) = default;
  };
  /// The adapter did not return the expected bytes in time.
  struct Timeout {
    std::string message() const;
    friend bool operator==(const Timeout&, const Timeout&) = default;
  };
  std::variant<Link, TDOStuck, UnexpectedAnswer, Timeout, Cancelled> value;

  static JTAGScanFailure link(std::string text) { return {Link{std::move(text)}}; }
  static JTAGScanFailure tdoStuck(bool high) { return {TDOStuck{high}}; }
  static JTAGScanFailure unexpectedAnswer(std::string text) {
    return {UnexpectedAnswer{std::move(text)}};
  }
  static JTAGScanFailure timeout() { return {Timeout{}}; }
  static JTAGScanFailure cancelled() { return {Cancelled{}}; }

  bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }
  std::string message() const;
  /// The plain form: `link("closed")`, `tdoStuck(high: true)`,
  /// `unexpectedAnswer("sync answered 0000")`, `timeout`, `cancelled`.
  std::string text() const;
  friend bool operator==(const JTAGScanFailure&, const JTAGScanFailure&) = default;
};

}  // namespace quarnel
