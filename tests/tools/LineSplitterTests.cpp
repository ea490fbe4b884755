/*
 * Feeds a splitter with text cut at arbitrary places and compares the lines it hands back. Each
 * case appends its chunks in order, then flushes once for the unfinished remainder and once more
 * to see that nothing is left.
 */
#include "tools/LineSplitter.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  // Each element stands for one read, so a line, a UTF-8 sequence or a CR LF pair can be cut
  // between two of them.
  std::vector<std::string> chunks;
  Lines lines;                     // delivered by append
  std::optional<std::string> rest; // delivered by flush
};

class LineSplitterCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterCases, Splits) {
  LineSplitter splitter;
  Lines lines;
  // Lines are gathered over all chunks, so a case fixes their order but not which append delivered
  // each.
  for (const auto& chunk : GetParam().chunks)
    for (auto& line : splitter.append(chunk)) lines.push_back(line);
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(splitter.flush(), GetParam().rest);
  // The first flush must also clear what it returned, or the last line would be delivered twice.
  EXPECT_EQ(splitter.flush(), std::nullopt);
}

// In InvalidBytesRepaired, FF can't start a sequence and C3 lacks its continuation byte, so each
// becomes EF BF BD while the bracket after them stays.
INSTANTIATE_TEST_SUITE_P(
    All, LineSplitterCases,
    ::testing::Values(
        SplitCase{"LastLineWithoutFeed", {"a\nb"}, {"a"}, "b"},
        SplitCase{"FinalFeedGivesNoEmptyLine", {"a\n"}, {"a"}, std::nullopt},
        SplitCase{"TwoFeedsTwoEmptyLines", {"\n\n"}, {"", ""}, std::nullopt},
        SplitCase{"CarriageReturnKept", {"x\r\n"}, {"x\r"}, std::nullopt},
        SplitCase{"InvalidBytesRepaired", {"a\xFF\xC3(\n"}, {"a\xEF\xBF\xBD\xEF\xBF\xBD("}, std::nullopt},
        SplitCase{"SequenceSplitAcrossReads", {"\xC3", "\xA9\n"}, {"\xC3\xA9"}, std::nullopt},
        SplitCase{"LineInManyPieces", {"lo", "ng", " li", "ne", "\nnext"}, {"long line"}, "next"},
        SplitCase{"ProgressRewritesArriveApart", {"\r10%\r20%", "\r30%\ndone\n"}, {"\r10%", "\r20%", "\r30%", "done"},
                  std::nullopt},
        SplitCase{"TextBeforeARewriteIsItsOwnPiece", {"abc\rdef\n"}, {"abc", "\rdef"}, std::nullopt},
        SplitCase{"PairSplitAcrossReadsIsOneEnding", {"x\r", "\ny\n"}, {"x\r", "y"}, std::nullopt},
        SplitCase{"EmptyRewritesVanish", {"\r\r50%\r"}, {}, "\r50%\r"},
        SplitCase{"LoneReturnAtTheEndIsNoLine", {"a\n\r"}, {"a"}, std::nullopt},
        SplitCase{"UnfinishedRewriteAtTheEnd", {"\r99%"}, {}, "\r99%"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
