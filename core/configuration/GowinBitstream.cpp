/*
 * Reads the text of a Gowin bitstream into bytes, checks its header and frame CRCs and works out
 * its checksum. The text is first split into lines; comments and blank lines are dropped and the
 * rest go into one byte vector, with a list of where each line lies. Those lines are then walked
 * in order: the header up to the 0x3B line, the frames it announces, and the trailer from its end.
 * The CRC runs on from the header into the first frame, so the header has to be read first.
 */
#include "configuration/GowinBitstream.hpp"

#include "support/Failure.hpp"

#include <fmt/format.h>

#include <array>

namespace quarnel {
namespace {

using Failure = GowinBitstream::Failure;

// A bit line's place in `stream`.
struct Line {
  std::size_t start = 0;
  std::size_t size = 0;
};

unsigned char at(std::string_view text, std::size_t i) {
  // Reading past the end gives 0, which lets the tests for longer sequences look ahead without a
  // length check, as 0 is not a byte they look for.
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// Length of the line separator at `i`, 0 when there is none.
std::size_t separatorAt(std::string_view text, std::size_t i) {
  const unsigned char c = at(text, i);
  // CR LF counts as two separators with an empty piece between them, which readLines skips.
  if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C) return 1;
  if (c == 0xC2 && at(text, i + 1) == 0x85) return 2;  // next line
  if (c == 0xE2 && at(text, i + 1) == 0x80 && (at(text, i + 2) == 0xA8 || at(text, i + 2) == 0xA9)) return 3;
  return 0;
}

// Length of the blank (not a line end) starting at `i`, 0 when there is none.
std::size_t blankAt(std::string_view text, std::size_t i) {
  const unsigned char c = at(text, i);
  if (c == ' ' || c == '\t') return 1;
  if (c == 0xC2 && at(text, i + 1) == 0xA0) return 2;
  if (c == 0xE1 && at(text, i + 1) == 0x9A && at(text, i + 2) == 0x80) return 3;
  if (c == 0xE3 && at(text, i + 1) == 0x80 && at(text, i + 2) == 0x80) return 3;
  // The spaces U+2000 to U+200A, U+202F and U+205F. U+2028 and U+2029 share the first two bytes of
  // some of these but are line ends, so they must not match here.
  if (c == 0xE2) {
    const unsigned char b = at(text, i + 1), d = at(text, i + 2);
    if (b == 0x80 && (d <= 0x8A || d == 0xAF) && d >= 0x80) return 3;
    if (b == 0x81 && d == 0x9F) return 3;
  }
  return 0;
}

// The length of `piece` without its trailing blanks.
std::size_t trimmedEnd(std::string_view piece) {
  std::size_t end = piece.size();
  // blankAt looks forwards, so the test steps back two or three bytes and asks for a blank of just
  // that length. Anything else could cut into another character.
  while (end > 0) {
    const unsigned char c = at(piece, end - 1);
    if (c == ' ' || c == '\t') --end;
    else if (end >= 2 && blankAt(piece, end - 2) == 2) end -= 2;
    else if (end >= 3 && blankAt(piece, end - 3) == 3) end -= 3;
    else break;
  }
  return end;
}

// Appends the bytes the '0'/'1' characters of `line` spell; false when the
// line is not whole bytes of them.
bool appendBits(std::string_view line, Bytes& out) {
  if (line.size() % 8 != 0) return false;
  for (std::size_t i = 0; i < line.size(); i += 8) {
    std::uint8_t byte = 0;
    unsigned bad = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      // For '0' and '1' the difference is 0 or 1, so bad stays at most 1. A '2' makes it 2, and a
      // character below '0' wraps to a large unsigned value.
      const unsigned d = static_cast<unsigned char>(line[i + k]) - '0';
      bad |= d;
      byte = std::uint8_t(byte << 1 | (d & 1));
    }
    if (bad > 1) return false;
    out.push_back(byte);
  }
  return true;
}

// Splits, trims and converts the text: every bit line in `stream`, their
// places in `lines`.
std::expected<void, Failure> readLines(std::string_view text, Bytes& stream, std::vector<Line>& lines) {
  stream.reserve(text.size() / 8 + 1);
  std::int64_t number = 0;
  std::optional<std::int64_t> firstBad;
  bool any = false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    std::size_t separator = 0;
    while (end < text.size() && (separator = separatorAt(text, end)) == 0) ++end;
    const std::string_view piece = text.substr(i, end - i);
    i = end + separator;
    if (piece.empty()) continue;
    // Counted before comments and blank lines are dropped, so the number can be found again in the
    // text.
    ++number;
    std::size_t begin = 0;
    for (std::size_t n; (n = blankAt(piece, begin)) != 0;) begin += n;
    const std::string_view line = piece.substr(begin, trimmedEnd(piece.substr(begin)));
    if (line.empty() || line.front() == '/') continue;
    any = true;
    if (firstBad) continue;
    const std::size_t start = stream.size();
    if (!appendBits(line, stream)) {
      firstBad = number;
      continue;
    }
    lines.push_back({start, stream.size() - start});
  }
  if (!any) return std::unexpected(Failure{Failure::Empty{}});
  if (firstBad) return std::unexpected(Failure{Failure::NotBinary{*firstBad}});
  return {};
}

