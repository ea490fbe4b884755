/*
 * Checks which of a pin's settings a constraint format can't write, by giving
 * PinOptions::unsupported the settings and a format's row and comparing the names it returns. The
 * names are compared in order: standard, pull, drive.
 */
#include "boards/PinOptions.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using F = ConstraintFormat;
using Pull = BoardSignal::Pull;
using Names = std::vector<std::string>;

struct Case {
  const char* name;
  F format;
  PinOptions::Settings settings;
  // A standard let through although the format can't write it, compared without regard to case:
  // with "lvcmos33" here, a setting of LVCMOS33 passes PCF.
  std::optional<std::string> kept;
  Names expected;
};

class PinOptionsUnsupported : public testing::TestWithParam<Case> {};

TEST_P(PinOptionsUnsupported, NamesWhatTheFormatCantWrite) {
  const auto& c = GetParam();
  // A pull is named with its value, as in "pull=down", because a format may write one pull and not
  // another.
  EXPECT_EQ(PinOptions::unsupported(c.settings, c.kept, PinOptions::row(c.format)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PinOptionsUnsupported,
    testing::Values(Case{"pcfStandard", F::pcf, {"LVCMOS33", {}, {}}, {}, {"ioStandard"}},
                    Case{"pcfBoardsOwnStandardInAnyCase", F::pcf, {"LVCMOS33", {}, {}}, "lvcmos33", {}},
                    Case{"pcfPullDownAndDrive", F::pcf, {{}, Pull::down, 8}, {}, {"pull=down", "drive"}},
                    Case{"pcfFloatingPasses", F::pcf, {{}, Pull::floating, 8}, {}, {"drive"}},
                    Case{"qsfPullDown", F::qsf, {{}, Pull::down, {}}, {}, {"pull=down"}},
                    Case{"qsfDrive12", F::qsf, {{}, {}, 12}, {}, {"drive"}},
                    Case{"qsfStandard", F::qsf, {"3.3-V LVTTL", {}, {}}, {}, {}},
                    Case{"ccfKeeperAndDrive", F::ccf, {{}, Pull::keeper, 9}, {}, {}},
                    Case{"ccfFloating", F::ccf, {{}, Pull::floating, {}}, {}, {}},
                    Case{"xdcMembershipIsExact", F::xdc, {"lvttl", {}, {}}, {}, {"ioStandard"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinOptions, EmptySettingsPassEveryFormat) {
  for (const auto format : allConstraintFormats) EXPECT_TRUE(PinOptions::unsupported({}, {}, PinOptions::row(format)).empty());
  // The list is matched whole and in order, so a value added to the row has to be added here.
  EXPECT_EQ(PinOptions::row(F::cst).drives, (std::vector<std::int64_t>{4, 8, 12, 16, 24}));
  EXPECT_TRUE(PinOptions::row(F::ccf).ioStandards.empty());
}

}  // namespace
}  // namespace quarnel
