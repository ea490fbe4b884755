/*
 * Checks the arithmetic that turns a PLL primitive's parameters and input frequency into output
 * frequencies. One parameterised test runs over a table: a row gives a cell type, its parameters
 * and the MHz coming in, and the map of pins that comes back is compared with what the row
 * expects. A plain test after it covers the reference pin's lookup and inputs that yield no
 * outputs. The tests share no state, so rows can be added in any order.
 */
#include "generation/clocks/PrimitivePLL.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct PrimitiveRow {
  // Becomes the test's suffix through the lambda at the end of the table, so it must be unique and
  // hold only characters GoogleTest allows in a name.
  const char* name;
  const char* type;
  // Numbers and texts both occur: the MMCM row gives its multiplier as "10.000" and still expects
  // 100 × 10 / 8 = 125 MHz. A parameter left out counts with a default: CLKOS2 in the ECP5 row has
  // no divider given, and 75 MHz from a VCO of 600 means 8.
  PrimitivePLL::Values parameters;
  double inputMHz;
  std::map<std::string, double> outputs;  ///< those checked; the others may be there
  std::vector<std::string> unsettled;     ///< outputs the parameters don't settle
};

class PrimitivePLLTable : public ::testing::TestWithParam<PrimitiveRow> {};

TEST_P(PrimitivePLLTable, MakesWhatTheFamilysDocumentsGiveForItsParameters) {
  const auto& row = GetParam();
  const auto outputs = PrimitivePLL::outputs(row.type, row.parameters, row.inputMHz);
  for (const auto& [pin, mhz] : row.outputs) {
    // Ends the test here for a missing pin, because at() would throw on it.
    ASSERT_TRUE(outputs.contains(pin)) << pin;
    EXPECT_NEAR(outputs.at(pin), mhz, 1e-9) << pin;
  }
  // An unsettled output has to be absent from the map; a pin present at 0 MHz would fail.
  for (const auto& pin : row.unsettled) EXPECT_FALSE(outputs.contains(pin)) << pin;
}

using Values = PrimitivePLL::Values;

