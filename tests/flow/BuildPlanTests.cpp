/*
 * Checks the pure parts of build planning: finding steps, naming files relative to a root, merging
 * constraint files and changing the clock frequency in them. Most tests hand in texts and compare
 * the whole result, so blank lines, final line breaks and spacing are part of what is fixed here.
 * Merging also yields sections, which have to be stored in the merge before a line of the merged
 * text can be traced back to its own file.
 */
#include "flow/BuildPlan.hpp"
#include "flow/ToolLogParser.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using PlanPhase = BuildPlan::Phase;
using Merge = BuildPlan::ConstraintMerge;

TEST(BuildPlan, StepFindsTheFirstOfItsPhase) {
  BuildPlan plan;
  EXPECT_EQ(plan.step(PlanPhase::pack), std::nullopt);
  plan.steps = {{PlanPhase::synthesis, "yosys", {}},
                {PlanPhase::placeAndRoute, "nextpnr-xilinx", {}},
                {PlanPhase::pack, "fasm2frames", {"a"}},
                {PlanPhase::pack, "xc7frames2bit", {"b"}}};
  // Two steps share the pack phase; the one earlier in the list wins, and its tool and arguments
  // come back with it.
  EXPECT_EQ(plan.step(PlanPhase::pack), (BuildPlan::Step{PlanPhase::pack, "fasm2frames", {"a"}}));
}

TEST(BuildPlan, VendorToolsAndPhaseText) {
  BuildPlan plan;
  EXPECT_FALSE(plan.usesVendorTools());
  // Default-constructed inputs are enough: it is their presence that counts, not their content.
  plan.quartus = QuartusInputs{};
  EXPECT_TRUE(plan.usesVendorTools());
  EXPECT_EQ(buildPhaseFromText("placeAndRoute"), PlanPhase::placeAndRoute);
  EXPECT_EQ(buildPhaseFromText("placeandroute"), std::nullopt);
  EXPECT_EQ(buildPhaseFromText("PACK"), std::nullopt);
}

TEST(BuildPlan, RelativePathUnderRootResolvesLinks) {
  test::TempFolder folder;
  const auto file = folder.write("project/src/a.v", "");
  // The link gives the project a second path, so a file and its root can be spelled differently
  // and still belong together. Both sides have to be resolved before they are compared.
  std::filesystem::create_directory_symlink(folder.path() / "project", folder.path() / "link");
  EXPECT_EQ(relativePathUnderRoot(file, folder.path() / "project"), "src/a.v");
  EXPECT_EQ(relativePathUnderRoot(folder.path() / "link/src/a.v", folder.path() / "project/"), "src/a.v");
  EXPECT_EQ(relativePathUnderRoot(folder.path() / "project/../project/src/a.v", folder.path() / "link"), "src/a.v");
  // "projectX" begins with the text "project" but is a different folder, so comparing paths as
  // plain strings would wrongly accept it. A file outside the root comes back as it was given,
  // with its "/./" intact.
  const auto outside = folder.path() / "projectX/./b.v";
  EXPECT_EQ(relativePathUnderRoot(outside, folder.path() / "project"), outside.string());
}

TEST(BuildPlanMerge, SeveralFilesGetAHeaderAndOneSectionEach) {
  const Merge merge{{"a.pcf", "pins/b.pcf"}, "build/constraints.pcf", ConstraintFormat::pcf, false, std::nullopt};
  // The second text has no final line break and gains one, so that whatever follows a section
  // starts on a line of its own.
  EXPECT_EQ(BuildPlan::mergeConstraints(merge, {"set_io a 1\n", "set_io b 2"}).text,
            "# Merged by Quarnel from 2 constraint files; edit the originals.\n"
            "\n# From a.pcf\nset_io a 1\n"
            "\n# From pins/b.pcf\nset_io b 2\n");
}

TEST(BuildPlanMerge, CSTUsesSlashComments) {
  const Merge merge{{"a.cst"}, "build/constraints.cst", ConstraintFormat::cst, false, std::nullopt};
  EXPECT_EQ(BuildPlan::mergeConstraints(merge, {"IO_LOC \"a\" 1;\n"}).text,
            "// Merged by Quarnel from 1 constraint file; edit the original.\n\n// From a.cst\nIO_LOC \"a\" 1;\n");
}

TEST(BuildPlanMerge, OneFileWithAFrequencyIsOnlyRewritten) {
  // With one file, a frequency and no comment stripping, no header or section title is added, so
  // line numbers stay those of the original. Only the first set_frequency changes, and the missing
  // final line break stays missing.
  const Merge merge{{"a.pcf"}, "build/constraints.pcf", ConstraintFormat::pcf, false, 12.5};
  EXPECT_EQ(BuildPlan::mergeConstraints(merge, {"set_io clk 21\nset_frequency clk 12\nset_frequency clk 12"}).text,
            "set_io clk 21\nset_frequency clk 12.5\nset_frequency clk 12");
}

