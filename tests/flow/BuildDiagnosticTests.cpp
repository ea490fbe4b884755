/*
 * Pins down how a BuildDiagnostic behaves as a value: its JSON form, the names of its codes, the
 * order of its severities, and its equality and hash. Most tests start from one fully filled
 * record and encode, decode or alter a copy of it. The decoding tests also fix what must be
 * refused, since a document with one bad field yields no record at all.
 */
#include "flow/BuildDiagnostic.hpp"

#include "support/JsonText.hpp"

#include "BuildFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Severity = BuildDiagnostic::Severity;

BuildDiagnostic sample() {
  return {Severity::warning, "Unmatched constraint", "top.pcf", 10, 3, "nextpnr-ice40", Code::bankStandardConflict};
}

TEST(BuildDiagnostic, BareDiagnosticHasOnlyRequiredKeys) {
  // Empty braces leave the optional fields unset. An unset field must drop its key from the JSON
  // rather than appear as null.
  const Json json = encodeJson(BuildDiagnostic{Severity::error, "boom", {}, {}, {}, "yosys", {}});
  EXPECT_EQ(json, Json::parse(R"({"severity":"error","message":"boom","tool":"yosys"})"));
  EXPECT_EQ(decodeJson<BuildDiagnostic>(json).value(),
            (BuildDiagnostic{Severity::error, "boom", {}, {}, {}, "yosys", {}}));
}

TEST(BuildDiagnostic, FullDiagnosticRoundTrips) {
  const Json json = encodeJson(sample());
  EXPECT_EQ(json["code"], "bankStandardConflict");
  EXPECT_EQ(json["line"], 10);
  EXPECT_EQ(decodeJson<BuildDiagnostic>(json).value(), sample());
}

TEST(BuildDiagnostic, EveryCodeHasItsOwnName) {
  const auto names = jsonNames(Code{});
  // The count is asserted before the fixed indexes below are used, and it forces this test to be
  // revisited whenever a code is added.
  ASSERT_EQ(names.size(), 64u);
  EXPECT_EQ(names[0].second, "syntaxError");
  EXPECT_EQ(names[14].second, "bankStandardConflict");
  EXPECT_EQ(names[36].second, "unusedSignal");
  EXPECT_EQ(names[37].second, "undefinedMacro");
  EXPECT_EQ(names[39].second, "diskFull");
  EXPECT_EQ(names[40].second, "padFeedsOnlyPLL");
  EXPECT_EQ(names[41].second, "pllsUsedUp");
  EXPECT_EQ(names[52].second, "writeOutsideProject");
  EXPECT_EQ(names[55].second, "macroDefinedNowhere");
  EXPECT_EQ(names[56].second, "constantProbe");
  EXPECT_EQ(names[57].second, "clockDerivedValue");
  EXPECT_EQ(names[58].second, "dividedClock");
  EXPECT_EQ(names[59].second, "clockPassedOver");
  EXPECT_EQ(names[60].second, "unsettledClock");
  EXPECT_EQ(names[61].second, "unusedClockSettings");
  EXPECT_EQ(names[62].second, "blockLeftOut");
  EXPECT_EQ(names[63].second, "macroInUnreadFile");
  // The name table must list the codes in enum order without gaps: entry 14 has to hold the code
  // whose value is 14.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(names[i].first), i);
  EXPECT_EQ(fromJsonName<Code>("timedOut"), Code::timedOut);
  EXPECT_EQ(fromJsonName<Code>("TimedOut"), std::nullopt);
}

TEST(BuildDiagnostic, BadDocumentsFailWhole) {
  // Each text breaks one rule: an unknown code, an unknown severity, no tool, and a line given as
  // a string. Even a bad optional field rejects the document instead of being left unset.
  for (const char* text : {
           R"({"severity":"error","message":"m","tool":"t","code":"noSuchCode"})",
           R"({"severity":"fatal","message":"m","tool":"t"})",
           R"({"severity":"error","message":"m"})",
           R"({"severity":"error","message":"m","tool":"t","line":"7"})",
       })
    EXPECT_FALSE(decodeJsonText<BuildDiagnostic>(text).has_value()) << text;
}

TEST(BuildDiagnostic, SeveritiesSortInfoWarningError) {
  std::vector<Severity> s{Severity::error, Severity::info, Severity::warning};
  // Sorting uses the enum's built-in comparison, so the declaration order of the severities is
  // what counts.
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector{Severity::info, Severity::warning, Severity::error}));
}

TEST(BuildDiagnostic, EqualityAndHashCoverAllFields) {
  auto other = sample();
  other.tool = "nextpnr-ecp5";
  EXPECT_NE(other, sample());
  auto noLine = sample();
  noLine.line.reset();
  auto lineZero = sample();
  lineZero.line = 0;
  EXPECT_NE(noLine, lineZero);

  std::vector<BuildDiagnostic> list;
  EXPECT_TRUE(appendUnique(list, sample()));
  EXPECT_FALSE(appendUnique(list, sample()));
  EXPECT_TRUE(appendUnique(list, other));
  EXPECT_EQ(list.size(), 2u);

  std::unordered_set<BuildDiagnostic> set{sample(), sample(), other, noLine, lineZero};
  // Five records go in, but sample() is there twice, so four remain.
  EXPECT_EQ(set.size(), 4u);
}

}  // namespace
}  // namespace quarnel
