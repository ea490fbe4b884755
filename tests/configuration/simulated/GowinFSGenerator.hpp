#pragma once
// Writes Gowin ".fs" texts for the tests and benchmarks: three lines ahead
// of the header, a header with IDCODE, options, an uninterpreted and a
// 0xD2 line, frames with their CRCs and trailing bytes, and a trailer
// carrying the usercode. The CRC and the checksum are computed here bit by
// bit, apart from the reader's own code, so that each checks the other.

#include "jtag/JTAGBits.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

struct GowinFSGenerator {
  std::uint32_t idcode = 0x1100481B;
  std::int64_t frames = 8;
  /// Data bytes per frame, before the CRC and the six trailing bytes.
  std::int64_t frameData = 24;
  bool crc = true;
  bool compressed = false;
  std::optional<std::uint16_t> usercode = 0xABCD;
  std::uint32_t seed = 1;

  /// The bit lines in file order (header from line 3, frames after it).
  std::vector<Bytes> lines() const;
  /// Index in `lines()` of the first frame.
  static constexpr std::size_t firstFrame = 8;

  /// The lines as a file, with a comment line at the top.
  static std::string text(const std::vector<Bytes>& lines);
  std::string text() const { return text(lines()); }
  /// All lines joined: what the chip is sent.
  static Bytes stream(const std::vector<Bytes>& lines);
  /// The frames' 16-bit word sum, for `leading` bits dropped per frame.
  std::uint16_t checksum(const std::vector<Bytes>& lines, int leading) const;
  /// CRC-16/ARC, bit by bit.
  static std::uint16_t crc16(const Bytes& bytes);
  /// Recomputes every frame's CRC after the lines were changed.
  void sealFrames(std::vector<Bytes>& lines) const;
};

}  // namespace quarnel::test
