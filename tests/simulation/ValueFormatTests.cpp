/*
 * Checks how a waveform value becomes display text in a chosen radix, and how a time counted in
 * femtoseconds becomes a short text with a unit. A parameterized test feeds one table of values
 * through ValueFormat::text, so a new rule needs one more row and no new test body. The time
 * formatter has no radix and is tested by direct calls.
 */
#include "simulation/ValueFormat.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Radix = ValueFormat::Radix;
using Value = Waveform::Value;

// One row of the table. The name becomes the suffix of the test's name, so it has to be unique and
// made of letters and digits, as GoogleTest demands.
struct FormatCase {
  const char* name;
  Value value;
  Radix radix;
  const char* text;
};

class ValueFormatText : public testing::TestWithParam<FormatCase> {};

TEST_P(ValueFormatText, WritesTheValueInTheRadix) {
  EXPECT_EQ(ValueFormat::text(GetParam().value, GetParam().radix), GetParam().text);
}

// Hex digits group from the right: 101111111 splits into 1, 0111 and 1111, giving 17F. In hex an
// undefined bit spoils its own digit, while in decimal one such bit replaces the whole number.
// Among mixed bits x wins over z and U, - over z, and H over L. The wide case is 2 to the power of
// 64, one more than a 64-bit integer holds. Ascii needs whole bytes, so four bits fall back to
// hex.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueFormatText,
    testing::Values(FormatCase{"scalar", Value::scalar(Waveform::Logic::z), Radix::hex, "z"},
                    FormatCase{"hexGroupsFromTheRight", Value::bits("101111111"), Radix::hex, "17F"},
                    FormatCase{"hexShowsUnknownDigits", Value::bits("1x01zzzz"), Radix::hex, "xz"},
                    FormatCase{"binaryUnchanged", Value::bits("10x1"), Radix::binary, "10x1"},
                    FormatCase{"unsigned", Value::bits("11111111"), Radix::unsigned_, "255"},
                    FormatCase{"signed", Value::bits("11111110"), Radix::signed_, "-2"},
                    FormatCase{"signedMostNegative", Value::bits("10000000"), Radix::signed_, "-128"},
                    FormatCase{"wideUnsigned", Value::bits("1" + std::string(64, '0')), Radix::unsigned_,
                               "18446744073709551616"},
                    FormatCase{"decimalWithZ", Value::bits("1zz0"), Radix::unsigned_, "z"},
                    FormatCase{"decimalWithX", Value::bits("1zx0"), Radix::signed_, "x"},
                    FormatCase{"ascii", Value::bits("0100100001101001"), Radix::ascii, "Hi"},
                    FormatCase{"asciiOfPartBytesIsHex", Value::bits("1010"), Radix::ascii, "A"},
                    FormatCase{"realIgnoresRadix", Value::real(3.14159265), Radix::binary, "3.14159265"},
                    FormatCase{"realKeepsEveryDigit", Value::real(1234567.891), Radix::hex, "1234567.891"},
                    FormatCase{"realShortestText", Value::real(0.1 + 0.2), Radix::hex, "0.30000000000000004"},
                    FormatCase{"stringIgnoresRadix", Value::string("IDLE"), Radix::unsigned_, "IDLE"},
                    FormatCase{"scalarLetter", Value::scalar(Waveform::Logic::dontCare), Radix::hex, "-"},
                    // A digit that can't be shown says the most unknown of its bits.
                    FormatCase{"hexShowsLetters", Value::bits("UUUU0101LHLL-z01"), Radix::hex, "U5H-"},
                    FormatCase{"hexUnknownBeforeLetters", Value::bits("Ux01"), Radix::hex, "x"},
                    FormatCase{"decimalWithLetters", Value::bits("01W1"), Radix::unsigned_, "W"},
                    FormatCase{"decimalWithWeakLevels", Value::bits("LH"), Radix::signed_, "H"},
                    FormatCase{"asciiWithLetters", Value::bits("0100000U"), Radix::ascii, "U"},
                    FormatCase{"binaryShowsLetters", Value::bits("x10W"), Radix::binary, "x10W"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatSignificant, PicksTheLargestUnitNotAboveTheValue) {
  EXPECT_EQ(formatSignificant(0), "0 s");
  EXPECT_EQ(formatSignificant(-5), "0 s");
  EXPECT_EQ(formatSignificant(1.5e6), "1.5 ns");
  EXPECT_EQ(formatSignificant(999), "999 fs");
  EXPECT_EQ(formatSignificant(123456e3), "123.5 ns");
  EXPECT_EQ(formatSignificant(2e9), "2 \u00b5s");
  EXPECT_EQ(formatSignificant(0.5), "0.5 fs");
}

}  // namespace
}  // namespace quarnel
