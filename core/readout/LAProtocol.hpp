#pragma once
// The host's side of the analyzer readout protocol: status words, JTAG
// command words and their pipelining, UART replies. Pure functions over
// bit vectors held least significant bit first.

#include "instruments/LogicAnalyzerLayout.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct LAProtocol {
  using Bytes = std::vector<std::uint8_t>;

  /// A decoded status word.
  struct Status {
    std::int64_t version = 1;
    bool armed = false;
    bool doneToggle = false;
    std::int64_t triggerAddress = 0;
    std::int64_t preCount = 0;
    std::int64_t addressBits = 0;
    std::int64_t width = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };

  /// A protocol violation.
  struct Failure {
    struct UnsupportedVersion {
      std::int64_t version = 0;
      std::string message() const;
      friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
    };
    struct LayoutMismatch {
      std::int64_t width = 0;
      std::int64_t addressBits = 0;
      std::string message() const;
      friend bool operator==(const LayoutMismatch&, const LayoutMismatch&) = default;
    };
    struct ShortReply {
      std::int64_t expected = 0;
      std::int64_t got = 0;
      std::string message() const;
      friend bool operator==(const ShortReply&, const ShortReply&) = default;
    };
    struct UnexpectedReply {
      std::uint8_t byte = 0;
      std::string message() const;
      friend bool operator==(const UnexpectedReply&, const UnexpectedReply&) = default;
    };
    struct NoMagic {
      std::string message() const;
      friend bool operator==(const NoMagic&, const NoMagic&) = default;
    };
    /// A count or address from the board (or a layout) beyond what the
    /// build that made the layout can hold.
    struct OutOfRange {
      std::string field;
      std::int64_t value = 0;
      std::int64_t limit = 0;
      std::string message() const;
      friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
    };
    std::variant<UnsupportedVersion, LayoutMismatch, ShortReply, UnexpectedReply, NoMagic, OutOfRange> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Where a read after a capture starts, how many samples it takes and
  /// the ring's depth.
  struct Window {
    std::int64_t start = 0;
    std::int64_t count = 0;
    std::int64_t depth = 1;
    friend bool operator==(const Window&, const Window&) = default;
  };

  /// A status found in a JTAG reply, with its bit offset.
  struct Found {
    Status status;
    std::int64_t offset = 0;
    friend bool operator==(const Found&, const Found&) = default;
  };

  /// The command word as data-register bytes (bit count div 8 of them).
  static Bytes command(std::uint8_t code, std::uint64_t address, std::int64_t registerBits);
  /// `count` read commands from `start`, wrapping at `depth`, then a status command.
  static std::vector<Bytes> readCommands(std::int64_t start, std::int64_t count, std::int64_t depth,
                                         std::int64_t registerBits);
  /// The samples in the replies to `readCommands`; the first reply is dropped.
  static std::vector<Bytes> samplesFromReplies(const std::vector<Bytes>& replies, std::int64_t width,
                                               std::int64_t offset);
  /// Bits start … start + count - 1 moved down to bit 0.
  static Bytes bits(const Bytes& source, std::int64_t start, std::int64_t count);
  /// At most 64 bits from `start` as a number.
  static std::uint64_t word(const Bytes& source, std::int64_t start, std::int64_t count);
  /// The 64-bit status word with the composition the readout cores use.
  static std::uint64_t statusWord(const Status& status);
  static std::expected<Status, Failure> decodeStatus(std::uint64_t word);
  static std::expected<Found, Failure> findStatus(const Bytes& reply, std::int64_t bitCount);
  static std::expected<void, Failure> checkLayout(const LogicAnalyzerLayout& layout, const Status& status);
  static Window readWindow(const Status& status, const LogicAnalyzerLayout& layout);
  /// The most address bits a readout can carry (the UART's three address bytes).
  static constexpr std::int64_t maximumAddressBits = 24;
  /// The board's pre count and trigger address checked against the layout's
  /// depth and pre-trigger count, before they size a read.
  static std::expected<void, Failure> checkWindow(const LogicAnalyzerLayout& layout, const Status& status);
  static Bytes threeBytes(std::int64_t value);
  static std::expected<void, Failure> checkAcknowledge(const Bytes& reply);
  static std::expected<std::vector<Bytes>, Failure> splitSamples(const Bytes& reply, std::int64_t width,
                                                                 std::int64_t count);
};

}  // namespace quarnel
