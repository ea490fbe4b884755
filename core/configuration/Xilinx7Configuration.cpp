/*
 * Loads a bitstream into the active device of a JTAG chain by sending scan requests through a
 * client. The load checks the chain, cuts the bit-reversed payload into chunks, clears the device,
 * sends the chunks at the fast clock and starts the design. Instruction scans fill the other
 * devices with ones, which is BYPASS, and pick the active device's captured bits out of the
 * answer; those bits are the status that decides whether the load goes on and succeeds. The
 * helpers index the chain by its active device, so its checks must come first.
 */
#include "configuration/Xilinx7Configuration.hpp"

#include <numeric>

namespace quarnel {
namespace {

using Command = VXJTAG::Command;
using LoadFailure = Xilinx7Configuration::Failure;

constexpr std::uint8_t captureFlag = 1;
constexpr std::uint8_t rawFlag = 2;

std::unexpected<LoadFailure> clientFailure(VXJTAGClient::Failure failure) {
  return std::unexpected(LoadFailure{LoadFailure::Client{std::move(failure)}});
}

}  // namespace

// Mirrors the bits within each byte and keeps the byte order: 0x0B becomes 0xD0.
Bytes Xilinx7Configuration::bitReversedBytes(const Bytes& payload) {
  Bytes reversed(payload.size());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    std::uint8_t b = payload[i], r = 0;
    for (int k = 0; k < 8; ++k) r |= std::uint8_t(((b >> (7 - k)) & 1) << k);
    reversed[i] = r;
  }
  return reversed;
}

