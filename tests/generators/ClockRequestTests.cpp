/*
 * Checks that a clock request keeps its meaning when written to JSON and read back, then how it
 * derives a module name and takes in achieved frequencies. Requests are built in code or decoded
 * from text and compared as whole values, so an absent optional must stay distinct from one that
 * is present. The same rule shows in the encoded keys, where absent optionals leave no trace.
 * Numbers that JSON can't express must stop the text from being produced.
 */
#include "generators/ClockRequest.hpp"
#include "RecordTesting.hpp"

#include <cmath>
#include <limits>

namespace quarnel {
namespace {

using test::keysOf;
using test::throughText;

// The values go in by position, so a field added or moved in ClockRequest must be followed here.
// The three outputs differ on purpose: one has phase and achieved frequency, one has a phase of 0
// only, one has neither.
ClockRequest fullClock() {
  return {"pll_25m175",
          12,
          "clk_12",
          "35",
          {{25.175, 90, 25.125}, {100, 0, std::nullopt}, {12.5, std::nullopt, std::nullopt}},
          "ECONOMY"};
}

TEST(ClockRequest, FullRequestSurvivesTheProjectFile) {
  EXPECT_EQ(throughText(fullClock()), fullClock());
}

TEST(ClockRequest, MinimalObjectReadsWithEveryOptionalAbsent) {
  // The unknown key "extra" is ignored, not treated as an error.
  auto clock = decodeJsonText<ClockRequest>(
      R"({"name":"pll_25m","inputMHz":12,"outputs":[{"mhz":25}],"extra":true})");
  ASSERT_TRUE(clock) << clock.error().description();
  const ClockRequest expected{
      "pll_25m", 12, std::nullopt, std::nullopt, {{25, std::nullopt, std::nullopt}}, std::nullopt};
  EXPECT_EQ(*clock, expected);
  // Keys come back in alphabetical order, and an absent optional is left out instead of being
  // written as null.
  EXPECT_EQ(keysOf(encodeJson(*clock)), (std::vector<std::string>{"inputMHz", "name", "outputs"}));
  EXPECT_EQ(keysOf(encodeJson(clock->outputs[0])), std::vector<std::string>{"mhz"});
}

TEST(ClockRequest, OutputsAreRequiredButMayBeEmpty) {
  EXPECT_FALSE(decodeJsonText<ClockRequest>(R"({"name":"p","inputMHz":12})"));
  auto empty = decodeJsonText<ClockRequest>(R"({"name":"p","inputMHz":12,"outputs":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->outputs.empty());
  // The empty list must still be written as [], because a request without the key can't be read
  // back.
  EXPECT_EQ(encodeJson(*empty)["outputs"], Json::array());
}

TEST(ClockRequest, MissingOrMistypedValuesMakeTheObjectUnreadable) {
  // Each text breaks one thing: no name, no input frequency, a number in quotes, an output without
  // mhz, and a number where the input port's text belongs.
  for (const char* text : {R"({"inputMHz":12,"outputs":[]})", R"({"name":"p","outputs":[]})",
                           R"({"name":"p","inputMHz":"12","outputs":[]})",
                           R"({"name":"p","inputMHz":12,"outputs":[{"phase":90}]})",
                           R"({"name":"p","inputMHz":12,"outputs":[],"inputPort":7})"})
    EXPECT_FALSE(decodeJsonText<ClockRequest>(text)) << text;
}

TEST(ClockRequest, PresentZeroPhaseDiffersFromAbsentPhase) {
  const ClockRequest::Output zero{25, 0, std::nullopt}, none{25, std::nullopt, std::nullopt};
  EXPECT_NE(zero, none);
  // If a zero phase were skipped on writing, it would come back as nullopt and fail this
  // comparison.
  EXPECT_EQ(throughText(ClockRequest{"p", 12, {}, {}, {zero}, {}})->outputs[0].phase, 0.0);
}

TEST(ClockRequest, NonFiniteFrequencyIsNeverWritten) {
  auto clock = fullClock();
  // JSON has no spelling for infinity or NaN. encodeJson still returns a value here; it is turning
  // that value into text that has to fail.
  clock.outputs[1].achievedMHz = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(prettyJSONText(encodeJson(clock)));
  clock.inputMHz = std::nan("");
  EXPECT_FALSE(prettyJSONText(encodeJson(clock)));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(ClockRequest, DefaultModuleNames) {
  // The letter m takes the place of the decimal point, with at most three decimals and no trailing
  // zeros: 33.3333 gives 33m333, and 12.0001 rounds to 12.000 and so gives 12m.
  for (auto [mhz, name] : {std::pair{25.0, "pll_25m"}, {25.175, "pll_25m175"}, {148.5, "pll_148m5"}, {0.5, "pll_0m5"},
                           {12.0001, "pll_12m"}, {100.0, "pll_100m"}, {33.3333, "pll_33m333"}, {74.25, "pll_74m25"}})
    EXPECT_EQ(ClockRequest::defaultModuleName(mhz), name) << mhz;
}

TEST(ClockRequest, RecordsAchievedFrequenciesOfThePlannedOutputsOnly) {
  ClockRequest request{"p", 12, std::nullopt, std::nullopt, {{48, std::nullopt, std::nullopt}, {24, 0.0, 23.0}},
                       std::nullopt};
  // Frequencies are matched to outputs by position. One value for two outputs sets the first to
  // 47.9 and leaves the second at its earlier 23.0.
  const auto stored = request.withAchievedFrequencies({47.9});
  EXPECT_EQ(stored.outputs[0].achievedMHz, 47.9);
  EXPECT_EQ(stored.outputs[1].achievedMHz, 23.0);
  EXPECT_EQ(stored.name, "p");
}

}  // namespace
}  // namespace quarnel