TEST(BuildPlanMerge, OpenXC7XDCHasItsPeriodRewrittenAndCommentsStripped) {
  // XDC states a period in nanoseconds, so 25 MHz becomes 1000 / 25 = 40.000. The first comment
  // follows "; " and leaves its semicolon in place, while ";#" on the second line loses the
  // semicolon too. The later create_clock keeps its 5 ns.
  const Merge merge{{"top.xdc"}, "build/constraints.xdc", ConstraintFormat::xdc, true, 25.0};
  EXPECT_EQ(BuildPlan::mergeConstraints(
                merge, {"set_property PACKAGE_PIN E3 [get_ports clk]; # board clock\n"
                        "  create_clock -add -name sys -period 10.00 [get_ports clk];# 100 MHz\n"
                        "create_clock -period 5 [get_ports x]\n"})
                .text,
            "# Merged by Quarnel from 1 constraint file; edit the original.\n\n# From top.xdc\n"
            "set_property PACKAGE_PIN E3 [get_ports clk];\n"
            "  create_clock -add -name sys -period 40.000 [get_ports clk]\n"
            "create_clock -period 5 [get_ports x]\n");
}

TEST(BuildPlanMerge, EveryLineOfAnInputIsFoundAtItsOwnFileAndLine) {
  using Origin = std::optional<std::pair<std::string, std::int64_t>>;
  Merge merge{{"a.pcf", "pins/b.pcf", "empty.pcf", "c.pcf"}, "build/constraints.pcf", ConstraintFormat::pcf, false,
              std::nullopt};
  auto merged = BuildPlan::mergeConstraints(merge, {"set_io a 1\n# two\n", "set_io b 2", "", "\n\nset_io c 3\n"});
  // origin() works from the sections stored in the merge, not from the merged text, so they have
  // to be copied over first.
  merge.sections = merged.sections;
  const std::vector<Origin> expected{std::nullopt, std::nullopt, std::nullopt, Origin{{"a.pcf", 1}},
                                     Origin{{"a.pcf", 2}}, std::nullopt, std::nullopt, Origin{{"pins/b.pcf", 1}},
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     Origin{{"c.pcf", 1}}, Origin{{"c.pcf", 2}}, Origin{{"c.pcf", 3}}, std::nullopt};
  const auto lines = ToolLogParser::splitLines(merged.text, true);
  ASSERT_EQ(lines.size(), expected.size()) << merged.text;  // the last, after the final break, is past the end
  for (std::size_t line = 1; line <= expected.size(); ++line)
    EXPECT_EQ(merge.origin(static_cast<std::int64_t>(line)), expected[line - 1]) << line << ": " << merged.text;

  Merge rewritten{{"a.pcf"}, "build/constraints.pcf", ConstraintFormat::pcf, false, 12.5};
  rewritten.sections = BuildPlan::mergeConstraints(rewritten, {"set_io clk 21\nset_frequency clk 12\n"}).sections;
  EXPECT_EQ(rewritten.origin(2), (Origin{{"a.pcf", 2}}));
  EXPECT_EQ(rewritten.origin(3), std::nullopt);
  EXPECT_EQ(Merge{}.origin(1), std::nullopt);
}

// One row of the table below: a constraint text, the frequency to write into it, the text expected
// afterwards, and the statement that should be found in the text before the change.
struct ClockCase {
  const char* name;
  ConstraintFormat format;
  double mhz;
  const char* line;
  // Equal to the input where the text holds no clock statement that can be rewritten.
  const char* rewritten;
  std::optional<double> gives;  ///< the frequency of the statement found; none found without
  std::int64_t at = 1;          ///< its line
};

class BuildPlanClockLine : public ::testing::TestWithParam<ClockCase> {};

TEST_P(BuildPlanClockLine, RewritesTheFirstClockStatement) {
  const auto& c = GetParam();
  EXPECT_EQ(BuildPlan::rewriteClockLine(c.line, c.format, c.mhz), c.rewritten);
  // The empty text in front makes the expected text index 1, so a result that merely stayed at 0
  // would fail. Texts are counted from 0 and lines from 1.
  const auto statement = BuildPlan::clockStatement({"", c.line}, c.format);
  ASSERT_EQ(statement.has_value(), c.gives.has_value());
  // Rows without a clock end here; the assertion above has already checked that none was found.
  if (!statement) return;
  EXPECT_EQ(statement->text, 1u);
  EXPECT_EQ(statement->line, c.at);
  ASSERT_TRUE(statement->frequencyMHz);
  EXPECT_DOUBLE_EQ(*statement->frequencyMHz, *c.gives);
}

