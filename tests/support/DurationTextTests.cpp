#include "support/DurationText.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <cmath>

namespace quarnel {
namespace {

TEST(DurationText, SignificantDigitsAndUnits) {
  const std::pair<double, const char*> cases[] = {
      {1.5e6, "1.5 ns"},  {1e6, "1 ns"},       {999, "999 fs"},     {1000, "1 ps"},
      {123456, "123.5 ps"}, {2.5e14, "250 ms"}, {0.25, "0.25 fs"},  {0, "0 s"},
      {-5, "0 s"},        {NAN, "0 s"},        {3.6e18, "3600 s"},  {1e20, "100000 s"},
      {9999.6, "10 ps"},  {5e9, "5 \u00B5s"},  {0.00012345, "0.0001234 fs"},
  };
  for (const auto& [fs, text] : cases) EXPECT_EQ(formatSignificant(fs), text) << fs;
}

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(DurationText, IgnoresTheLocale) {
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(formatSignificant(1.5e6), "1.5 ns");
  EXPECT_EQ(formatSignificant(1.2345e18), "1234 s");  // 1234.5: ties go to even
  std::locale::global(saved);
}

}  // namespace
}  // namespace quarnel
