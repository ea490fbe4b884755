// The outputs an iCE40 PLL makes, as icepll picks them: what a request
// makes, the slowest, and the fastest at or under a bound; and the same
// against the installed icepll.

#include "generation/ToolRun.hpp"
#include "generation/clocks/ICE40PLLOutputs.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "support/DecimalText.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct OutputRow {
  const char* name;
  double reference = 0;
  double mhz = 0;
  std::optional<double> nearest;    ///< what asking for `mhz` makes
  std::optional<double> atOrUnder;  ///< the fastest made at or under `mhz`
};

class ICE40PLLOutputsTest : public testing::TestWithParam<OutputRow> {};

TEST_P(ICE40PLLOutputsTest, MakesWhatItsDividersMake) {
  const auto& row = GetParam();
  EXPECT_EQ(ICE40PLLOutputs::nearest(row.reference, row.mhz), row.nearest);
  EXPECT_EQ(ICE40PLLOutputs::atOrUnder(row.reference, row.mhz), row.atOrUnder);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ICE40PLLOutputsTest,
    testing::Values(OutputRow{"AboveTheBound", 12, 34.31, 34.5, 33.75}, OutputRow{"Exactly", 12, 36, 36, 36},
                    OutputRow{"TheLowestRequest", 12, 16, 15.9375, 15.9375},
                    OutputRow{"UnderTheLowestRequest", 12, 15.95, std::nullopt, 15.9375},
                    OutputRow{"UnderTheLowestOutput", 12, 15.9, std::nullopt, std::nullopt},
                    OutputRow{"AnotherReference", 25, 16, 16.015625, std::nullopt},
                    OutputRow{"AboveTheHighestRequest", 12, 300, std::nullopt, 276},
                    OutputRow{"AReferenceThePLLRefuses", 5, 48, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<OutputRow>& info) { return std::string(info.param.name); });

TEST(ICE40PLLOutputs, TheLowestIsWhatTheLowestRequestMakes) {
  EXPECT_EQ(ICE40PLLOutputs::lowest(12), 15.9375);
  EXPECT_EQ(ICE40PLLOutputs::lowest(100), 16.015625);
  EXPECT_EQ(ICE40PLLOutputs::lowest(200), std::nullopt);
  EXPECT_EQ(PLLPlanner::outputRange({"ice40", "up5k", std::string("sg48"), std::nullopt}), ICE40PLLOutputs::requests);
}

/// icepll's "F_PLLOUT: … (achieved)" for a request, as it prints it.
std::optional<std::string> icepllMakes(double reference, double mhz, const std::filesystem::path& folder) {
  const auto run = test::runTool("icepll", {"-i", formatDecimal(reference), "-o", formatDecimal(mhz)}, folder);
  for (const auto& line : PLLPlanner::lines(run.text))
    if (line.ends_with("(achieved)")) return PLLPlanner::numberAfter("F_PLLOUT:", {line}).transform([](double f) {
        return formatFixed(f, 3);
      });
  return std::nullopt;
}

// Every request of a sweep makes what icepll makes of it, and the setting
// at or under a bound, asked for, makes no more than the bound.
TEST(ICE40PLLOutputsRealTools, AgreesWithIcepll) {
  QUARNEL_NEEDS_PROGRAMS("icepll");
  test::TempFolder folder;
  int compared = 0;
  for (const double reference : {12.0, 25.0, 100.0})
    for (int step = 0; step < 36; ++step) {
      // As icepll reads it: a tie between two outputs goes to the first.
      const double mhz = roundedToDigits(17 + step * 7.37, 2);
      const auto made = ICE40PLLOutputs::nearest(reference, mhz);
      ASSERT_TRUE(made) << reference << " → " << mhz;
      EXPECT_EQ(formatFixed(*made, 3), icepllMakes(reference, mhz, folder.path())) << reference << " → " << mhz;
      const auto setting = ICE40PLLOutputs::atOrUnder(reference, mhz);
      ASSERT_TRUE(setting);
      const auto asked = std::max(*setting, ICE40PLLOutputs::requests.lower);
      EXPECT_EQ(icepllMakes(reference, asked, folder.path()), formatFixed(*setting, 3)) << reference << " ≤ " << mhz;
      ++compared;
    }
  EXPECT_GE(compared, 100);
  EXPECT_EQ(icepllMakes(12, 15.9, folder.path()), std::nullopt) << "icepll refuses a request under its range";
}

}  // namespace
}  // namespace quarnel
