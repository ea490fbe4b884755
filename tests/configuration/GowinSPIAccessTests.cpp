/*
 * Checks the pure helpers behind SPI flash access: the vote over repeated readings, the chip
 * tables, and the translation between SPI commands and JTAG scans. No simulated chip takes part;
 * expected scans and bytes are written out by hand and compared. SPI sends the highest bit of a
 * byte first and JTAG the lowest, so command bytes are reversed on their way into a scan.
 */
#include "configuration/GowinSPIAccess.hpp"

#include "configuration/GowinConfiguration.hpp"
#include "configuration/GowinFlashChip.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Reading = std::vector<std::uint8_t>;

// Writes a long list of readings as counts and values, in the order of the groups.
std::vector<Reading> repeated(std::initializer_list<std::pair<int, Reading>> groups) {
  std::vector<Reading> out;
  for (const auto& [count, reading] : groups) out.insert(out.end(), std::size_t(count), reading);
  return out;
}

TEST(GowinSPIAccess, TheMajorityReadingTakesTheGreaterOfATie) {
  const Reading ef4016{0xEF, 0x40, 0x16}, ef4017{0xEF, 0x40, 0x17}, blank{0xFF, 0xFF, 0xFF}, zeros{0, 0, 0};
  EXPECT_EQ(GowinSPIAccess::majorityReading(repeated({{11, ef4016}, {10, blank}})), ef4016);
  // Ten readings against ten: the greater one wins, compared byte by byte, so 0x17 beats 0x16 in
  // the last place. That makes the answer independent of the order, as the reversed list shows.
  auto tied = repeated({{10, ef4016}, {10, ef4017}, {1, zeros}});
  EXPECT_EQ(GowinSPIAccess::majorityReading(tied), ef4017);
  std::ranges::reverse(tied);
  EXPECT_EQ(GowinSPIAccess::majorityReading(tied), ef4017) << "the order of the readings doesn't count";
  EXPECT_EQ(GowinSPIAccess::majorityReading({}), std::nullopt);
}

TEST(GowinSPIAccess, ChipTablesAreKeyedByTheirIDs) {
  EXPECT_EQ(SPIFlashChip::forJEDEC({0xC2, 0x20, 0x16}), std::nullopt);
  EXPECT_EQ(SPIFlashChip::forJEDEC({0xEF, 0x40, 0x17})->name, "Winbond W25Q64");
  // An ID with a byte missing must not match an entry that merely begins with it.
  EXPECT_EQ(SPIFlashChip::forJEDEC({0xEF, 0x40}), std::nullopt);
  EXPECT_TRUE(SPIFlashChip::forJEDEC({0x0B, 0x40, 0x16})->verified);

  // The version bits, 3 here, play no part in the lookup.
  const auto gw1n9 = GowinFlashChip::forIDCODE(0x3100581B);
  ASSERT_TRUE(gw1n9);
  EXPECT_EQ(gw1n9->name, "GW1N(R)-9");
  EXPECT_TRUE(gw1n9->verified);
  EXPECT_EQ(gw1n9->maxPageHertz, 6'000'000u);
  const auto gw1n1 = GowinFlashChip::forIDCODE(0x0900281B);
  ASSERT_TRUE(gw1n1);
  EXPECT_EQ(gw1n1->eraseShifts, 65);
  EXPECT_EQ(gw1n1->clocksAfterPage, 6008);
  EXPECT_EQ(GowinFlashChip::forIDCODE(0x0000081B), std::nullopt) << "a GW2A is written through its SPI flash";
}

TEST(GowinSPIAccess, CommandsBecomeScanListsAndAnswersAreDecoded) {
  const auto reversed = [](Bytes bytes) { return GowinConfiguration::bitReversedBytes(bytes); };
  const std::vector<JTAGScan> erase{JTAGScan::ir(Bytes{0x16}, 8), JTAGScan::idle(6),
                                    JTAGScan::drThroughPause(reversed({0x06}), 8), JTAGScan::ir(Bytes{0x16}, 8),
                                    JTAGScan::idle(6),
                                    JTAGScan::drThroughPause(reversed({0xD8, 0x11, 0x00, 0x00}), 32)};
  // Block 17 starts at 17 × 65,536 = 0x110000, which gives the address bytes 11 00 00. Write
  // enable, 0x06, goes first as a command of its own, because the flash ignores an erase without
  // it.
  EXPECT_EQ(GowinSPIAccess::blockEraseScans(17), erase);

  // Page 1 of a 300-byte entry at 0x10000: 44 bytes, then 212 bytes 0xFF.
  const Bytes entry = [] {
    Bytes bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i);
    return bytes;
  }();
  const auto page = GowinSPIAccess::pageProgramScans(1, entry, 6000, 0x10000);
  ASSERT_EQ(page.size(), 8u);
  // The address is 0x10000 + 1 × 256 = 0x010100, sent highest byte first.
  Bytes program{0x02, 0x01, 0x01, 0x00};
  program.insert(program.end(), entry.begin() + 256, entry.end());
  // 4 command bytes and a full page of 256 make 260 bytes, or 2080 bits, however short the entry's
  // last page is.
  program.resize(260, 0xFF);
  EXPECT_EQ(page[5], JTAGScan::drThroughPause(reversed(program), 2080));
  EXPECT_EQ(page[6], JTAGScan::ir(Bytes{0x02}, 8));
  EXPECT_EQ(page[7], JTAGScan::idle(6006));

  const auto read = GowinSPIAccess::readPayload({0x03, 0, 1, 0}, 44);
  // 4 command bytes, 44 answer bytes and one more: the answer arrives one bit late, so its last
  // bit falls into an extra byte.
  EXPECT_EQ(read.bits, 8 * 49);
  EXPECT_EQ(read.payload.size(), 49u);

  // Bits 9 to 16 of the capture, first most significant, are answer byte 0.
  Bytes captured(3, 0);
  const bool bits[] = {true, true, true, false, true, true, true, true};
  // After one command byte the answer starts at bit 9 and not at bit 8. The bits written here,
  // 1110 1111, make 0xEF.
  for (int i = 0; i < 8; ++i)
    if (bits[i]) captured[std::size_t((9 + i) / 8)] |= std::uint8_t(1u << ((9 + i) % 8));
  EXPECT_EQ(GowinSPIAccess::responseBytes(captured, 1, 1), (std::vector<std::uint8_t>{0xEF}));

  EXPECT_EQ(GowinSPIAccess::waitClocks(3ms, 2'000'000), 6000);
  EXPECT_EQ(GowinSPIAccess::waitClocks(3ms, 6'000'000), 18000);
  // 1.5 s at 1,000,001 Hz are 1,500,001.5 clocks. Rounding up keeps the wait from ending early.
  EXPECT_EQ(GowinSPIAccess::waitClocks(1500ms, 1'000'001), 1'500'002);
}

}  // namespace
}  // namespace quarnel
