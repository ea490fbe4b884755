/*
 * Checks the text of durations given in femtoseconds, both at four significant digits and as ruler
 * labels whose decimals follow the step, and that the global locale changes neither.
 */
#include "support/DurationText.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <cmath>

namespace quarnel {
namespace {

// Rounding comes before the unit is settled: 9999.6 fs becomes 10000 fs and so reads 10 ps.
// Negative and NaN input reads as zero.
TEST(DurationText, SignificantDigitsAndUnits) {
  const std::pair<double, const char*> cases[] = {
      {1.5e6, "1.5 ns"},  {1e6, "1 ns"},       {999, "999 fs"},     {1000, "1 ps"},
      {123456, "123.5 ps"}, {2.5e14, "250 ms"}, {0.25, "0.25 fs"},  {0, "0 s"},
      {-5, "0 s"},        {NAN, "0 s"},        {3.6e18, "3600 s"},  {1e20, "100000 s"},
      {9999.6, "10 ps"},  {5e9, "5 \u00B5s"},  {0.00012345, "0.0001234 fs"},
  };
  for (const auto& [fs, text] : cases) EXPECT_EQ(formatSignificant(fs), text) << fs;
}

// A step of 5e5 fs is 0.0005 µs, so labels carry up to four decimals, less trailing zeros. A step
// of 0 still gives a label.
TEST(DurationText, TickLabelsCarryTheDecimalsOfTheirStep) {
  struct Case {
    double fs, step;
    const char* text;
  };
  const Case cases[] = {
      {6.829e9, 5e5, "6.829 \u00B5s"},   {6.8295e9, 5e5, "6.8295 \u00B5s"},  // four digits read alike here
      {6.8291e9, 1e5, "6.8291 \u00B5s"}, {1.2e9, 2e8, "1.2 \u00B5s"},      {1e9, 2e8, "1 \u00B5s"},
      {8e8, 2e8, "800 ns"},             {0, 2e8, "0 s"},                 {123456789e3, 1e3, "123.456789 \u00B5s"},
      {3e15, 1e15, "3 s"},              {1.001e12, 1e9, "1.001 ms"},      {7, 1, "7 fs"},
      {1.5e6, 0, "1.5 ns"},             {1.00005e18, 1e10, "1000.05 s"},
  };
  for (const auto& [fs, step, text] : cases) EXPECT_EQ(formatTick(fs, step), text) << fs << " by " << step;
}

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(DurationText, IgnoresTheLocale) {
  // The locale owns the new facet and deletes it. The global locale is shared by the whole
  // process, so it is put back at the end.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(formatSignificant(1.5e6), "1.5 ns");
  EXPECT_EQ(formatSignificant(1.2345e18), "1234 s");  // 1234.5: ties go to even
  EXPECT_EQ(formatTick(6.8295e9, 5e5), "6.8295 \u00B5s");
  std::locale::global(saved);
}

}  // namespace
}  // namespace quarnel
