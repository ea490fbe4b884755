// How filters and FIFO problems read for the user.
#include "generators/FifoRequest.hpp"
#include "generators/FilterText.hpp"

#include "common/InUSEnglish.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quarnel {
namespace {

using FilterTexts = test::InUSEnglish;

TEST_F(FilterTexts, FrequenciesKeepThreeSignificantDigitsAndTheirUnitFromTheUnroundedValue) {
  struct Case {
    double hertz;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{48000, "48 kHz"}, {1500, "1.5 kHz"}, {12345, "12.3 kHz"}, {440, "440 Hz"},
                                         {1000, "1 kHz"}, {1234, "1.23 kHz"}, {0.5, "0.5 Hz"}, {999.6, "1,000 Hz"}})
    EXPECT_EQ(FilterText::frequencyText(c.hertz), c.text) << c.hertz;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  EXPECT_EQ(FilterText::frequencyText(1500), "1,5 kHz");
}

TEST_F(FilterTexts, CostLinesSortTheirMultipliersAsText) {
  EXPECT_EQ(FilterText::costText({{"SB_MAC16", 2}, {"SB_LUT4", 400}}, 412), "2 \u00D7 SB_MAC16, 412 logic cells");
  EXPECT_EQ(FilterText::costText({{"DSP48E1", 12}, {"MULT18X18D", 2}}, 10),
            "12 \u00D7 DSP48E1, 2 \u00D7 MULT18X18D, 10 logic cells");
  EXPECT_EQ(FilterText::costText({{"$mul", 1}}, 1500), "No multiplier block: 1500 logic cells");
  EXPECT_TRUE(isMultiplierCellType("ALU54A_MUL") && isMultiplierCellType("a_MUL"));
  EXPECT_FALSE(isMultiplierCellType("$mul"));
}

TEST_F(FilterTexts, EveryIssueHasASentenceOfItsOwn) {
  std::set<std::string> sentences;
  for (int i = 0; i <= int(FilterRequest::Issue::coefficientBitsOutOfRange); ++i)
    sentences.insert(FilterText::issueText(FilterRequest::Issue(i)));
  EXPECT_EQ(sentences.size(), 18u);
  EXPECT_FALSE(sentences.contains(""));
  EXPECT_EQ(FilterText::issueText(FilterRequest::Issue::gainOutOfRange), "The gain must be \u221224 to +24 dB.");
}

TEST(FifoTexts, OnlyTwoSentencesCarryTheirNumberWrittenPlainly) {
  using I = FifoRequest::Issue;
  EXPECT_EQ(I{I::DepthNotPowerOfTwo{1000}}.message(), "The depth must be a power of two (512, 1024, \u2026), not 1000.");
  EXPECT_EQ(I{I::DepthOutOfRange{3}}.message(), "The depth must be 4 to 65,536 words.");
  EXPECT_EQ(I{I::GateMateDepth{4096}}.message(), "On GateMate the FIFO block's depth follows the width: 4096 words.");
  EXPECT_EQ(I{I::WidthOutOfRange{65}}.message(), "The width must be 1 to 64 bits.");
}

}  // namespace
}  // namespace quarnel