// Device 0 takes the lowest bits. With two devices of 6 bits, the second active and instruction
// 0x0B, six ones come first and then 1, 1, 0, 1, 0, 0, which packs to FF 02.
Bytes Xilinx7Configuration::instructionBits(std::uint64_t instruction) const {
  std::vector<bool> bits;
  for (std::size_t d = 0; d < chain.devices.size(); ++d)
    for (std::int64_t i = 0; i < chain.devices[d].irLength; ++i)
      bits.push_back(std::int64_t(d) == chain.active ? (i < 64 && ((instruction >> i) & 1)) : true);
  Bytes packed((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) packed[i / 8] |= std::uint8_t(1 << (i % 8));
  return packed;
}

// Skips the instruction bits of the devices before the active one: 6 in a chain of two 6-bit
// devices with the second active. Bits beyond a short answer read as 0, and those past 32 are
// dropped.
std::uint32_t Xilinx7Configuration::targetCapture(const Bytes& answer) const {
  std::int64_t offset = 0;
  for (std::int64_t d = 0; d < chain.active; ++d) offset += chain.devices[std::size_t(d)].irLength;
  std::uint32_t capture = 0;
  const auto length = chain.devices[std::size_t(chain.active)].irLength;
  for (std::int64_t i = 0; i < length && i < 32; ++i) {
    const auto bit = std::size_t(offset + i);
    if (bit / 8 < answer.size() && ((answer[bit / 8] >> (bit % 8)) & 1)) capture |= 1u << i;
  }
  return capture;
}

// Each device after the active one is in BYPASS and adds one bit, so the scan is that much longer:
// 1000 bytes with two such devices make 8002 bits. Without the extra bits the payload would stop
// short of its place in the active device.
std::vector<Bytes> Xilinx7Configuration::chainPaddedPayload(const Bytes& reversed) const {
  const auto after = std::int64_t(chain.devices.size()) - chain.active - 1;
  Bytes data = reversed;
  if (after > 0) data.insert(data.end(), std::size_t((after + 7) / 8), 0xFF);
  const std::int64_t totalBits = 8 * std::int64_t(reversed.size()) + std::max<std::int64_t>(after, 0);
  std::vector<Bytes> chunks;
  for (std::int64_t start = 0; start < totalBits; start += chunkBits) {
    const auto bits = std::min(chunkBits, totalBits - start);
    // Every chunk but the last ends in Pause-DR, so that the device sees them all as one
    // uninterrupted DR scan. Ending one in idle would pass through Update-DR in the middle of the
    // payload.
    const bool last = start + bits == totalBits;
    Bytes payload = littleEndianBytes32(std::uint32_t(bits));
    payload.push_back(std::uint8_t(last ? VXJTAG::EndState::idle : VXJTAG::EndState::pauseDR));
    payload.push_back(rawScans ? rawFlag : 0);
    // The start is turned into a byte index, so chunkBits has to be a multiple of 8.
    const auto first = data.begin() + std::ptrdiff_t(start / 8);
    payload.insert(payload.end(), first, first + std::ptrdiff_t((bits + 7) / 8));
    chunks.push_back(std::move(payload));
  }
  return chunks;
}

std::expected<Xilinx7Configuration::Status, LoadFailure> Xilinx7Configuration::load(
    const XilinxBitstream& bitstream, VXJTAGClient& client, std::uint32_t loadHertz, std::uint32_t controlHertz,
    const Progress& progress, std::stop_token stop) const {
  if (!rawScans && chain.devices.size() != 1) return std::unexpected(LoadFailure{LoadFailure::NeedsRawScans{}});
  const auto irBits = std::accumulate(chain.devices.begin(), chain.devices.end(), std::int64_t(0),
                                      [](std::int64_t sum, const JTAGChain::Device& d) { return sum + d.irLength; });
  // The total instruction length travels in a 16-bit field, hence the limit of 65535.
  if (chain.devices.empty() || chain.active < 0 || chain.active >= std::int64_t(chain.devices.size()) ||
      irBits <= 0 || irBits > 65535)
    return std::unexpected(LoadFailure{LoadFailure::BadChain{}});
  const auto chunks = chainPaddedPayload(bitReversedBytes(bitstream.payload));
  const auto total = std::int64_t(bitstream.payload.size());

  // Loads one instruction, ending in idle, and returns what the active device captured. A stop is
  // noticed before the request is sent, not during it.
  const auto scanIR = [&](std::uint64_t instruction, bool capture) -> std::expected<std::uint32_t, LoadFailure> {
    if (stop.stop_requested()) return clientFailure({VXJTAGClient::Failure::Cancelled{}});
    Bytes payload = littleEndianBytes(std::uint16_t(irBits));
    payload.push_back(std::uint8_t(VXJTAG::EndState::idle));
    payload.push_back(std::uint8_t((capture ? captureFlag : 0) | (rawScans ? rawFlag : 0)));
    const auto bits = instructionBits(instruction);
    payload.insert(payload.end(), bits.begin(), bits.end());
    const auto answer = client.request(Command::scanIR, payload);
    if (!answer) return clientFailure(answer.error());
    return targetCapture(*answer);
  };
  const auto request = [&](Command command, const Bytes& payload) -> std::expected<void, LoadFailure> {
    if (stop.stop_requested()) return clientFailure({VXJTAGClient::Failure::Cancelled{}});
    if (auto answer = client.request(command, payload); !answer) return clientFailure(answer.error());
    return {};
  };
  const auto setTCK = [&](std::uint32_t hertz) -> std::expected<void, LoadFailure> {
    if (auto set = client.setTCK(hertz); !set) return clientFailure(set.error());
    return {};
  };
  const auto runTest = [&](std::uint32_t clocks, std::uint32_t microseconds) {
    Bytes payload = littleEndianBytes32(clocks);
    const auto wait = littleEndianBytes32(microseconds);
    payload.insert(payload.end(), wait.begin(), wait.end());
    payload.push_back(std::uint8_t(VXJTAG::EndState::idle));
    return request(Command::runTest, payload);
  };

  if (auto done = setTCK(controlHertz); !done) return std::unexpected(done.error());
  if (auto done = request(Command::tapReset, {}); !done) return std::unexpected(done.error());
  const auto present = scanIR(bypass, true);
  if (!present) return std::unexpected(present.error());
  // The JTAG standard has each device capture 01 in the two lowest instruction bits, so anything
  // else means that no working device answered at this place.
  if ((*present & 0b11) != 0b01) return std::unexpected(LoadFailure{LoadFailure::NoAnswer{*present}});
  if (auto done = scanIR(jprogram, false); !done) return std::unexpected(done.error());
  // Each round waits 10 ms before it looks. Loading BYPASS is a way to read the status, since the
  // status bits come back with the instruction scan itself.
  for (int poll = 0; poll < initPolls; ++poll) {
    if (auto done = runTest(0, 10'000); !done) return std::unexpected(done.error());
    const auto status = scanIR(bypass, true);
    if (!status) return std::unexpected(status.error());
    if (*status & initBit) break;
  }
  if (auto done = scanIR(cfgIn, false); !done) return std::unexpected(done.error());
  // Only the payload runs at the load clock; the instruction has already been sent at the slower
  // control setting.
  if (auto done = setTCK(loadHertz); !done) return std::unexpected(done.error());
  if (progress) progress(0, total);
  if (auto sent = client.writeScans(chunks, batchBytes, progress, total, chunkBits / 8, stop); !sent)
    return clientFailure(sent.error());
  if (auto done = setTCK(controlHertz); !done) return std::unexpected(done.error());
  if (auto done = scanIR(jstart, false); !done) return std::unexpected(done.error());
  // The startup sequence advances with TCK, so these 2000 clocks in idle must come before the done
  // bit is read.
  if (auto done = runTest(2000, 0); !done) return std::unexpected(done.error());
  const auto final = scanIR(bypass, true);
  if (!final) return std::unexpected(final.error());
  if (!(*final & doneBit)) return std::unexpected(LoadFailure{LoadFailure::NotDone{Status{*final}}});
  return Status{*final};
}

}  // namespace quarnel
