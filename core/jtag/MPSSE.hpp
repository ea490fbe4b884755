#pragma once
// Command streams for an FTDI chip's MPSSE engine. A Program collects the
// command bytes of a whole sequence of TAP moves and shifts and records, for
// every answer byte the chip will return, which capture it belongs to, so
// that one USB read is cut back into the captured bit vectors without
// parsing the commands again (FTDI application note AN_108).

#include "jtag/JTAGBits.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

struct MPSSE {
  enum class Variant {
    /// FT2232H class: 30 MHz base, clock-only commands, 65,536-byte shifts.
    highSpeed,
    /// FT2232C/D class: 6 MHz base, no clock-only commands, 61-byte shifts.
    fullSpeed,
  };

  struct Program {
    /// What one answer byte carries.
    struct Read {
      std::int32_t capture = 0;
      /// 8: a whole byte, bit 0 first; 1 to 7: that many bits in the top
      /// positions of the byte (the first at bit 8 - count).
      std::uint8_t count = 8;
      friend bool operator==(const Read&, const Read&) = default;
    };

    Bytes bytes;
    std::vector<Read> reads;
    /// Bits per capture; a capture is named by its index here.
    std::vector<std::int64_t> captures;
    Variant variant = Variant::highSpeed;

    explicit Program(Variant variant = Variant::highSpeed) : variant(variant) {}

    /// TMS clocks; TDI is `tdi`, else held high on full-speed chips and low
    /// on high-speed ones.
    void clockTMS(const std::vector<bool>& tms, std::optional<bool> tdi = std::nullopt);
    /// Shifts the first `bits` bits of `data` through TDI. With `read` the
    /// captured bits form a new capture whose index is returned; with `exit`
    /// the last bit goes with TMS high and the TAP moves on to Run-Test/Idle.
    std::optional<std::int64_t> shift(std::span<const std::uint8_t> data, std::int64_t bits,
                                      bool read, bool exit);
    /// TCK cycles that stay in Run-Test/Idle.
    void idleClocks(std::int64_t clocks);
    /// The captured vectors, one per capture; `answer` holds one byte per read.
    std::vector<Bytes> decode(std::span<const std::uint8_t> answer) const;

    friend bool operator==(const Program&, const Program&) = default;
  };

  /// The divisor for `hertz` and the frequency it reaches: never faster
  /// than asked, except that requests above the base give the base.
  static std::pair<std::uint16_t, std::uint32_t> clockDivisor(std::uint32_t hertz, Variant variant);
  static Bytes divisorCommand(std::uint16_t value);
  /// Clock mode and GPIO set-up after entering MPSSE mode.
  static Bytes setupCommand(std::uint8_t value, std::uint8_t direction, Variant variant);
  /// Each byte as two lower-case hexadecimal digits.
  static std::vector<std::string> hexDump(std::span<const std::uint8_t> data);

  // Opcodes the programs and the driver use.
  static constexpr std::uint8_t writeBytes = 0x19;
  static constexpr std::uint8_t readWriteBytes = 0x39;
  static constexpr std::uint8_t writeBits = 0x1B;
  static constexpr std::uint8_t readWriteBits = 0x3B;
  static constexpr std::uint8_t writeTMS = 0x4B;
  static constexpr std::uint8_t readWriteTMS = 0x6B;
  static constexpr std::uint8_t clockBits = 0x8E;
  static constexpr std::uint8_t clockBytes = 0x8F;
  static constexpr std::uint8_t setDivisor = 0x86;
  static constexpr std::uint8_t sendImmediate = 0x87;
  static constexpr std::uint8_t divideBy5Off = 0x8A;
  static constexpr std::uint8_t adaptiveOff = 0x97;
  static constexpr std::uint8_t threePhaseOff = 0x8D;
  static constexpr std::uint8_t loopbackOff = 0x85;
  static constexpr std::uint8_t setLowByte = 0x80;
  static constexpr std::uint8_t setHighByte = 0x82;
  /// An invalid command the chip echoes as 0xFA and itself.
  static constexpr std::uint8_t bogus = 0xAA;
  static constexpr std::uint8_t badCommand = 0xFA;

  /// Longest byte shift of one command, and longest TMS run.
  static std::int64_t maxShiftBytes(Variant variant) {
    return variant == Variant::highSpeed ? 65536 : 61;
  }
  static std::size_t maxTMSRun(Variant variant) { return variant == Variant::highSpeed ? 6 : 5; }
};

}  // namespace quarnel
