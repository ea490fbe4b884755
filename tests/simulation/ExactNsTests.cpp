// Times in nanoseconds as decimals: read from a cursor's text, written
// from a double as a caller wrote it, and counted in a dump's ticks both
// ways without a digit lost.
#include "simulation/ExactNs.hpp"
#include "simulation/Waveform.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

TEST(ExactNs, ReadsDigitsWithOnePointAndNothingElse) {
  const std::pair<std::string, std::optional<ExactNs>> texts[] = {
      {"12", ExactNs{"12", 0}},  {"0.50", ExactNs{"5", 1}},  {"3.", ExactNs{"3", 0}},
      {".25", ExactNs{"25", 2}}, {"007.0", ExactNs{"7", 0}}, {"0", ExactNs{"", 0}},
      {"0.000", ExactNs{"", 0}}, {"100", ExactNs{"100", 0}}, {"", std::nullopt},
      {".", std::nullopt},       {"1.2.3", std::nullopt},    {"-1", std::nullopt},
      {"1e3", std::nullopt},     {" 1", std::nullopt},       {std::string(39, '9'), std::nullopt},
  };
  for (const auto& [text, time] : texts) EXPECT_EQ(ExactNs::read(text), time) << text;
}

// A double is taken as the decimal it is written as, not as the binary
// fraction it holds: 0.1 is one tenth.
TEST(ExactNs, ADoubleIsTheShortestDecimalThatReadsBackAsIt) {
  const std::pair<double, std::optional<std::string>> numbers[] = {
      {1000000, "1000000"},
      {0.1, "0.1"},
      {1e-11, "0.00000000001"},
      {123456.789012345, "123456.789012345"},
      {-3, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& [number, text] : numbers) {
    const auto time = ExactNs::of(number);
    EXPECT_EQ(time ? std::optional(time->text()) : std::nullopt, text) << number;
  }
  EXPECT_EQ(ExactNs::read("2.0000000000000004")->number(), 2.0000000000000004);
}

TEST(ExactNs, RoundsHalvesUp) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"1.2345", 3, "1.235"}, {"1.2344", 3, "1.234"}, {"0.9999995", 6, "1"}, {"7", 2, "7"}, {"0.0000004", 6, "0"},
  };
  for (const auto& [text, places, rounded] : cases)
    EXPECT_EQ(ExactNs::read(text)->rounded(places).text(), rounded) << text;
}

// Every tick of every timescale reads back from its exact time, past what
// a double holds, in fractional dumps and at the largest count.
TEST(ExactNs, ATicksTimeReadsBackToItsTick) {
  const Waveform::Timescale timescales[] = {{1, "ns", 9}, {1, "fs"}, {100, "s"}, {244, "ns", 1}, {1, "ps", 18}, {1, "ns", 11}};
  for (const auto& timescale : timescales)
    for (const std::uint64_t ticks :
         {std::uint64_t(0), std::uint64_t(1), std::uint64_t(1000000400), (std::uint64_t(1) << 53) + 1, most}) {
      const auto time = timescale.nsAt(ticks);
      EXPECT_EQ(timescale.ticksAt(ExactNs::read(time.text()).value()), ticks) << time.text() << " " << timescale.unit;
    }
  EXPECT_EQ((Waveform::Timescale{1, "ns", 9}.nsAt(1000000400).text()), "1.0000004");
  EXPECT_EQ((Waveform::Timescale{1, "ns"}.ticksAt(ExactNs{"15", 1})), 2u) << "halves round up";
  EXPECT_EQ((Waveform::Timescale{1, "fs"}.ticksAt(ExactNs{"1", 0})), 1'000'000u);
  EXPECT_EQ((Waveform::Timescale{1, "fs"}.ticksAt(ExactNs{std::string(38, '9'), 0})), most) << "past the largest count";
  EXPECT_EQ((Waveform::Timescale{1, "s"}.ticksAt(ExactNs{"1", 30})), 0u);
}

// The time a caller writes as a number names its tick exactly: 1 ms is
// 10^17 ticks of a dump counted in 10^-11 ns, which a double's division
// missed by a few.
TEST(ExactNs, ANumberOfNanosecondsNamesItsTickExactly) {
  const Waveform::Timescale fine{1, "ns", 11};
  EXPECT_EQ(fine.ticksAtNs(1000000), 100'000'000'000'000'000u);
  EXPECT_EQ(fine.ticksAtNs(0.00000000001), 1u);
  EXPECT_EQ((Waveform::Timescale{10, "ps"}.ticksAtNs(0.025)), 3u) << "the nearest, halves up";
  EXPECT_EQ((Waveform::Timescale{244, "ns", 1}.ticksAtNs(24.4)), 1u);
  EXPECT_EQ(fine.ticksAtNs(-3), 0u);
  EXPECT_EQ(fine.ticksAtNs(1e300), most);
  EXPECT_EQ(fine.ticksAtNs(std::numeric_limits<double>::infinity()), most);
}

}  // namespace
}  // namespace quarnel
