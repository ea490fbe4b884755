// How filters and FIFO problems read for the user.
#include "generators/FifoRequest.hpp"
#include "generators/FilterText.hpp"

#include "common/InUSEnglish.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quarnel {
namespace {

using FilterTexts = test::InUSEnglish;

// The fixture supplies US English, which the expected decimal points and the comma in "1,000 Hz"
// depend on.
TEST_F(FilterTexts, FrequenciesKeepThreeSignificantDigitsAndTheirUnitFromTheUnroundedValue) {
  struct Case {
    double hertz;
    std::string text;
  };
  // The unit is picked before rounding. 999.6 is below 1000, so it stays in Hz and then rounds to
  // 1,000 Hz, not 1 kHz; 12345 becomes 12.345 and rounds to 12.3 kHz.
  for (const auto& c : std::vector<Case>{{48000, "48 kHz"}, {1500, "1.5 kHz"}, {12345, "12.3 kHz"}, {440, "440 Hz"},
                                         {1000, "1 kHz"}, {1234, "1.23 kHz"}, {0.5, "0.5 Hz"}, {999.6, "1,000 Hz"}})
    EXPECT_EQ(FilterText::frequencyText(c.hertz), c.text) << c.hertz;
  UErrorCode status = U_ZERO_ERROR;
  // This changes ICU's default for the whole process, so it has to follow the US rows. The text
  // changes at once, which shows that the locale is looked up on each call and not kept from the
  // earlier ones.
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  EXPECT_EQ(FilterText::frequencyText(1500), "1,5 kHz");
}

TEST_F(FilterTexts, CostLinesSortTheirMultipliersAsText) {
  // Only multiplier cells are listed, so SB_LUT4 is left out. The 412 logic cells are the second
  // argument, not a sum over the map.
  EXPECT_EQ(FilterText::costText({{"SB_MAC16", 2}, {"SB_LUT4", 400}}, 412), "2 \u00D7 SB_MAC16, 412 logic cells");
  EXPECT_EQ(FilterText::costText({{"DSP48E1", 12}, {"MULT18X18D", 2}}, 10),
            "12 \u00D7 DSP48E1, 2 \u00D7 MULT18X18D, 10 logic cells");
  // A generic $mul isn't a multiplier block, so the sentence says there is none. The cell count
  // has no grouping separator.
  EXPECT_EQ(FilterText::costText({{"$mul", 1}}, 1500), "No multiplier block: 1500 logic cells");
  // The made-up name a_MUL shows that the ending _MUL is enough, whatever comes before it.
  EXPECT_TRUE(isMultiplierCellType("ALU54A_MUL") && isMultiplierCellType("a_MUL"));
  EXPECT_FALSE(isMultiplierCellType("$mul"));
}

TEST_F(FilterTexts, EveryIssueReadsAsItsOwnSentence) {
  using I = FilterRequest::Issue;
  // The rows follow the wording exactly, down to the true minus sign (U+2212) before 24 in the
  // gain sentence.
  const std::vector<std::pair<I, std::string>> table{
      {I::badName, "The module name must be a Verilog name: letters, digits and _, not a keyword."},
      {I::sampleRateOutOfRange, "The sample rate must be 1 kHz to 1 MHz."},
      {I::frequencyOutOfRange, "Every frequency must lie between 0 and half the sample rate."},
      {I::bandNeedsUpperFrequency, "A band-pass or band-stop needs an upper frequency."},
      {I::bandEdgesReversed, "The upper frequency must be above the lower one."},
      {I::equalizerNeedsIIR, "Peaking EQ and shelves are IIR filters."},
      {I::orderOutOfRange, "The order must be 1 to 16."},
      {I::bandOrderOdd, "A band-pass or band-stop IIR has an even order: each pole of the prototype becomes two."},
      {I::tapsOutOfRange, "An FIR filter has 3 to 1,023 taps."},
      {I::tapsMustBeOdd,
       "A high-pass or band-stop FIR needs an odd number of taps (an even one can't pass half the sample rate)."},
      {I::needsTapsOrTransition, "Give the FIR a number of taps, or a transition width to choose them from."},
      {I::transitionOutOfRange, "The transition width must lie between 0 and half the sample rate."},
      {I::attenuationOutOfRange, "The stop band's attenuation must be 20 to 120 dB."},
      {I::rippleOutOfRange, "The pass band's ripple must be 0.01 to 3 dB."},
      {I::qOutOfRange, "Q must be 0.1 to 30."},
      {I::gainOutOfRange, "The gain must be \u221224 to +24 dB."},
      {I::dataBitsOutOfRange, "Samples must be 8 to 32 bits."},
      {I::coefficientBitsOutOfRange, "Coefficients must be 12 to 25 bits."}};
  // The last enumerator's value plus one is the number of issues, here 17 + 1 = 18. This holds
  // only while coefficientBitsOutOfRange stays last: after adding an issue behind it, name the new
  // last one here.
  ASSERT_EQ(table.size(), std::size_t(I::coefficientBitsOutOfRange) + 1) << "every issue is in the table";
  // A set drops duplicates, so it ends up smaller than the table if two issues share a sentence.
  std::set<std::string> sentences;
  for (const auto& [issue, sentence] : table) {
    EXPECT_EQ(FilterText::issueText(issue), sentence) << int(issue);
    sentences.insert(sentence);
  }
  EXPECT_EQ(sentences.size(), table.size()) << "no two issues share a sentence";
}

TEST(FifoTexts, EveryIssueReadsAsItsSentenceWithOnlyTwoNumbersShown) {
  using I = FifoRequest::Issue;
  // These issues carry numbers, but most sentences state the limit and not the value: a width of
  // 65 reads "1 to 64 bits". Only the depth that is no power of two and GateMate's required depth
  // are shown.
  const std::vector<std::pair<I, std::string>> table{
      {I{I::WidthOutOfRange{65}}, "The width must be 1 to 64 bits."},
      {I{I::DepthOutOfRange{3}}, "The depth must be 4 to 65,536 words."},
      {I{I::DepthNotPowerOfTwo{1000}}, "The depth must be a power of two (512, 1024, \u2026), not 1000."},
      {I{I::GateMateWidth{41}}, "GateMate's FIFO block holds at most 40 bits per word."},
      {I{I::GateMateDepth{4096}}, "On GateMate the FIFO block's depth follows the width: 4096 words."},
      {I{I::AlmostFullOutOfRange{600}}, "The almost-full level must be below the depth."},
      {I{I::AlmostEmptyOutOfRange{600}}, "The almost-empty level must be below the depth."}};
  for (const auto& [issue, sentence] : table) EXPECT_EQ(issue.message(), sentence);
  // A depth taken from the request prints as plain digits, although the fixed limit 65,536 in
  // another sentence has a comma.
  EXPECT_EQ((I{I::DepthNotPowerOfTwo{12345}}.message()),
            "The depth must be a power of two (512, 1024, \u2026), not 12345.") << "no grouping separator";
}

}  // namespace
}  // namespace quarnel
