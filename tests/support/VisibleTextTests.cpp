#include "support/VisibleText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct HiddenCase {
  const char* name;
  std::string text;
  std::string shown;
};

class VisibleTextCases : public testing::TestWithParam<HiddenCase> {};

TEST_P(VisibleTextCases, WritesWhatShowsNothingAsItsCode) {
  const auto& [name, text, shown] = GetParam();
  EXPECT_EQ(VisibleText::escaped(text), shown);
  EXPECT_EQ(VisibleText::holdsHidden(text), shown != text && !text.contains('\\'));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VisibleTextCases,
    testing::Values(
        HiddenCase{"Plain", "scripts/hook.py --seed 3", "scripts/hook.py --seed 3"},
        HiddenCase{"Letters", "caf\u00e9 \u05d0\u05d1 \u6587\u4ef6 \U0001F600", "caf\u00e9 \u05d0\u05d1 \u6587\u4ef6 \U0001F600"},
        HiddenCase{"RightToLeftOverride", "scripts/pre\u202Epack.py", "scripts/pre\\u202Epack.py"},
        HiddenCase{"IsolatesAndMarks", "\u2066a\u2069\u200Fb\u061C", "\\u2066a\\u2069\\u200Fb\\u061C"},
        HiddenCase{"ZeroWidth", "a\u200Bb\u200Dc\u2060d\uFEFF", "a\\u200Bb\\u200Dc\\u2060d\\uFEFF"},
        HiddenCase{"LookAlikeSpaces", "a\u00A0b\u2003c\u3000d\u202Fe", "a\\u00A0b\\u2003c\\u3000d\\u202Fe"},
        HiddenCase{"LineSeparators", "a\u2028b\u2029c\u0085", "a\\u2028b\\u2029c\\u0085"},
        HiddenCase{"ControlsAsBytes", std::string("a\nb\tc\x7f") + '\0', "a\\x0ab\\x09c\\x7f\\x00"},
        HiddenCase{"Tags", "a\U000E0041", "a\\U000E0041"},
        HiddenCase{"VariationSelector", "a\uFE0F", "a\\uFE0F"},
        HiddenCase{"InvalidBytes", "a\xff\xc3", "a\\xff\\xc3"},
        HiddenCase{"BackslashBeforeACode", "a\\u202E\\x41\\\\", "a\\\\u202E\\\\x41\\\\\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisibleText, ABackslashNotStartingACodeStaysAsItIs) {
  EXPECT_EQ(VisibleText::escaped("C:\\dir\\n"), "C:\\dir\\n");
  EXPECT_FALSE(VisibleText::holdsHidden("a\\u202E"));
}

struct MixedCase {
  const char* name;
  std::string text;
  std::vector<VisibleText::MixedName> mixed;
};

class MixedNames : public testing::TestWithParam<MixedCase> {};

// A name is judged on its own: a path or a command line mixes nothing
// because its parts are of different scripts.
TEST_P(MixedNames, ANameWhoseLettersMixScriptsIsFound) {
  EXPECT_EQ(VisibleText::mixedNames(GetParam().text), GetParam().mixed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixedNames,
    testing::Values(
        MixedCase{"Ascii", "--post-route scripts/timing_pass.py", {}},
        MixedCase{"CyrillicLetterInALatinName",
                  "--post-route scripts/timing_p\u0430ss.py",
                  {{"timing_p\u0430ss.py", {"Latin", "Cyrillic"}, {U'\u0430'}}}},
        MixedCase{"LatinLettersInACyrillicName",
                  "\u0440\u0430\u0455\u0455_ok/x",
                  {{"\u0440\u0430\u0455\u0455_ok", {"Cyrillic", "Latin"}, {U'o', U'k'}}}},
        MixedCase{"GreekOmicron", "a.py b/n\u03bft.py n\u03bft.py", {{"n\u03bft.py", {"Latin", "Greek"}, {U'\u03bf'}}}},
        MixedCase{"OneScriptEach", "\u043f\u0440\u043e\u0435\u043a\u0442/top.v \u03a4\u03b5\u03c3\u03c4", {}},
        MixedCase{"JapaneseWithLatin", "sim/\u30c6\u30b9\u30c8_\u56de\u8def_tb.v", {}},
        MixedCase{"DigitsAndMarks", "caf\u00e9_2\u0301.v", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
