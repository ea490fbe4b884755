/*
 * Checks what is said about data files written to flash beside the bitstream: their sizes, the 64
 * KB blocks they occupy and the problems that stand in the way. The files are really written to a
 * temporary project folder, because the answer measures them on disk. A reason that rules out
 * flash data altogether is reported alone; otherwise problems come from the files, from the blocks
 * they share or from the bitstream's end. Paths that leave the project or pass through a link get
 * no size.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/FlashDataAnswer.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel::AgentSummary {
namespace {

namespace fs = std::filesystem;

class AgentFlashData : public testing::Test {
 protected:
  // With the default family these settings pass the checks of tool and chip, so tests that keep
  // them see just the problems of files and blocks.
  ProgrammerSettings settings(std::vector<FlashDataImage> images) {
    ProgrammerSettings s;
    s.tool = "openFPGALoader";
    s.flashData = std::move(images);
    s.writesFlashData = true;
    return s;
  }
  std::optional<FlashDataInfo> info(const ProgrammerSettings& s, std::optional<std::string> bitstream = {},
                                    std::optional<std::string> family = "ice40") {
    return flashDataInfo(&s, family, folder.path(), bitstream);
  }
  test::TempFolder folder;
};

TEST_F(AgentFlashData, EntriesOccupyWholeBlocks) {
  folder.write("data/a.bin", std::string(300, 'x'));
  folder.write("data/b.bin", std::string(65536, 'x'));
  folder.write("data/c.bin", std::string(65537, 'x'));
  const auto answer = info(settings({{"data/a.bin", 0x100000, std::nullopt},
                                     {"data/b.bin", 0x200000, "B"},
                                     {"data/c.bin", 0x300000, std::nullopt}}))
                          .value();
  ASSERT_EQ(answer.images.size(), 3u);
  // Without a name the file's last path part is used. 300 bytes still take a whole block, 0x10000
  // bytes, so the range ends at 0x10FFFF.
  EXPECT_EQ(answer.images[0], (FlashDataEntry{"a.bin", "data/a.bin", "0x100000", 300, "0x100000\u20130x10FFFF"}));
  EXPECT_EQ(answer.images[1].blocks, "0x200000\u20130x20FFFF");
  EXPECT_EQ(answer.images[1].name, "B");
  EXPECT_EQ(answer.images[2].blocks, "0x300000\u20130x31FFFF");
  EXPECT_EQ(answer.problems, std::nullopt);
  EXPECT_EQ(answer.bitstreamEnd, std::nullopt);
}

TEST_F(AgentFlashData, EmptyAndMissingFilesAreProblems) {
  folder.write("empty.bin", "");
  const auto answer = info(settings({{"empty.bin", 0x100000, std::nullopt}, {"gone.bin", 0, std::nullopt}})).value();
  // An empty file is measured as 0 bytes and still given one block, while a missing one has
  // neither size nor blocks.
  EXPECT_EQ(answer.images[0], (FlashDataEntry{"empty.bin", "empty.bin", "0x100000", 0, "0x100000\u20130x10FFFF"}));
  EXPECT_EQ(answer.images[1], (FlashDataEntry{"gone.bin", "gone.bin", "0x000000", std::nullopt, std::nullopt}));
  EXPECT_EQ(answer.problems, (std::vector<std::string>{"empty.bin is empty.",
                                                       "gone.bin isn't there: make the data file first."}));
  EXPECT_EQ(answerText(answer.images[1]).value(), R"({"file":"gone.bin","name":"gone.bin","offset":"0x000000"})");
}

TEST_F(AgentFlashData, BitstreamEndRoundsUpToABlock) {
  // Even 0 bytes reserve a first block. 65536 fills one exactly, and one byte more moves the end
  // to 0x020000.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "0x010000"}, {1, "0x010000"}, {65536, "0x010000"}, {65537, "0x020000"}};
  folder.write("d.bin", "x");
  for (const auto& [bytes, end] : cases) {
    folder.write("build/top.bin", std::string(bytes, '\xff'));
    EXPECT_EQ(info(settings({{"d.bin", 0x100000, std::nullopt}}), "build/top.bin")->bitstreamEnd, end) << bytes;
  }
}

TEST_F(AgentFlashData, GowinTextBitstreamsCountTheirBits) {
  std::string text = "//comment 0101\n";
  // Eight digits make one byte, so these lines are 65537 bytes; the comment's 0101 must not count.
  // Measured as a plain file the text would be 589848 bytes and end at 0x0A0000 instead of
  // 0x020000.
  for (int i = 0; i < 65537; ++i) text += "01010101\n";
  folder.write("build/top.FS", text);
  EXPECT_EQ(bitstreamByteCount("build/top.FS", folder.path()), 65537);
  folder.write("d.bin", "x");
  const auto answer = info(settings({{"d.bin", 0x010000, std::nullopt}}), "build/top.FS", "gowin").value();
  EXPECT_EQ(answer.bitstreamEnd, "0x020000");
  EXPECT_EQ(answer.problems, (std::vector<std::string>{
                                 "d.bin reaches into the bitstream's blocks, which end at 0x020000: start it at "
                                 "0x020000 or later."}));
}

TEST_F(AgentFlashData, BlockChecksFollowTheFiles) {
  // 70000 bytes need two blocks, 0x100000 to 0x11FFFF, which covers b.bin at 0x110000. c.bin lies
  // in the next block, so its start inside that block is its one problem.
  folder.write("a.bin", std::string(70000, 'x'));
  folder.write("b.bin", "x");
  folder.write("c.bin", "x");
  const auto answer =
      info(settings({{"a.bin", 0x100000, std::nullopt}, {"b.bin", 0x110000, std::nullopt}, {"c.bin", 0x120100, "C"}}))
          .value();
  EXPECT_EQ(answer.problems,
            (std::vector<std::string>{"a.bin and b.bin share a 64 KB block: one would erase the other.",
                                      "C starts at 0x120100, which isn't on a 64 KB block (0x\u20260000): erasing its "
                                      "block would erase the bytes before it too."}));
}

TEST_F(AgentFlashData, OneReasonStopsEveryOtherCheck) {
  auto s = settings({{"gone.bin", 0, std::nullopt}});
  // gone.bin is missing, yet that isn't reported: each of these reasons stands alone. This one is
  // cleared before the next is tried, or it would hide it.
  s.flashUnavailable = "This board's flash is not connected.";
  EXPECT_EQ(info(s)->problems, (std::vector<std::string>{"This board's flash is not connected."}));
  s.flashUnavailable.reset();
  EXPECT_EQ(info(s, {}, "machxo2")->problems,
            (std::vector<std::string>{"Quarnel doesn't write flash data for machxo2."}));
  EXPECT_EQ(info(s, {}, std::nullopt)->problems,
            (std::vector<std::string>{"Quarnel doesn't write flash data for this project's chip."}));
  s.tool = "iceprog";
  EXPECT_EQ(info(s)->problems, (std::vector<std::string>{
                                   "Flash data is written with openFPGALoader; this project programs with iceprog."}));
  // No images and no settings both mean no answer at all, not an empty one.
  EXPECT_FALSE(info(settings({})));
  EXPECT_FALSE(flashDataInfo(nullptr, "ice40", folder.path(), std::nullopt));
}

TEST_F(AgentFlashData, LinksAndPathsOutsideTheProjectAreNotMeasured) {
  test::TempFolder outside;
  outside.write("secret.bin", std::string(100, 'x'));
  fs::create_symlink(outside.path() / "secret.bin", folder.path() / "link.bin");
  fs::create_directory_symlink(outside.path(), folder.path() / "out");
  folder.write("real.bin", "xy");
  // A link is refused even when its target lies inside the project.
  fs::create_symlink(folder.path() / "real.bin", folder.path() / "inner-link.bin");
  EXPECT_EQ(regularFileSize(folder.path(), "link.bin"), std::nullopt);
  EXPECT_EQ(regularFileSize(folder.path(), "inner-link.bin"), std::nullopt);
  // The file itself is regular here; the linked folder on the way to it is what rules it out.
  EXPECT_EQ(regularFileSize(folder.path(), "out/secret.bin"), std::nullopt);
  EXPECT_EQ(regularFileSize(folder.path(), "../" + outside.path().filename().string() + "/secret.bin"), std::nullopt);
  EXPECT_EQ(regularFileSize(folder.path(), outside.path().string() + "/secret.bin"), std::nullopt);
  EXPECT_EQ(regularFileSize(folder.path(), "."), std::nullopt);
  EXPECT_EQ(regularFileSize(folder.path(), "real.bin"), 2);
  EXPECT_EQ(bitstreamByteCount("link.bin", folder.path()), std::nullopt);
}

}  // namespace
}  // namespace quarnel::AgentSummary
