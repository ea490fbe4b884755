// The memory sentences: where an init-file problem is placed, the base
// addresses a field or an agent may type, and the block-RAM line.
#include "generation/memories/MemoryText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Problem = MemoryInitFile::Problem;

// The second argument is the memory's name, the third the file name to show. The sentence opens
// with the memory, then gives the place.
TEST(MemoryText, InitFileProblemsNameTheirPlace) {
  const std::optional<std::string> boot = "boot.hex";
  EXPECT_EQ(MemoryText::initFileProblem(Problem{Problem::BadValue{0, "zz"}}, "rom", boot),
            "Memory “rom”: “zz” in boot.hex isn't a number.");
  EXPECT_EQ(MemoryText::initFileProblem(Problem{Problem::BadValue{7, "zz"}}, "rom", boot),
            "Memory “rom”: “zz” in boot.hex, line 7 isn't a number.");
  // With no file name the memory's own name takes its place, so ram_8x16 appears twice.
  EXPECT_EQ(MemoryText::initFileProblem(Problem{Problem::Empty{}}, "ram_8x16", std::nullopt),
            "Memory “ram_8x16”: ram_8x16 holds no values.");
  // Unreadable carries one text with two readings. Here it equals the file name and gives the
  // advice to check the file; "disk full" below is quoted as the reason for a failed conversion.
  EXPECT_EQ(MemoryText::initFileProblem(Problem{Problem::Unreadable{"boot.hex"}}, "rom", boot),
            "Memory “rom”: boot.hex can't be read. Check that the file is still there, or choose another in Project "
            "Settings ▸ Blocks ▸ Memories.");
  EXPECT_EQ(MemoryText::initFileProblem(Problem{Problem::Unreadable{"disk full"}}, "rom", boot),
            "Memory “rom”: boot.hex couldn't be converted: disk full");
  // Addresses print in hexadecimal (57344 is 14 × 4096, 0xE000), while the word count stays
  // decimal.
  EXPECT_EQ(MemoryText::initFileProblem(Problem{Problem::AddressOutOfRange{3, 57344, 1024, 57344}}, "rom", boot),
            "Memory “rom”: address 0xE000 in boot.hex, line 3 is past the memory's 1024 words. The file starts at "
            "0xE000: set that as the base address.");
}

TEST(MemoryText, BaseAddressesAsTyped) {
  // The prefixes 0x, 0X and $ select hexadecimal; anything else is read as decimal, with outer
  // spaces dropped. E000 without a prefix is refused, and twenty nines don't fit in 64 bits, so
  // they give nullopt instead of a wrapped number.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
      {"0xE000", 57344}, {"0XE000", 57344}, {"$e000", 57344}, {"  57344 ", 57344}, {"-16", -16},
      {"0x", std::nullopt}, {"", std::nullopt}, {"E000", std::nullopt}, {"0x-", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"0x0", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(MemoryText::parseAddress(text), value) << text;
}

TEST(MemoryText, BlockRAMLine) {
  // The second estimate below sets only blocks, which drops both "of 30" and the cell list, and 4
  // prints without a decimal part.
  MemoryGenerator::Estimate estimate{.blocks = 2.5, .available = 30, .cells = {{"SB_RAM40_4K", 5}}};
  EXPECT_EQ(MemoryText::blockRAMText(estimate), "2.5 of 30 block RAMs (5 × SB_RAM40_4K)");
  EXPECT_EQ(MemoryText::blockRAMText({.blocks = 4}), "4 block RAMs");
}

}  // namespace
}  // namespace quarnel
