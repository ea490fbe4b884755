/*
 * Covers reading a cable list into names with USB ids, and deriving what a settings draft shows:
 * the probe section, the cable choices and the command preview. Single lines run through a
 * parameterized suite; whole texts and files are then tested on top of the same line rules. The
 * field-rule tests change one draft step by step, so the order of assignments within a test
 * matters: each expectation sees everything set before it.
 */
#include "programmers/ProgrammerCables.hpp"
#include "programmers/ProgrammerFieldRules.hpp"

#include "common/TestSupport.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

using Cable = ProgrammerCables::Cable;

// Two levels of absence: a nullopt cable means the line is rejected, while a Cable whose second
// member is nullopt is an accepted line without usable ids.
struct LineCase {
  const char* name;
  const char* line;
  std::optional<Cable> cable;
};

class ProgrammerCableLine : public testing::TestWithParam<LineCase> {};

TEST_P(ProgrammerCableLine, ReadsNameAndIds) {
  EXPECT_EQ(ProgrammerCables::parseLine(GetParam().line), GetParam().cable);
}

// Accepted ids come back in one form, lower-case with a prefix on both halves: 0x1209:C0CA becomes
// 0x1209:0xc0ca. The input must leave the product unprefixed, so 0x0403:0x6010 is rejected
// although it looks like the output.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgrammerCableLine,
    testing::Values(LineCase{"Aligned", "ft2232                   0x0403:6010", Cable{"ft2232", "0x0403:0x6010"}},
                    LineCase{"UpperHexLowered", "\tdirtyJtag 0x1209:C0CA  ", Cable{"dirtyJtag", "0x1209:0xc0ca"}},
                    LineCase{"NoBlankBeforeIds", "cmsisdap0x0d28:0204", Cable{"cmsisdap", "0x0d28:0x0204"}},
                    LineCase{"ZeroIdsHaveNone", "dfu 0x0000:0000", Cable{"dfu", std::nullopt}},
                    LineCase{"ZeroVendorKeepsIds", "odd 0x0000:0001", Cable{"odd", "0x0000:0x0001"}},
                    LineCase{"Heading", "cable name               vid:pid", std::nullopt},
                    LineCase{"TwoWordsBeforeIds", "usb blaster 0x09fb:6001", std::nullopt},
                    LineCase{"ProductWithPrefix", "ft2232 0x0403:0x6010", std::nullopt},
                    LineCase{"NameOnly", "xvc-server", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the four filled lines two survive: the heading is no cable, and 0x1:2 has fewer digits than
// the ids accepted above.
TEST(ProgrammerCables, ParsesEveryLineBreakAndKeepsDuplicates) {
  EXPECT_EQ(ProgrammerCables::parse("cable name vid:pid\r\nft2232 0x0403:6010\rft2232 0x0403:6010\n\nlast 0x1:2\n"),
            (std::vector<Cable>{{"ft2232", "0x0403:0x6010"}, {"ft2232", "0x0403:0x6010"}}));
}

TEST(ProgrammerCables, LoadsTheShippedListAndNothingWithoutIt) {
  const auto shipped = ProgrammerCables::load(resourcesFolder());
  EXPECT_GT(shipped.size(), 20u);
  EXPECT_NE(std::ranges::find(shipped, Cable{"ft2232", "0x0403:0x6010"}), shipped.end());
  test::TempFolder folder;
  EXPECT_TRUE(ProgrammerCables::load(folder.path()).empty());
  // The byte 0xff can't occur in UTF-8, and it costs the whole file: even the good ft2232 line
  // before it is not returned.
  folder.write("openFPGALoader-cables.txt", "ft2232 0x0403:6010\n\xff\n");
  EXPECT_TRUE(ProgrammerCables::load(folder.path()).empty());
}

TEST(ProgrammerFieldRules, ProbeSectionOnlyForOpenFPGALoaderAsSpelled) {
  ProgrammerDraft draft;
  EXPECT_FALSE(ProgrammerFieldRules::showsProbeSection(draft));
  draft.tool = "  openFPGALoader ";
  EXPECT_TRUE(ProgrammerFieldRules::showsProbeSection(draft));
  draft.tool = "openfpgaloader";
  EXPECT_FALSE(ProgrammerFieldRules::showsProbeSection(draft));
}

TEST(ProgrammerFieldRules, CableChoicesKeepAnUnknownCableLast) {
  const std::vector<Cable> known{{"ft2232", "0x0403:0x6010"}, {"dfu", std::nullopt}};
  ProgrammerDraft draft;
  EXPECT_EQ(ProgrammerFieldRules::cableChoices(known, draft), (std::vector<std::string>{"ft2232", "dfu"}));
  draft.cable = "dfu";
  EXPECT_EQ(ProgrammerFieldRules::cableChoices(known, draft), (std::vector<std::string>{"ft2232", "dfu"}));
  // A cable missing from the list is appended, so the draft's current value stays selectable.
  draft.cable = "homemade";
  EXPECT_EQ(ProgrammerFieldRules::cableChoices(known, draft),
            (std::vector<std::string>{"ft2232", "dfu", "homemade"}));
  EXPECT_EQ(ProgrammerFieldRules::cableChoices({}, draft), (std::vector<std::string>{"homemade"}));
}

TEST(ProgrammerFieldRules, CommandPreview) {
  ProgrammerDraft draft;
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(draft), std::nullopt);
  draft.tool = "openFPGALoader";
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(draft), "openFPGALoader …");
  draft.cable = "ft2232";
  draft.target = ProgrammingTarget::flash;
  // The offset is entered in hex but previewed in decimal: 0x100000 is 1048576.
  draft.flashOffset = "0x100000";
  draft.verify = true;
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(draft), "openFPGALoader -c ft2232 -f -o 1048576 --verify …");
  draft.flashUnavailable = "This board's flash is not wired.";
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(draft), std::nullopt);

  ProgrammerDraft quoted;
  quoted.tool = "openFPGALoader";
  // Quotes typed here don't group words. The text splits at the blank into 'my and board', and
  // each piece is then shell-quoted with its own quote mark escaped.
  quoted.arguments = "-b 'my board'";
  quoted.cableIndex = "1";
  quoted.frequency = "6";
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(quoted),
            "openFPGALoader -b ''\\''my' 'board'\\''' --freq 6000000 --cable-index 1 …");

  ProgrammerDraft icesprog;
  icesprog.tool = "icesprog";
  // The draft's default target gives icesprog no preview; choosing flash does.
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(icesprog), std::nullopt);
  icesprog.target = ProgrammingTarget::flash;
  EXPECT_EQ(ProgrammerFieldRules::commandPreview(icesprog), "icesprog …");
}

}  // namespace
}  // namespace quarnel
