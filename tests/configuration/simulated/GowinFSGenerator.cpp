/*
 * Builds a Gowin bitstream as lines of bytes and turns such lines into file text, a joined stream
 * or a checksum. Writing the lines ends with sealFrames, which fills in the CRCs, and a test that
 * alters lines can call it again. Both sealFrames and checksum find the frames through firstFrame
 * and the generator's own fields, so they need lines made with the same settings.
 */
#include "configuration/simulated/GowinFSGenerator.hpp"

namespace quarnel::test {

std::uint16_t GowinFSGenerator::crc16(const Bytes& bytes) {
  std::uint16_t crc = 0;
  for (auto byte : bytes)
    for (int bit = 0; bit < 8; ++bit) {
      // The byte goes in lowest bit first, and this test has to come before the shift drops crc's
      // lowest bit. The single byte 0x01 gives 0xC0C1.
      const bool in = ((byte >> bit) & 1) != ((crc & 1) != 0);
      crc = std::uint16_t(crc >> 1);
      if (in) crc ^= 0xA001;
    }
  return crc;
}

std::vector<Bytes> GowinFSGenerator::lines() const {
  std::vector<Bytes> out;
  out.push_back(Bytes(20, 0xFF));
  out.push_back(Bytes{0xA5, 0xC3, 0xFF, 0xFF});
  out.push_back(Bytes(8, 0xFF));
  out.push_back(Bytes{0x06, 0, 0, 0, std::uint8_t(idcode >> 24), std::uint8_t(idcode >> 16),
                      std::uint8_t(idcode >> 8), std::uint8_t(idcode)});
  // Only this flag depends on compressed; the frames are written the same way.
  out.push_back(Bytes{0x10, 0, 0, 0, 0, 0, std::uint8_t(compressed ? 0x20 : 0x00), 0});
  out.push_back(Bytes{0x51, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  out.push_back(Bytes{0xD2, 0, 0xFF, 0xFF, 0, 0, 0, 0});
  out.push_back(Bytes{0x3B, std::uint8_t(crc ? 0x80 : 0x00), std::uint8_t(frames >> 8), std::uint8_t(frames)});
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::int64_t f = 0; f < frames; ++f) {
    Bytes frame;
    for (std::int64_t i = 0; i < frameData; ++i) {
      state = state * 1103515245u + 12345u;
      // The low bits of a generator like this repeat after few steps, so bits 16 to 23 are used.
      // The same seed gives the same frames.
      frame.push_back(std::uint8_t(state >> 16));
    }
    if (crc) frame.insert(frame.end(), {0, 0});
    frame.insert(frame.end(), 6, 0xFF);
    out.push_back(std::move(frame));
  }
  if (usercode) out.push_back(Bytes{0x0A, 0, 0, 0, 0, 0, std::uint8_t(*usercode >> 8), std::uint8_t(*usercode)});
  out.push_back(Bytes{0x08, 0, 0, 0, 0, 0, 0, 0});
  out.push_back(Bytes(16, 0xFF));
  sealFrames(out);
  return out;
}

void GowinFSGenerator::sealFrames(std::vector<Bytes>& lines) const {
  if (!crc) return;
  Bytes covered;
  for (std::size_t i = 3; i < firstFrame; ++i)
    if (lines[i][0] != 0xD2) covered.insert(covered.end(), lines[i].begin(), lines[i].end());
  for (std::int64_t f = 0; f < frames; ++f) {
    auto& frame = lines[firstFrame + std::size_t(f)];
    covered.insert(covered.end(), frame.begin(), frame.end() - 8);
    const auto value = crc16(covered);
    frame[frame.size() - 8] = std::uint8_t(value);
    frame[frame.size() - 7] = std::uint8_t(value >> 8);
    // Each later CRC begins with the six trailing bytes of the frame before, so it covers 6 + 24 =
    // 30 bytes by default.
    covered.assign(frame.end() - 6, frame.end());
  }
}

std::string GowinFSGenerator::text(const std::vector<Bytes>& lines) {
  std::string out = "//Gowin bitstream written by the tests\n";
  for (const auto& line : lines) {
    for (auto byte : line)
      for (int bit = 7; bit >= 0; --bit) out.push_back((byte >> bit) & 1 ? '1' : '0');
    out.push_back('\n');
  }
  return out;
}

Bytes GowinFSGenerator::stream(const std::vector<Bytes>& lines) {
  Bytes out;
  for (const auto& line : lines) out.insert(out.end(), line.begin(), line.end());
  return out;
}

std::uint16_t GowinFSGenerator::checksum(const std::vector<Bytes>& lines, int leading) const {
  std::vector<bool> bits;
  const std::int64_t tail = crc ? 64 : 48;
  for (std::int64_t f = 0; f < frames; ++f) {
    const auto& frame = lines[firstFrame + std::size_t(f)];
    for (std::int64_t b = leading; b < std::int64_t(frame.size()) * 8 - tail; ++b)
      bits.push_back((frame[std::size_t(b / 8)] >> (7 - b % 8)) & 1);
  }
  std::uint32_t sum = 0;
  // Words run across frame borders: with 4 leading bits dropped, a default frame gives 188 bits,
  // so the twelfth word borrows 4 bits from the next frame. A rest under 16 bits is left out.
  for (std::size_t w = 0; w + 16 <= bits.size(); w += 16) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 16; ++k) word = word << 1 | bits[w + k];
    sum += word;
  }
  return std::uint16_t(sum);
}

}  // namespace quarnel::test