// Only the number may change, so tabs, double spaces, letter case and trailing comments survive.
// For XDC, 3 MHz gives 1000 / 3 = 333.333, and a -period outside create_clock is passed over. Row
// names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, BuildPlanClockLine,
    ::testing::Values(
        ClockCase{"pcf", ConstraintFormat::pcf, 12.0, "set_frequency clk 48.0 # x", "set_frequency clk 12 # x", 48.0},
        ClockCase{"pcfFraction", ConstraintFormat::pcf, 12.5, "  set_frequency  clk\t25", "  set_frequency  clk\t12.5", 25.0},
        ClockCase{"pcfNoNumber", ConstraintFormat::pcf, 12.0, "set_frequency clk", "set_frequency clk"},
        ClockCase{"lpfPort", ConstraintFormat::lpf, 25.0, "FREQUENCY PORT \"clk\" 100 MHZ;",
                  "FREQUENCY PORT \"clk\" 25 MHZ;", 100.0},
        ClockCase{"lpfLowerCase", ConstraintFormat::lpf, 25.0, "frequency net \"c k\" 100.5 mhz;",
                  "frequency net \"c k\" 25 mhz;", 100.5},
        ClockCase{"lpfBare", ConstraintFormat::lpf, 25.0, "FREQUENCY 100 MHZ;", "FREQUENCY 25 MHZ;", 100.0},
        ClockCase{"lpfSecondLineOnly", ConstraintFormat::lpf, 30.0,
                  "LOCATE COMP \"clk\" SITE \"P3\";\nFREQUENCY PORT \"clk\" 12 MHZ;\nFREQUENCY PORT \"b\" 12 MHZ;",
                  "LOCATE COMP \"clk\" SITE \"P3\";\nFREQUENCY PORT \"clk\" 30 MHZ;\nFREQUENCY PORT \"b\" 12 MHZ;", 12.0, 2},
        ClockCase{"xdcOnlyCreateClock", ConstraintFormat::xdc, 3.0,
                  "set_input_delay -period 5\ncreate_clock -period 10 [get_ports c]",
                  "set_input_delay -period 5\ncreate_clock -period 333.333 [get_ports c]", 100.0, 2},
        ClockCase{"cstHasNoRule", ConstraintFormat::cst, 3.0, "set_frequency clk 5", "set_frequency clk 5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildPlanMerge, OnlyTheFirstTextWithAClockChanges) {
  // The texts are searched in order as one set: the first holds no clock, the second is rewritten,
  // and the third keeps its 10 MHz because the one change is already made.
  const auto texts = BuildPlan::rewriteClockFrequency(
      {"LOCATE COMP \"a\" SITE \"1\";\n", "FREQUENCY PORT \"a\" 10 MHZ;\n", "FREQUENCY PORT \"b\" 10 MHZ;\n"},
      ConstraintFormat::lpf, 20);
  EXPECT_EQ(texts, (std::vector<std::string>{"LOCATE COMP \"a\" SITE \"1\";\n", "FREQUENCY PORT \"a\" 20 MHZ;\n",
                                             "FREQUENCY PORT \"b\" 10 MHZ;\n"}));
  const std::vector<std::string> none{"set_io a 1\n"};
  EXPECT_EQ(BuildPlan::rewriteClockFrequency(none, ConstraintFormat::pcf, 20), none);
}

TEST(BuildPlanMerge, TrailingCommentsGoOnlyAfterASemicolon) {
  // A '#' starts a removable comment only after a semicolon outside quotes and braces. With ";#"
  // the semicolon goes as well; with "; #" it stays. An unmatched closing brace takes the depth
  // below zero, which does not count as outside, so that line is left alone.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"set_property A B;# comment", "set_property A B"},
      {"set_property A B; # comment", "set_property A B;"},
      {"set_property A \"x; # y\"", "set_property A \"x; # y\""},
      {"set_property A {x; # y}", "set_property A {x; # y}"},
      {"  # whole line; # stays", "  # whole line; # stays"},
      {"set_property A B # not after a semicolon", "set_property A B # not after a semicolon"},
      {"}; # negative depth is not zero", "}; # negative depth is not zero"},
      {"", ""},
  };
  for (const auto& [line, stripped] : cases) EXPECT_EQ(stripTrailingComment(line), stripped) << line;
  // Blank lines and the final line break are kept, so stripping never shifts a line number.
  EXPECT_EQ(stripTrailingComments("a;# x\n\nb; #y\n"), "a\n\nb;\n");
}

}  // namespace
}  // namespace quarnel
