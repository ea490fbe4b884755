// Compares the designs with scipy's firwin/kaiserord, butter/cheby1 (second-order
// sections) and freqz/sosfreqz, whose
// values make_reference.py stored in filter_reference.json.

#include "generation/filters/FilterDesign.hpp"
#include "support/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarnel {
namespace {

// The path is relative to the working directory unless QUARNEL_TESTS_DIR is set. A file that can't
// be opened leaves the text empty; the failure is recorded and an empty object returned, which the
// caller's count check then stops.
Json reference() {
  const char* root = std::getenv("QUARNEL_TESTS_DIR");
  const auto path = std::filesystem::path(root ? root : "tests") / "generation/filters/filter_reference.json";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  auto json = parseJson(text.str());
  EXPECT_TRUE(json) << path;
  return json ? *json : Json::object();
}

TEST(FilterDesignReference, TapsAndMagnitudesEqualScipy) {
  const auto cases = reference()["cases"];
  // Without a minimum count, an empty list would skip the loop and pass.
  ASSERT_GE(cases.size(), 14u);
  for (const auto& c : cases) {
    const auto request = decodeJson<FilterRequest>(c["request"]);
    ASSERT_TRUE(request);
    const auto designed = FilterDesign::design(*request);
    ASSERT_TRUE(designed) << request->name;
    // taps() is null for an IIR design, so the pointer picks the comparison.
    if (const auto* taps = designed->taps()) {
      const auto expected = c["taps"].get<std::vector<double>>();
      ASSERT_EQ(taps->size(), expected.size()) << request->name;
      for (std::size_t k = 0; k < taps->size(); ++k) EXPECT_NEAR((*taps)[k], expected[k], 1e-9) << request->name << " " << k;
    } else {
      const auto& sections = designed->iir()->sections;
      const auto expected = c["sections"].get<std::vector<std::vector<double>>>();
      ASSERT_EQ(sections.size(), expected.size()) << request->name;
      for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& got = sections[s];
        // Stored rows must use this order. Sections are matched by position, so an equivalent
        // filter with its sections swapped would fail.
        const std::vector<double> values = {got.b0, got.b1, got.b2, got.a1, got.a2};
        for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(values[j], expected[s][j], 1e-9) << request->name << " " << s << " " << j;
      }
    }
    const auto frequencies = c["frequencies"].get<std::vector<double>>();
    const auto decibels = c["magnitudesDb"].get<std::vector<double>>();
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      // The floor of 1e-15 caps the result at -300 dB; a magnitude of exactly 0 would give minus
      // infinity, which can't be compared within a tolerance.
      const double db = 20 * std::log10(std::max(designed->magnitudeAt(frequencies[i], request->sampleRate), 1e-15));
      // Deep in the stop band a few dB of rounding noise is a tiny absolute difference.
      EXPECT_NEAR(db, decibels[i], decibels[i] > -80 ? 1e-6 : 1e-2) << request->name << " " << frequencies[i];
    }
  }
}

}  // namespace
}  // namespace quarnel