// Sums the frames' bits as 16-bit words, first bit most significant.
class WordSum {
 public:
  void addBits(std::uint8_t byte, int count) {  // the low `count` bits, high first
    // Fewer than 16 bits are held between calls and at most 8 come in, so acc_ never needs more
    // than 23. With 12 held, a whole byte makes 20: the upper 16 go into the sum and 4 stay.
    acc_ = (acc_ << count) | (byte & ((1u << count) - 1));
    held_ += count;
    if (held_ >= 16) {
      held_ -= 16;
      sum_ = std::uint16_t(sum_ + (acc_ >> held_));
      acc_ &= (1u << held_) - 1;
    }
  }
  // Bits still held, fewer than 16, are not part of the sum.
  std::uint16_t sum() const { return sum_; }

 private:
  std::uint32_t acc_ = 0;
  int held_ = 0;
  std::uint16_t sum_ = 0;
};

// The CRC remainder for each byte value. 0xA001 is the polynomial with its bits reversed, so bits
// leave at the low end, and crc16 has to shift right to match.
constexpr std::array<std::uint16_t, 256> crcTable = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    unsigned crc = n;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[n] = std::uint16_t(crc);
  }
  return table;
}();

}  // namespace

std::string GowinBitstream::Failure::text() const {
  return std::visit(Overloaded{
                        [](const NotBinary& f) { return fmt::format("notBinary(line: {})", f.line); },
                        [](const Truncated& f) {
                          return fmt::format("truncated(expected: {}, found: {})", f.expected, f.found);
                        },
                        [](const FrameCRC& f) { return fmt::format("frameCRC(frame: {})", f.frame); },
                        [](const UnknownDevice& f) { return caseText("unknownDevice", f.idcode); },
                        [](const Empty&) { return caseText("empty"); },
                        [](const NoHeader&) { return caseText("noHeader"); },
                        [](const NoIDCODE&) { return caseText("noIDCODE"); },
                        [](const Compressed&) { return caseText("compressed"); },
                    },
                    value);
}

std::uint16_t GowinBitstream::crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (const auto byte : bytes) crc = std::uint16_t((crc >> 8) ^ crcTable[(crc ^ byte) & 0xFF]);
  return crc;
}

std::optional<int> GowinBitstream::leadingBits(std::uint32_t idcode) {
  // The mask drops the top four bits, so 0x1100481B is looked up as 0x0100481B and gives 4.
  switch (idcode & 0x0FFFFFFFu) {
    case 0x0000081B: case 0x0100381B: case 0x0100681B: case 0x0100981B: case 0x0900281B: return 0;
    case 0x0100481B: case 0x0100581B: return 4;
    default: return std::nullopt;
  }
}

