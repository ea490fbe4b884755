/*
 * Turns one register scan into two vxJTAG command payloads and decodes the pair of replies. The
 * write method checks the lengths, has the commands method build the payloads, sends them through
 * the shared client and strips the status byte from the data reply. A refused length or a failed
 * batch comes back as an IO failure, a reply of unexpected shape as a BadReply.
 */
#include "readout/VirtualInputNativeScanner.hpp"

#include <fmt/format.h>

namespace quarnel {

VirtualInputNativeScanner::VirtualInputNativeScanner(std::shared_ptr<VXJTAGClient> client, std::int64_t irLength,
                                                     std::uint32_t instruction)
    : client_(std::move(client)), irLength_(irLength), instruction_(instruction) {}

std::vector<std::pair<VXJTAG::Command, VirtualInputScanning::Bytes>> VirtualInputNativeScanner::commands(
    const Bytes& data, std::int64_t count) const {
  Bytes ir{std::uint8_t(irLength_), std::uint8_t(irLength_ >> 8), 1, 0};
  // Low byte first, rounded up to whole bytes: a 10-bit instruction takes two. The cap of four
  // keeps the shift below the 32 bits of the instruction.
  for (std::int64_t i = 0; i < (irLength_ + 7) / 8 && i < 4; ++i) ir.push_back(std::uint8_t(instruction_ >> (8 * i)));
  Bytes dr{std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16), std::uint8_t(count >> 24), 1, 1};
  const auto bytes = static_cast<std::size_t>((count + 7) / 8);
  dr.insert(dr.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, data.size())));
  // Six header bytes precede the data. With a count of 12 the payload is 8 bytes long; missing
  // data bytes become zero, and surplus ones were cut above.
  dr.resize(6 + bytes, 0);
  return {{VXJTAG::Command::scanIR, std::move(ir)}, {VXJTAG::Command::scanDR, std::move(dr)}};
}

std::expected<VirtualInputScanning::Bytes, VirtualInputScanFailure> VirtualInputNativeScanner::write(
    const Bytes& data, std::int64_t count) {
  // The wire gives the instruction length 16 bits and the bit count 32.
  if (irLength_ < 1 || irLength_ > 0xFFFF || count < 1 || count > 0xFFFFFFFF)
    return std::unexpected(VirtualInputScanFailure{VirtualInputScanFailure::IO{
        fmt::format("a scan of {} bits after a {}-bit instruction can't be sent", count, irLength_)}});
  // The range check has to come first, because the commands method narrows both lengths with plain
  // casts.
  auto replies = client_->batch(commands(data, count));
  if (!replies) return std::unexpected(VirtualInputScanFailure{VirtualInputScanFailure::IO{replies.error().message()}});
  const auto bytes = static_cast<std::size_t>((count + 7) / 8);
  const auto& r = *replies;
  // Each reply must start with a zero byte, and the data reply must hold exactly the scanned bytes
  // after it.
  const bool usable = r.size() == 2 && r[1].command == VXJTAG::rawValue(VXJTAG::Command::scanDR) &&
                      !r[0].bytes.empty() && r[0].bytes[0] == 0 && !r[1].bytes.empty() && r[1].bytes[0] == 0 &&
                      r[1].bytes.size() == bytes + 1;
  if (usable) return Bytes(r[1].bytes.begin() + 1, r[1].bytes.end());
  std::string text;
  for (const auto& entry : r) {
    if (!text.empty()) text += ", ";
    text += std::to_string(entry.command) + ":";
    for (const auto byte : entry.bytes) text += fmt::format(" {:02x}", byte);
  }
  return std::unexpected(VirtualInputScanFailure{VirtualInputScanFailure::BadReply{text}});
}

}  // namespace quarnel
