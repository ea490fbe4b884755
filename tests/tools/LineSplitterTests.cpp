#include "tools/LineSplitter.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  Lines lines;                     // delivered by append
  std::optional<std::string> rest; // delivered by flush
};

class LineSplitterCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterCases, Splits) {
  LineSplitter splitter;
  Lines lines;
  for (const auto& chunk : GetParam().chunks)
    for (auto& line : splitter.append(chunk)) lines.push_back(line);
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(splitter.flush(), GetParam().rest);
  EXPECT_EQ(splitter.flush(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    All, LineSplitterCases,
    ::testing::Values(
        SplitCase{"LastLineWithoutFeed", {"a\nb"}, {"a"}, "b"},
        SplitCase{"FinalFeedGivesNoEmptyLine", {"a\n"}, {"a"}, std::nullopt},
        SplitCase{"TwoFeedsTwoEmptyLines", {"\n\n"}, {"", ""}, std::nullopt},
        SplitCase{"CarriageReturnKept", {"x\r\n"}, {"x\r"}, std::nullopt},
        SplitCase{"InvalidBytesRepaired", {"a\xFF\xC3(\n"}, {"a\xEF\xBF\xBD\xEF\xBF\xBD("}, std::nullopt},
        SplitCase{"SequenceSplitAcrossReads", {"\xC3", "\xA9\n"}, {"\xC3\xA9"}, std::nullopt},
        SplitCase{"LineInManyPieces", {"lo", "ng", " li", "ne", "\nnext"}, {"long line"}, "next"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
