/*
 * Checks where images may lie in flash beside a bitstream, and how many bytes a bitstream takes
 * there. Placement works in 64 KB blocks, so two regions clash when they touch the same block even
 * if no byte is shared. The size tests cover Gowin texts, whose bits are counted, and other files,
 * which take their length.
 */
#include "project/FlashData.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Issue = FlashData::Issue;
using Region = FlashData::Region;

TEST(FlashData, PlacementIssuesInTheOrderFound) {
  struct Case {
    const char* what;
    std::vector<Region> regions;
    // Absent means no bitstream to avoid, unlike 0, which still keeps the first block.
    std::optional<std::int64_t> bitstream;
    std::optional<std::int64_t> flash;
    std::vector<Issue> expected;
  };
  // Ends are exclusive: 65537 bytes from 0x100000 end at 0x110001, one byte into b's block, while
  // 65536 bytes from 0x3F0000 end exactly at 4194304 and fit. Issues are compared in order, so a
  // swapped pair swaps its names.
  const Case cases[] = {
      {"after a small bitstream", {{"a", 0x010000, 10}}, 100, std::nullopt, {}},
      {"inside it", {{"a", 0, 10}}, 100, std::nullopt, {{Issue::OverlapsBitstream{"a", 0x010000}}}},
      {"an empty bitstream still takes a block", {{"a", 0, 10}}, 0, std::nullopt,
       {{Issue::OverlapsBitstream{"a", 0x010000}}}},
      {"off a block, nothing else tested", {{"a", 0x008000, 10}, {"b", 0x000000, 10}}, 100, std::nullopt,
       {{Issue::NotOnBlock{"a", 0x008000}}, {Issue::OverlapsBitstream{"b", 0x010000}}}},
      {"negative", {{"a", -65536, 1}}, std::nullopt, std::nullopt, {{Issue::NotOnBlock{"a", -65536}}}},
      {"one byte into the next block", {{"a", 0x100000, 65537}, {"b", 0x110000, 1}}, std::nullopt, std::nullopt,
       {{Issue::Overlaps{"a", "b"}}}},
      {"swapped", {{"b", 0x110000, 1}, {"a", 0x100000, 65537}}, std::nullopt, std::nullopt,
       {{Issue::Overlaps{"b", "a"}}}},
      {"two empty images at one offset", {{"a", 0x20000, 0}, {"b", 0x20000, 0}}, std::nullopt, std::nullopt,
       {{Issue::Overlaps{"a", "b"}}}},
      {"to the last byte", {{"a", 0x3F0000, 65536}}, std::nullopt, 4194304, {}},
      {"one past", {{"a", 0x3F0000, 65537}}, std::nullopt, 4194304, {{Issue::PastFlashEnd{"a", 0x400001, 4194304}}}},
      {"empty at the end", {{"a", 4194304, 0}}, std::nullopt, 4194304, {}},
      {"inside the bitstream and past the end", {{"a", 0, 8388608}}, 10, 4194304,
       {{Issue::OverlapsBitstream{"a", 0x010000}}, {Issue::PastFlashEnd{"a", 8388608, 4194304}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(FlashData::placementIssues(c.regions, c.bitstream, c.flash), c.expected) << c.what;

  EXPECT_EQ((Issue{Issue::OverlapsBitstream{"font", 0x010000}}.message()),
            "font reaches into the bitstream's blocks, which end at 0x010000: start it at 0x010000 or later.");
  EXPECT_EQ((Issue{Issue::PastFlashEnd{"a", 0x400001, 4194304}}.message()),
            "a ends at 0x400001, past the end of the board's 4 MB flash.");
  EXPECT_EQ((Issue{Issue::Overlaps{"a", "b"}}.message()), "a and b share a 64 KB block: one would erase the other.");
}

TEST(FlashData, BitstreamBytesCountTheBitsOfGowinTexts) {
  // Twelve bits make one whole byte; the four left over aren't counted.
  const std::string text = "//header\n0101\n  1100 0011\n";
  EXPECT_EQ(FlashData::fsByteCount(text), 1);
  // Carriage returns end lines too, so an indented comment after one is
  // still a comment; a slash inside a bit line is passed over.
  EXPECT_EQ(FlashData::fsByteCount("11110000\r  //00000000\r\n1111/0000\r\n\t/11111111"), 2);
  // Seven bits fall short of a byte.
  EXPECT_EQ(FlashData::fsByteCount("1111000"), 0);
  EXPECT_EQ(FlashData::bitstreamBytes(text, "top.FS"), 1);
  EXPECT_EQ(FlashData::bitstreamBytes(text, "top.fs"), 1);
  // Only the extension differs here: as .fs, in either case, the text is 1 byte, as .bin all 26
  // characters count.
  EXPECT_EQ(FlashData::bitstreamBytes(text, "top.bin"), std::int64_t(text.size()));
}

}  // namespace
}  // namespace quarnel
