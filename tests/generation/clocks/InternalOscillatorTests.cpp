/*
 * Checks the rate an FPGA's built-in oscillator runs at, worked out from its primitive type,
 * output pin and parameters. One table covers the forward direction, including the defaults used
 * when no parameter is set and the settings that give no rate. A second table covers the reverse,
 * where a frequency bound yields a divider setting, and feeds that setting back through the
 * forward calculation so that the two can't drift apart.
 */
#include "generation/clocks/InternalOscillator.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace quarnel {
namespace {

struct OscillatorRow {
  const char* name;
  std::string_view type;
  std::string_view pin;
  PrimitivePLL::Values parameters;
  // Empty when the combination must give no rate at all, as opposed to a rate of zero.
  std::optional<double> mhz;
};

class InternalOscillatorRate : public ::testing::TestWithParam<OscillatorRow> {};

TEST_P(InternalOscillatorRate, IsWhatItsParametersMake) {
  const auto& row = GetParam();
  const auto mhz = InternalOscillator::mhz(row.type, row.pin, row.parameters);
  // Stops here when only one side has a rate, since the comparison below dereferences both. A
  // missing result prints as -1.
  ASSERT_EQ(mhz.has_value(), row.mhz.has_value()) << mhz.value_or(-1);
  if (mhz) {
    EXPECT_NEAR(*mhz, *row.mhz, 1e-9);
  }
}

// The dividers work differently per type: SB_HFOSC's is a power of two, so 0b11 gives 48 / 2^3 = 6
// MHz, while OSCG divides directly, so 2 gives 310 / 2 = 155 MHz. Two families share the name
// OSCH, and the pin tells them apart: OSC defaults to 2.08 MHz and OSCOUT to 2.5 MHz.
INSTANTIATE_TEST_SUITE_P(
    Families, InternalOscillatorRate,
    ::testing::Values(
        OscillatorRow{"HFOSCAt48ByDefault", "SB_HFOSC", "CLKHF", {}, 48},
        OscillatorRow{"HFOSCHalved", "SB_HFOSC", "CLKHF", {{"CLKHF_DIV", "0b01"}}, 24},
        OscillatorRow{"HFOSCAnEighth", "SB_HFOSC", "CLKHF", {{"CLKHF_DIV", "0b11"}}, 6},
        OscillatorRow{"HFOSCDividerOutOfRange", "SB_HFOSC", "CLKHF", {{"CLKHF_DIV", "0b100"}}, std::nullopt},
        OscillatorRow{"HFOSCDividerNoBinary", "SB_HFOSC", "CLKHF", {{"CLKHF_DIV", "0b2"}}, std::nullopt},
        OscillatorRow{"LFOSCAt10kHz", "SB_LFOSC", "CLKLF", {}, 0.01},
        OscillatorRow{"OSCGAt310Over128ByDefault", "OSCG", "OSC", {}, 310.0 / 128},
        OscillatorRow{"OSCGDividedByTwo", "OSCG", "OSC", {{"DIV", 2.0}}, 155},
        OscillatorRow{"OSCGDividerOutOfRange", "OSCG", "OSC", {{"DIV", 1.0}}, std::nullopt},
        OscillatorRow{"MachXO2OSCHAtItsNominalFrequency", "OSCH", "OSC", {{"NOM_FREQ", "133.00"}}, 133},
        OscillatorRow{"MachXO2OSCHByDefault", "OSCH", "OSC", {}, 2.08},
        OscillatorRow{"GowinOSCHByDefault", "OSCH", "OSCOUT", {}, 2.5},
        OscillatorRow{"GowinOSCZ", "OSCZ", "OSCOUT", {{"FREQ_DIV", 10.0}}, 25},
        OscillatorRow{"GowinOSCOddDivider", "OSCZ", "OSCOUT", {{"FREQ_DIV", 7.0}}, std::nullopt},
        OscillatorRow{"GowinOSCOfTheGW1N4ByDefault", "OSC", "OSCOUT", {}, 2.1},
        OscillatorRow{"GowinOSCOfTheGW2A", "OSC", "OSCOUT", {{"DEVICE", "GW2A-18"}, {"FREQ_DIV", 50.0}}, 5},
        OscillatorRow{"GowinOSCOfADeviceItDoesntName", "OSC", "OSCOUT", {{"DEVICE", "GW5A-25"}}, std::nullopt},
        OscillatorRow{"NotItsClockPin", "SB_HFOSC", "CLKHFEN", {}, std::nullopt},
        OscillatorRow{"NoOscillator", "SB_LUT4", "O", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The setting offered is one the oscillator reads back as that rate.
TEST(InternalOscillator, OffersTheDividerThatRunsFastestAtOrUnderABound) {
  using Setting = InternalOscillator::Setting;
  // For OSCG under 100 MHz, dividing by 3 still makes 103.3, so 4 is offered for 77.5. A bound of
  // 1 MHz lies under 310 / 128 = 2.42, its slowest rate, so nothing is offered. SB_LFOSC runs
  // under its bound but has no divider to offer.
  const std::vector<std::tuple<std::string_view, std::string_view, double, std::optional<Setting>>> rows{
      {"SB_HFOSC", "CLKHF", 36.07, Setting{"CLKHF_DIV", "0b01", 24}},
      {"SB_HFOSC", "CLKHF", 48, Setting{"CLKHF_DIV", "0b00", 48}},
      {"SB_HFOSC", "CLKHF", 11.9, Setting{"CLKHF_DIV", "0b11", 6}},
      {"SB_HFOSC", "CLKHF", 5, std::nullopt},
      {"OSCG", "OSC", 100, Setting{"DIV", "4", 77.5}},
      {"OSCG", "OSC", 1, std::nullopt},
      {"SB_LFOSC", "CLKLF", 1, std::nullopt}};
  for (const auto& [type, pin, bound, expected] : rows) {
    const auto setting = InternalOscillator::fastestAtOrUnder(type, bound);
    EXPECT_EQ(setting, expected) << type << " " << bound;
    if (setting) {
      EXPECT_EQ(InternalOscillator::mhz(type, pin, {{setting->parameter, setting->value}}), setting->mhz) << type;
    }
  }
}

TEST(InternalOscillator, NamesTheClockPinsOfEachFamilysOscillator) {
  EXPECT_EQ(InternalOscillator::outputPins("SB_HFOSC"), std::vector<std::string_view>{"CLKHF"});
  // Both families' pins come back, because the type name alone doesn't say which OSCH is meant.
  EXPECT_EQ(InternalOscillator::outputPins("OSCH"), (std::vector<std::string_view>{"OSC", "OSCOUT"}));
  EXPECT_EQ(InternalOscillator::outputPins("SB_PLL40_CORE"), std::vector<std::string_view>{});
}

}  // namespace
}  // namespace quarnel
