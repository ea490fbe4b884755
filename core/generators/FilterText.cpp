#include "generators/FilterText.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quarnel {

namespace {
// At most three significant digits, trailing zeros dropped; values of four
// or more digits are rounded to whole units rather than written with an
// exponent.
std::string significant(double value) {
  if (std::fabs(value) >= 1000) return fmt::format("{}", std::llround(value));
  return fmt::format("{:.3g}", value);
}
}  // namespace

std::string FilterText::frequency(double hertz) {
  if (hertz >= 1000) return significant(hertz / 1000) + " kHz";
  return significant(hertz) + " Hz";
}

std::string FilterText::responseName(FilterRequest::Response response) {
  using R = FilterRequest::Response;
  switch (response) {
    case R::lowPass: return "Low-pass";
    case R::highPass: return "High-pass";
    case R::bandPass: return "Band-pass";
    case R::bandStop: return "Band-stop (notch)";
    case R::peaking: return "Peaking EQ";
    case R::lowShelf: return "Low shelf";
    case R::highShelf: return "High shelf";
  }
  return {};
}

}  // namespace quarnel