// Some rows traced: ICE40Simple is 12 × (63+1) / (0+1) / 2^4 = 48. ICE40PhaseAndDelayBySeven holds
// the shifter at 12 × 4 = 48, so GENCLK is 48 × 7 = 336 and its half 168. ECP5FedBackFromAnother
// holds CLKOS at 25 × 2 = 50, so the VCO runs at 50 × 8 = 400 and CLKOP at 400 / 4 = 100. Gowin is
// 27 × (36+1) / (3+1) = 249.75, with CLKOUTD3 a third of it.
INSTANTIATE_TEST_SUITE_P(
    Families, PrimitivePLLTable,
    ::testing::Values(
        // icepll -i 12 -o 48: DIVR 0, DIVF 63, DIVQ 4.
        PrimitiveRow{"ICE40Simple", "SB_PLL40_CORE",
                     Values{{"DIVR", 0.0}, {"DIVF", 63.0}, {"DIVQ", 4.0}, {"FEEDBACK_PATH", "SIMPLE"}}, 12,
                     {{"PLLOUTCORE", 48}, {"PLLOUTGLOBAL", 48}}, {"LOCK"}},
        PrimitiveRow{"ICE40DefaultsAreSimple", "SB_PLL40_PAD", Values{{"DIVF", 3.0}, {"DIVQ", 1.0}}, 10,
                     {{"PLLOUTCORE", 20}}, {}},
        // Past DIVQ the feedback leaves it out of the output's frequency.
        PrimitiveRow{"ICE40DelayFeedback", "SB_PLL40_CORE",
                     Values{{"DIVR", 1.0}, {"DIVF", 7.0}, {"DIVQ", 3.0}, {"FEEDBACK_PATH", "DELAY"}}, 12,
                     {{"PLLOUTGLOBAL", 48}}, {}},
        PrimitiveRow{"ICE40PadHandsItsClockOnAtA", "SB_PLL40_2_PAD",
                     Values{{"DIVF", 63.0}, {"DIVQ", 4.0}, {"PLLOUT_SELECT_PORTB", "GENCLK_HALF"}}, 12,
                     {{"PLLOUTGLOBALA", 12}, {"PLLOUTCOREB", 24}}, {}},
        // Fed back past the phase shifter, which divides by 4 or 7, the
        // shifter's outputs make REF × (DIVF+1) / (DIVR+1) and GENCLK that
        // times the divisor, as nextpnr derives them.
        PrimitiveRow{"ICE40PhaseAndDelayFeedback", "SB_PLL40_2F_CORE",
                     Values{{"DIVF", 3.0}, {"DIVQ", 2.0}, {"FEEDBACK_PATH", "PHASE_AND_DELAY"},
                            {"PLLOUT_SELECT_PORTA", "SHIFTREG_0deg"}, {"PLLOUT_SELECT_PORTB", "GENCLK"}},
                     12, {{"PLLOUTCOREA", 48}, {"PLLOUTGLOBALA", 48}, {"PLLOUTCOREB", 192}}, {}},
        PrimitiveRow{"ICE40PhaseAndDelayBySeven", "SB_PLL40_CORE",
                     Values{{"DIVF", 3.0}, {"DIVQ", 1.0}, {"FEEDBACK_PATH", "PHASE_AND_DELAY"},
                            {"SHIFTREG_DIV_MODE", 1.0}, {"PLLOUT_SELECT", "GENCLK_HALF"}},
                     12, {{"PLLOUTCORE", 168}}, {}},
        PrimitiveRow{"ICE40PhaseShifterOfNoPhaseFeedbackIsUnsettled", "SB_PLL40_CORE",
                     Values{{"DIVF", 3.0}, {"DIVQ", 2.0}, {"FEEDBACK_PATH", "DELAY"},
                            {"PLLOUT_SELECT", "SHIFTREG_90deg"}},
                     12, {}, {"PLLOUTCORE"}},
        // ecppll -i 25 -o 100: CLKI_DIV 1, CLKFB_DIV 4, CLKOP_DIV 6 (VCO 600).
        PrimitiveRow{"ECP5", "EHXPLLL",
                     Values{{"CLKI_DIV", 1.0}, {"CLKFB_DIV", 4.0}, {"CLKOP_DIV", 6.0}, {"CLKOS_DIV", 12.0},
                            {"FEEDBK_PATH", "CLKOP"}},
                     25, {{"CLKOP", 100}, {"CLKOS", 50}, {"CLKOS2", 75}}, {}},
        PrimitiveRow{"ECP5FedBackFromAnother", "EHXPLLL",
                     Values{{"CLKFB_DIV", 2.0}, {"CLKOP_DIV", 4.0}, {"CLKOS_DIV", 8.0}, {"FEEDBK_PATH", "INT_OS"}}, 25,
                     {{"CLKOS", 50}, {"CLKOP", 100}}, {}},
        PrimitiveRow{"ECP5UserFeedbackIsUnsettled", "EHXPLLL", Values{{"FEEDBK_PATH", "USERCLOCK"}}, 25, {},
                     {"CLKOP"}},
        // Gowin's calculator for 27 MHz in: IDIV_SEL 3, FBDIV_SEL 36.
        PrimitiveRow{"Gowin", "rPLL", Values{{"IDIV_SEL", 3.0}, {"FBDIV_SEL", 36.0}, {"DYN_SDIV_SEL", 4.0}}, 27,
                     {{"CLKOUT", 249.75}, {"CLKOUTP", 249.75}, {"CLKOUTD", 62.4375}, {"CLKOUTD3", 83.25}}, {}},
        PrimitiveRow{"GowinDynamicDividerIsUnsettled", "PLLVR", Values{{"DYN_FBDIV_SEL", "true"}}, 27, {},
                     {"CLKOUT"}},
        PrimitiveRow{"SevenSeriesMMCM", "MMCME2_BASE",
                     Values{{"CLKFBOUT_MULT_F", "10.000"}, {"CLKOUT0_DIVIDE_F", "8.0"}, {"CLKOUT1_DIVIDE", 10.0}}, 100,
                     {{"CLKOUT0", 125}, {"CLKOUT0B", 125}, {"CLKOUT1", 100}, {"CLKFBOUT", 100}}, {}},
        PrimitiveRow{"SevenSeriesPLL", "PLLE2_ADV",
                     Values{{"CLKFBOUT_MULT", 8.0}, {"DIVCLK_DIVIDE", 1.0}, {"CLKOUT0_DIVIDE", 4.0}}, 100,
                     {{"CLKOUT0", 200}, {"CLKOUT2", 800}}, {}},
        PrimitiveRow{"NoPLL", "SB_GB", Values{}, 12, {}, {"GLOBAL_BUFFER_OUTPUT"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrimitivePLL, TakesItsReferenceOnThePinTheFamilyNames) {
  EXPECT_EQ(PrimitivePLL::referencePin("SB_PLL40_CORE"), "REFERENCECLK");
  // Within one family the pin changes with the cell: the CORE cell above takes REFERENCECLK, this
  // PAD cell PACKAGEPIN.
  EXPECT_EQ(PrimitivePLL::referencePin("SB_PLL40_2F_PAD"), "PACKAGEPIN");
  EXPECT_EQ(PrimitivePLL::referencePin("EHXPLLL"), "CLKI");
  EXPECT_EQ(PrimitivePLL::referencePin("rPLL"), "CLKIN");
  EXPECT_EQ(PrimitivePLL::referencePin("MMCME2_ADV"), "CLKIN1");
  EXPECT_EQ(PrimitivePLL::referencePin("SB_LUT4"), std::nullopt);
  EXPECT_TRUE(PrimitivePLL::outputs("SB_PLL40_CORE", {{"DIVF", "x"}}, 12).empty()) << "a divider that reads as none";
  // An input of 0 MHz gives an empty map, not pins at 0 MHz.
  EXPECT_TRUE(PrimitivePLL::outputs("SB_PLL40_CORE", {}, 0).empty());
}

}  // namespace
}  // namespace quarnel
