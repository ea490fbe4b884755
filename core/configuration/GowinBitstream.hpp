#pragma once
// A Gowin ".fs" bitstream, read and checked before any hardware is
// touched: the configuration bytes exactly as the file spells them, the
// chip it was made for, and the sums the chip checks after a load.

#include "jtag/JTAGBits.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct GowinBitstream {
  struct Failure {
    /// A line is not a whole number of bytes of '0' and '1'; `line` counts
    /// the non-empty lines from 1.
    struct NotBinary {
      std::int64_t line = 0;
      friend bool operator==(const NotBinary&, const NotBinary&) = default;
    };
    struct Truncated {
      std::int64_t expected = 0;
      std::int64_t found = 0;
      friend bool operator==(const Truncated&, const Truncated&) = default;
    };
    /// Frame `frame` (from 0) is too short or fails its CRC.
    struct FrameCRC {
      std::int64_t frame = 0;
      friend bool operator==(const FrameCRC&, const FrameCRC&) = default;
    };
    struct UnknownDevice {
      std::uint32_t idcode = 0;
      friend bool operator==(const UnknownDevice&, const UnknownDevice&) = default;
    };
    struct Empty {
      friend bool operator==(const Empty&, const Empty&) = default;
    };
    struct NoHeader {
      friend bool operator==(const NoHeader&, const NoHeader&) = default;
    };
    struct NoIDCODE {
      friend bool operator==(const NoIDCODE&, const NoIDCODE&) = default;
    };
    struct Compressed {
      friend bool operator==(const Compressed&, const Compressed&) = default;
    };
    std::variant<NotBinary, Truncated, FrameCRC, UnknownDevice, Empty, NoHeader, NoIDCODE, Compressed> value;

    /// The plain form: `notBinary(line: 12)`, `empty`, `unknownDevice(2075)`.
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Every bit line of the file in order, nothing removed: what is shifted
  /// into the chip.
  Bytes stream;
  std::uint32_t idcode = 0;
  bool crcEnabled = false;
  std::int64_t frames = 0;
  /// The frame data as 16-bit words, summed modulo 65536.
  std::uint16_t checksum = 0;
  /// From the trailer's 0x0A line, when there is one.
  std::optional<std::uint16_t> usercode;

  static std::expected<GowinBitstream, Failure> parse(std::string_view text);

  /// Bits dropped from the front of each frame before summing, for the
  /// chips the reader knows (IDCODE compared without its version bits).
  static std::optional<int> leadingBits(std::uint32_t idcode);
  /// CRC-16/ARC, continuing from `crc` (0 to start).
  static std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

  friend bool operator==(const GowinBitstream&, const GowinBitstream&) = default;
};

}  // namespace quarnel
