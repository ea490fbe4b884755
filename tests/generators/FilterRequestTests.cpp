/*
 * Checks the stored form of a filter request: a full one survives the round trip, a minimal one
 * keeps its optionals absent, and each required key is missed when it is gone. The enumerations
 * are stored as text, so their spellings are part of the file format, and changing one would make
 * saved projects unreadable.
 */
#include "generators/FilterRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

TEST(FilterRequest, FullRequestSurvivesTheProjectFile) {
  // The values go in by position, and many neighbours are plain numbers that would still compile
  // if swapped. The numbers all differ, so one that came back in another field would break the
  // equality.
  const FilterRequest filter{"eq",
                             FilterRequest::Kind::iir,
                             FilterRequest::Response::bandStop,
                             FilterRequest::Design::chebyshev,
                             48000,
                             440.5,
                             880,
                             6,
                             63,
                             72.5,
                             1200,
                             0.25,
                             0.707,
                             -6,
                             16,
                             18,
                             27e6};
  EXPECT_EQ(throughText(filter), filter);
}

TEST(FilterRequest, MinimalObjectKeepsOptionalsAbsent) {
  auto filter = decodeJsonText<FilterRequest>(
      R"({"name":"lp","kind":"fir","response":"lowPass","sampleRate":48000,"frequency":1000})");
  ASSERT_TRUE(filter) << filter.error().description();
  // Kind and response aren't set here, so the comparison also pins their defaults to fir and
  // lowPass, the values in the text.
  FilterRequest expected;
  expected.name = "lp";
  expected.sampleRate = 48000;
  expected.frequency = 1000;
  EXPECT_EQ(*filter, expected);
  EXPECT_EQ(keysOf(encodeJson(*filter)),
            (std::vector<std::string>{"frequency", "kind", "name", "response", "sampleRate"}));
}

TEST(FilterRequest, EveryRequiredKeyIsNeeded) {
  const auto full = Json::parse(
      R"({"name":"lp","kind":"fir","response":"lowPass","sampleRate":48000,"frequency":1000})");
  for (const char* key : {"name", "kind", "response", "sampleRate", "frequency"}) {
    // Each pass starts from a fresh copy, so exactly one key is missing at a time.
    auto missing = full;
    missing.erase(key);
    EXPECT_FALSE(decodeJson<FilterRequest>(missing)) << key;
  }
}

TEST(FilterRequest, EnumerationsUseTheirStoredSpellings) {
  EXPECT_EQ(spellings<FilterRequest::Kind>(), (std::vector<std::string_view>{"fir", "iir"}));
  EXPECT_EQ(spellings<FilterRequest::Response>(),
            (std::vector<std::string_view>{"lowPass", "highPass", "bandPass", "bandStop", "peaking",
                                           "lowShelf", "highShelf"}));
  EXPECT_EQ(spellings<FilterRequest::Design>(),
            (std::vector<std::string_view>{"butterworth", "chebyshev"}));
  // Spellings match case and all: "lowpass" isn't "lowPass".
  EXPECT_EQ(fromJsonName<FilterRequest::Response>("lowpass"), std::nullopt);
  EXPECT_FALSE(decodeJsonText<FilterRequest>(
      R"({"name":"lp","kind":"fir","response":"notch","sampleRate":48000,"frequency":1000})"));
  // The design may be absent, but a present one with an unknown spelling makes the whole object
  // unreadable instead of being dropped.
  EXPECT_FALSE(decodeJsonText<FilterRequest>(
      R"({"name":"lp","kind":"fir","response":"lowPass","design":"elliptic","sampleRate":48000,"frequency":1000})"));
}

}  // namespace
}  // namespace quarnel