std::expected<GowinBitstream, GowinBitstream::Failure> GowinBitstream::parse(std::string_view text) {
  GowinBitstream result;
  std::vector<Line> lines;
  if (auto read = readLines(text, result.stream, lines); !read) return std::unexpected(read.error());
  const auto bytes = [&](const Line& line) { return std::span(result.stream).subspan(line.start, line.size); };

  std::optional<std::uint32_t> idcode;
  bool compressed = false;
  std::uint16_t crc = 0;
  std::optional<std::size_t> countLine;
  // The first three bit lines are neither interpreted nor covered by the CRC. The walk ends with
  // the 0x3B line, which still counts towards the CRC.
  for (std::size_t i = 3; i < lines.size() && !countLine; ++i) {
    const auto line = bytes(lines[i]);
    // line[0] exists because readLines keeps only non-empty lines of whole bytes. Lines starting
    // with 0xD2 are left out of the CRC too.
    if (line[0] == 0xD2) continue;
    crc = crc16(line, crc);
    if (line[0] == 0x06 && line.size() >= 8) {
      idcode = std::uint32_t(line[4]) << 24 | std::uint32_t(line[5]) << 16 | std::uint32_t(line[6]) << 8 | line[7];
    } else if (line[0] == 0x10 && line.size() >= 8) {
      compressed = (line[line.size() - 2] & 0x20) != 0;
    } else if (line[0] == 0x3B) {
      countLine = i;
      if (line.size() >= 4) {
        result.crcEnabled = (line[1] & 0x80) != 0;
        // High byte first: 0x02 0xD0 announces 720 frames.
        result.frames = std::int64_t(line[2]) << 8 | line[3];
      }
    }
  }
  if (!countLine) return std::unexpected(Failure{Failure::NoHeader{}});
  if (!idcode) return std::unexpected(Failure{Failure::NoIDCODE{}});
  if (compressed) return std::unexpected(Failure{Failure::Compressed{}});
  result.idcode = *idcode;
  const std::size_t first = *countLine + 1;
  const auto remaining = std::int64_t(lines.size() - first);
  if (remaining < result.frames) return std::unexpected(Failure{Failure::Truncated{result.frames, remaining}});
  const std::size_t afterFrames = first + std::size_t(result.frames);

  if (result.crcEnabled && (*idcode & 0x0FFF0FFFu) != 0x0001081Bu) {
    for (std::size_t f = first; f < afterFrames; ++f) {
      const auto frame = bytes(lines[f]);
      const auto index = std::int64_t(f - first);
      if (frame.size() < 8) return std::unexpected(Failure{Failure::FrameCRC{index}});
      // A frame ends in eight bytes that aren't data: its CRC, low byte first, then six more. The
      // first frame's CRC continues the header's.
      crc = crc16(frame.first(frame.size() - 8), crc);
      const std::uint16_t stored = std::uint16_t(frame[frame.size() - 8] | frame[frame.size() - 7] << 8);
      if (stored != crc) return std::unexpected(Failure{Failure::FrameCRC{index}});
      // The next frame's CRC starts from 0 with these six closing bytes, so the frames have to be
      // checked in order.
      crc = crc16(frame.last(6));
    }
  }
  // Asked after the CRC check, so a frame that fails there is reported before an unknown chip.
  const auto leading = leadingBits(*idcode);
  if (!leading) return std::unexpected(Failure{Failure::UnknownDevice{*idcode}});

  WordSum sum;
  const std::size_t tail = result.crcEnabled ? 8 : 6;
  for (std::size_t f = first; f < afterFrames; ++f) {
    const auto frame = bytes(lines[f]);
    // A frame with nothing between the leading bits and the tail adds nothing. Skipping it also
    // keeps the unsigned subtraction below from wrapping.
    if (frame.size() * 8 <= tail * 8 + std::size_t(*leading)) continue;
    const std::size_t end = frame.size() - tail;
    std::size_t b = std::size_t(*leading) / 8;
    // With 4 leading bits the first byte gives only its low 4. The sum is not realigned between
    // frames, so a 16-bit word may span two of them.
    if (const int skip = *leading % 8; skip != 0) sum.addBits(frame[b++], 8 - skip);
    for (; b < end; ++b) sum.addBits(frame[b], 8);
  }
  result.checksum = sum.sum();

  // Searching backwards takes the last matching line. It stops at the end of the frames, so frame
  // data that happens to look like the usercode line is not taken for it.
  for (std::size_t i = lines.size(); i > afterFrames; --i) {
    const auto line = bytes(lines[i - 1]);
    if (line.size() == 8 && line[0] == 0x0A) {
      result.usercode = std::uint16_t(line[6] << 8 | line[7]);
      break;
    }
  }
  return result;
}

}  // namespace quarnel
