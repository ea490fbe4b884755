/*
 * Turns SPI flash commands into JTAG scans and captured bits back into bytes; nothing here runs a
 * scan. Erase and program build on transferScans, each preceded by its own write enable (0x06).
 * For reads, readPayload sizes the shift and responseBytes picks the answer out of the capture, so
 * the two must agree on the one-bit delay of the response.
 */
#include "configuration/GowinSPIAccess.hpp"

#include "configuration/GowinConfiguration.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace quarnel {

std::optional<SPIFlashChip> SPIFlashChip::forJEDEC(const std::vector<std::uint8_t>& id) {
  using namespace std::chrono_literals;
  static const std::array<SPIFlashChip, 5> table{{
      {{0x0B, 0x40, 0x16}, "XTX XT25F32B", 4'194'304, 2500ms, 3ms, true},
      {{0xEF, 0x40, 0x16}, "Winbond W25Q32", 4'194'304, 2500ms, 3ms, false},
      {{0xEF, 0x40, 0x17}, "Winbond W25Q64", 8'388'608, 2500ms, 3ms, false},
      {{0xC8, 0x40, 0x16}, "GigaDevice GD25Q32", 4'194'304, 2500ms, 3ms, false},
      {{0xC8, 0x40, 0x17}, "GigaDevice GD25Q64", 8'388'608, 2500ms, 3ms, false},
  }};
  // The whole ID must match, so a reading of any other length finds nothing.
  for (const auto& chip : table)
    if (chip.jedec == id) return chip;
  return std::nullopt;
}

// The order matters: 0x66 enables the reset that 0x99 then performs.
const std::vector<std::vector<std::uint8_t>>& GowinSPIAccess::wakeCommands() {
  static const std::vector<std::vector<std::uint8_t>> commands{
      std::vector<std::uint8_t>(9, 0xFF), {0x66}, {0x99}, {0xAB}};
  return commands;
}

std::vector<JTAGScan> GowinSPIAccess::transferScans(const std::vector<std::uint8_t>& bytes) {
  return {JTAGScan::ir(Bytes{instruction}, 8), JTAGScan::idle(6),
          JTAGScan::drThroughPause(GowinConfiguration::bitReversedBytes(bytes), 8 * std::int64_t(bytes.size()))};
}

GowinSPIAccess::ReadPayload GowinSPIAccess::readPayload(const std::vector<std::uint8_t>& command, std::int64_t n) {
  Bytes bytes(command.begin(), command.end());
  // The extra byte makes room for the response arriving one bit late. A status read (0x05, n = 1)
  // shifts 3 bytes, and its answer sits in bits 9 to 16, the last of them in the third byte.
  bytes.resize(bytes.size() + std::size_t(n + 1), 0x00);
  const auto bits = 8 * std::int64_t(bytes.size());
  return {GowinConfiguration::bitReversedBytes(bytes), bits};
}

std::vector<std::uint8_t> GowinSPIAccess::responseBytes(const Bytes& captured, std::int64_t skip, std::int64_t n) {
  std::vector<std::uint8_t> out(std::size_t(std::max<std::int64_t>(n, 0)), 0);
  for (std::int64_t k = 0; k < n; ++k) {
    std::uint8_t byte = 0;
    for (std::int64_t b = 0; b < 8; ++b) {
      const auto at = 8 * (skip + k) + 1 + b;
      // Bits past the end of a short capture read as 0.
      const bool bit = at / 8 < std::int64_t(captured.size()) && bitAt(captured, at);
      byte = std::uint8_t(byte << 1 | (bit ? 1 : 0));
    }
    out[std::size_t(k)] = byte;
  }
  return out;
}

std::vector<JTAGScan> GowinSPIAccess::blockEraseScans(std::int64_t block) {
  auto scans = transferScans({0x06});
  // The block number is the top address byte, which makes blocks 64 KiB: block 3 starts at
  // 0x030000.
  const auto erase = transferScans({0xD8, std::uint8_t(block & 0xFF), 0x00, 0x00});
  scans.insert(scans.end(), erase.begin(), erase.end());
  return scans;
}

std::vector<JTAGScan> GowinSPIAccess::pageProgramScans(std::int64_t page, std::span<const std::uint8_t> bytes,
                                                       std::int64_t waitClocks, std::int64_t offset) {
  // `offset` moves only the flash address, not the place in `bytes`: page 2 at offset 0x100000
  // goes to 0x100200 but takes its data from byte 512.
  const std::int64_t address = offset + pageBytes * page;
  std::vector<std::uint8_t> command{0x02, std::uint8_t(address >> 16), std::uint8_t(address >> 8),
                                    std::uint8_t(address)};
  // A short last page is filled with 0xFF, which leaves erased NOR cells as they are.
  command.resize(4 + std::size_t(pageBytes), 0xFF);
  const auto start = std::size_t(pageBytes * page);
  if (start < bytes.size())
    std::copy_n(bytes.begin() + std::ptrdiff_t(start), std::min<std::size_t>(std::size_t(pageBytes), bytes.size() - start),
                command.begin() + 4);
  auto scans = transferScans({0x06});
  const auto program = transferScans(command);
  scans.insert(scans.end(), program.begin(), program.end());
  // Here 0x02 is the JTAG no-op instruction, not the page program command above. The idle clocks
  // after it give the flash its programming time.
  scans.push_back(JTAGScan::ir(Bytes{0x02}, 8));
  scans.push_back(JTAGScan::idle(waitClocks + 6));
  return scans;
}

std::vector<JTAGScan> GowinSPIAccess::statusReadingScans() {
  auto read = readPayload({0x05}, 1);
  return {JTAGScan::ir(Bytes{instruction}, 8), JTAGScan::idle(6),
          JTAGScan::drThroughPause(std::move(read.payload), read.bits, true)};
}

std::optional<std::vector<std::uint8_t>> GowinSPIAccess::majorityReading(
    const std::vector<std::vector<std::uint8_t>>& readings) {
  // Whole readings are counted, not single bytes. On a tie the greater one wins: {0x00} and {0xFF}
  // seen once each give {0xFF}.
  if (readings.empty()) return std::nullopt;
  std::map<std::vector<std::uint8_t>, int> counts;
  for (const auto& reading : readings) counts[reading] += 1;
  // The map runs in ascending order, so the last of the most frequent wins.
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second >= best->second) best = it;
  return best->first;
}

// Rounds up, so the clocks never last less than `wait`: 3 ms at 2.5 MHz is 7500 clocks, and 1 ns
// still gives 1.
std::int64_t GowinSPIAccess::waitClocks(std::chrono::nanoseconds wait, std::uint32_t hertz) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(wait);
  const auto rest = wait - seconds;
  return std::int64_t(seconds.count()) * hertz +
         std::int64_t(std::ceil(double(rest.count()) * double(hertz) / 1e9));
}

}  // namespace quarnel
