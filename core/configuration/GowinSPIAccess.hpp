#pragma once
// The SPI NOR flash behind a GW2A, reached through the chip's JTAG port:
// while its instruction register holds 0x16 a DR scan is an SPI transfer,
// the bits shifted in go to the flash and its answer comes back in the
// captured bits one TCK late. The commands as scan lists, the decoding of
// answers, the known flash chips and the majority over repeated readings;
// all pure.

#include "jtag/JTAGBits.hpp"
#include "jtag/JTAGScan.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// One known SPI flash chip.
struct SPIFlashChip {
  /// Manufacturer, memory type and capacity, as the JEDEC ID command reads them.
  std::vector<std::uint8_t> jedec;
  std::string name;
  std::int64_t bytes = 0;
  /// Longest time a 64 KB block erase takes.
  std::chrono::nanoseconds blockEraseWait{0};
  /// Longest time a page program takes.
  std::chrono::nanoseconds pageWait{0};
  /// Whether writing it has been tried on hardware.
  bool verified = false;

  /// The first chip of the table whose ID is `id`.
  static std::optional<SPIFlashChip> forJEDEC(const std::vector<std::uint8_t>& id);
  friend bool operator==(const SPIFlashChip&, const SPIFlashChip&) = default;
};

struct GowinSPIAccess {
  static constexpr std::uint8_t instruction = 0x16;
  static constexpr std::int64_t pageBytes = 256;
  static constexpr std::uint8_t busyBit = 0x01;

  /// The DR payload of an SPI read and its bit count.
  struct ReadPayload {
    Bytes payload;
    std::int64_t bits = 0;
    friend bool operator==(const ReadPayload&, const ReadPayload&) = default;
  };

  /// Nine bytes 0xFF, reset enable, reset, release from deep power-down.
  static const std::vector<std::vector<std::uint8_t>>& wakeCommands();
  /// IR 0x16, six idle clocks, then the bytes (most significant bit first)
  /// as one DR scan through Pause-DR; nothing read.
  static std::vector<JTAGScan> transferScans(const std::vector<std::uint8_t>& bytes);
  /// The command, then n + 1 zero bytes: the last answer bit comes a TCK late.
  static ReadPayload readPayload(const std::vector<std::uint8_t>& command, std::int64_t n);
  /// The `n` answer bytes after `skip` command bytes of a capture.
  static std::vector<std::uint8_t> responseBytes(const Bytes& captured, std::int64_t skip, std::int64_t n);
  /// Write enable, then the erase of 64 KB block `block`.
  static std::vector<JTAGScan> blockEraseScans(std::int64_t block);
  /// Write enable, the program of page `page` of `bytes` at `offset` +
  /// 256 × `page` (a short last page padded with 0xFF), the end of the
  /// transfer and `waitClocks` + 6 idle clocks, the page's wait.
  static std::vector<JTAGScan> pageProgramScans(std::int64_t page, std::span<const std::uint8_t> bytes,
                                                std::int64_t waitClocks, std::int64_t offset);
  /// IR 0x16, six idle clocks and a status register read whose capture
  /// comes back from the batch: `responseBytes(capture, 1, 1)`.
  static std::vector<JTAGScan> statusReadingScans();
  /// The reading most often seen; of equally frequent ones the greater.
  static std::optional<std::vector<std::uint8_t>> majorityReading(
      const std::vector<std::vector<std::uint8_t>>& readings);
  /// TCK clocks at `hertz` that last at least `wait`.
  static std::int64_t waitClocks(std::chrono::nanoseconds wait, std::uint32_t hertz);
};

}  // namespace quarnel
