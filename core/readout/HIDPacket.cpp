/*
 * Encodes each event by visiting its variant and appending to the caller's buffer, which lets
 * single packets and whole lists share one encoder. Values out of range are clamped, not refused.
 */
#include "readout/HIDPacket.hpp"

#include "support/Failure.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// Clamping must precede the mask: 100 becomes 63, while masking alone would leave 100, which reads
// as -28 in seven-bit two's complement. -5 becomes 0x7B.
std::uint8_t sevenBits(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
  return std::uint8_t(std::clamp(value, lowest, highest) & 0x7F);
}

}  // namespace

void HIDPacket::appendBytes(Bytes& out) const {
  std::visit(Overloaded{
                 [&](const Key& key) {
                   // A usage has eight bits, so its top bit travels in bit 0 of the first byte:
                   // the release of 225 is 0x83 0x61.
                   out.push_back(std::uint8_t(0x80 | (key.up ? 0x02 : 0) | (key.usage >= 128 ? 0x01 : 0)));
                   out.push_back(key.usage & 0x7F);
                 },
                 [&](const Move& move) {
                   out.push_back(std::uint8_t(0x90 + move.buttons.rawValue));
                   out.push_back(sevenBits(move.dx, -stepLimit, stepLimit));
                   out.push_back(sevenBits(move.dy, -stepLimit, stepLimit));
                 },
                 [&](const Position& position) {
                   const auto x = std::clamp<std::int64_t>(position.x, 0, positionLimit);
                   const auto y = std::clamp<std::int64_t>(position.y, 0, positionLimit);
                   out.push_back(std::uint8_t(0xA0 + position.buttons.rawValue));
                   // Fourteen bits, the upper seven first: 1000 becomes 0x07 0x68.
                   for (const auto value : {x, y}) {
                     out.push_back(std::uint8_t(value >> 7));
                     out.push_back(std::uint8_t(value & 0x7F));
                   }
                 },
                 [&](const Wheel& wheel) {
                   out.push_back(0xB0);
                   out.push_back(sevenBits(wheel.dz, -stepLimit, stepLimit));
                 },
                 [&](const AllUp&) { out.push_back(allUpByte); },
             },
             value);
}

HIDPacket::Bytes HIDPacket::bytes() const {
  Bytes out;
  appendBytes(out);
  return out;
}

HIDPacket::Bytes hidBytes(const std::vector<HIDPacket>& packets) {
  HIDPacket::Bytes out;
  for (const auto& packet : packets) packet.appendBytes(out);
  return out;
}

}  // namespace quarnel
