/*
 * Checks the comparison of two waveforms from pairing signals to drawing the overlay. Sample k
 * reads each side at its alignment tick plus k times that side's own step, so two dumps with
 * different clocks or timescales can be compared. Most tests build small waveforms from lists of
 * changes, and a few parse VCD text where ticks or events matter. A deliberately simple sampler
 * serves as the reference for the counts on random dumps.
 */
#include "simulation/VCDParser.hpp"
#include "simulation/WaveformComparison.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace quarnel {
namespace {

using Value = Waveform::Value;
using Request = WaveformComparison::Request;
using WaveformComparisonFailure = WaveformComparison::Failure;
using Alignment = WaveformComparison::Alignment;
using Condition = WaveformComparison::TriggerCondition;

// A signal by its dotted path; a change is written "0", "1", "x", "1x01"
// or "r1.5" for a real.
struct Signal {
  // The last part is the variable's name and the parts before it its scopes: "tb.dut.q" is q in
  // dut in tb.
  std::string path;
  // Width 1 stores a change as a single level read from the text's first character; a wider signal
  // stores the whole text as bits.
  std::int64_t width = 1;
  // Times have to rise: changes are appended in the order given, and the one-by-one sampler stops
  // at the first later time.
  std::vector<std::pair<std::uint64_t, std::string>> changes;
};

// Gives every signal its own variable and trace, so both have the signal's position in the list as
// their index. Tests rely on this when they write traces[3]. With the default timescale one tick
// is one nanosecond, which makes ticks and nanoseconds the same number in most tests.
Waveform makeWaveform(const std::vector<Signal>& signals, std::uint64_t endTime,
                      Waveform::Timescale timescale = {1, "ns"}) {
  Waveform w;
  w.timescale = timescale;
  w.endTime = endTime;
  for (const auto& signal : signals) {
    // The trace is pushed at the end of the loop body, so the current size is the index it will
    // get.
    Waveform::Variable v{.kind = "wire", .width = signal.width, .trace = w.traces.size()};
    std::string_view rest = signal.path;
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
      v.scope.emplace_back(rest.substr(0, dot));
      rest.remove_prefix(dot + 1);
    }
    v.name = rest;
    Waveform::Trace trace;
    trace.width = signal.width;
    for (const auto& [time, text] : signal.changes) {
      // The prefix is tested before the width, so a real declared with width 64 never goes in as
      // bits. The sign of "r-0.0" survives the conversion, which the tests on negative zero need.
      if (text.starts_with("r")) {
        trace.isReal = true;
        trace.appendReal(time, std::stod(text.substr(1)));
      } else if (signal.width == 1) {
        // The result is dereferenced unchecked, so the text has to start with a character that
        // names a logic level.
        trace.appendLevel(time, *Waveform::logicFromCharacter(text[0]));
      } else {
        trace.appendBits(time, text, false, false);
      }
    }
    // Walks the scope tree from the top for every signal and adds the scopes that are missing. The
    // pointers are taken after the insertion, because a growing vector moves its elements and
    // would leave an earlier address dangling.
    std::vector<Waveform::Scope>* level = &w.scopes;
    Waveform::Scope* scope = nullptr;
    for (const auto& name : v.scope) {
      auto found = std::ranges::find(*level, name, &Waveform::Scope::name);
      if (found == level->end()) found = level->insert(level->end(), Waveform::Scope{.name = name, .kind = "module"});
      scope = &*found;
      level = &scope->scopes;
    }
    // Has to come before the variable is pushed, as the size is then still the new variable's
    // index. A path without a dot has no scope and is listed in none.
    if (scope) scope->variables.push_back(w.variables.size());
    w.variables.push_back(std::move(v));
    w.traces.push_back(std::move(trace));
  }
  return w;
}

// Toggles every `gap` ticks from `start`, `count` changes.
Signal clock(std::string path, std::uint64_t start, std::uint64_t gap, int count) {
  // The first change is to 0, so with start 0 and gap 5 the rising edges fall at 5, 15, 25 and the
  // period is 10, twice the gap.
  Signal s{std::move(path), 1, {}};
  for (int i = 0; i < count; ++i) s.changes.emplace_back(start + i * gap, i % 2 ? "1" : "0");
  return s;
}

// Keeps the order of the result, so comparing with a list checks the order of the pairs as well.
std::vector<std::string> pairedPaths(const WaveformComparison& result) {
  std::vector<std::string> paths;
  for (const auto& pair : result.pairs) paths.push_back(pair.a.path() + "=" + pair.b.path());
  return paths;
}

WaveformComparisonFailure noSignal(std::string signal, std::string side) {
  return {WaveformComparisonFailure::NoAlignmentSignal{std::move(signal), std::move(side)}};
}

using Ticks = std::pair<std::uint64_t, std::uint64_t>;

// The signals cover a clock, a bus with an x, a negative zero and two paths that share the tail
// dut.q, each of which has to pair with itself. The trigger under quarnel_la gets no pair and
// isn't reported as unmatched either. The loop runs once with default steps and once with 3 ns on
// both sides.
TEST(WaveformComparison, AWaveformComparedWithItselfIsTheSame) {
  const auto w = makeWaveform({clock("tb.clk", 0, 5, 40),
                               {"tb.dut.q", 8, {{0, "00000000"}, {12, "00000101"}, {33, "0000x101"}, {70, "11111111"}}},
                               {"tb.r", 64, {{0, "r-0.0"}, {50, "r2.5"}}},
                               {"other.dut.q", 8, {{0, "11110000"}}},
                               {"quarnel_la.trigger", 1, {{0, "0"}, {40, "1"}}}},
                              200);
  for (const auto& [aStep, bStep] : {std::pair<std::optional<double>, std::optional<double>>{},
                                     {3.0, 3.0}}) {
    const auto result = WaveformComparison::compare(w, w, {.aStepNs = aStep, .bStepNs = bStep});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(pairedPaths(*result), (std::vector<std::string>{"tb.clk=tb.clk", "tb.dut.q=tb.dut.q", "tb.r=tb.r",
                                                              "other.dut.q=other.dut.q"}));
    EXPECT_EQ(result->aStep, result->bStep);
    for (const auto& pair : result->pairs) {
      EXPECT_EQ(pair.differences, 0) << pair.a.path();
      EXPECT_FALSE(pair.first) << pair.a.path();
      EXPECT_GT(pair.compared, 0) << pair.a.path();
    }
    EXPECT_TRUE(result->unmatched.empty());
    EXPECT_TRUE(result->widthMismatches.empty());
    EXPECT_FALSE(result->firstDifference());
  }
}

// A step given in nanoseconds is the ticks it names exactly: a dump with
// one timestamp in 11 decimals counts 10^17 ticks in a millisecond, and a
// step a few ticks off sampled it before each change that a dump of whole
// nanoseconds sampled after.
TEST(WaveformComparison, AGivenStepIsItsTicksExactly) {
  // The extra timestamp alone makes the ticks finer; the changes of q are the same in both dumps.
  // They lie exactly on the sample points and neighbouring values differ, so a step one tick short
  // reads the previous value and shows up as a difference. The last change, at 4·10^18 ticks,
  // still fits a signed 64-bit number.
  const auto dump = [](bool fraction) {
    std::string text = "$timescale 1ns $end\n$scope module tb $end\n$var reg 4 ! q $end\n$var wire 1 \" e $end\n"
                       "$upscope $end\n$enddefinitions $end\n#0\nb0 !\n0\"\n";
    if (fraction) text += "#0.00000000001\n1\"\n";
    for (int i = 1; i <= 40; ++i) text += "#" + std::to_string(i * 1000000) + "\nb" + (i % 2 ? "10" : "11") + " !\n";
    return VCDParser::parse(text, 1 << 20).value();
  };
  const auto fine = dump(true), whole = dump(false);
  ASSERT_EQ(fine.timescale.decimals, 11);
  // Limited to tb.q, because e rises in the fine dump and stays 0 in the other.
  const auto result = WaveformComparison::compare(fine, whole, {.signals = {"tb.q"}, .aStepNs = 1000000, .bStepNs = 1000000});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aStep, 100'000'000'000'000'000u);
  ASSERT_EQ(result->pairs.size(), 1u);
  EXPECT_GE(result->pairs[0].compared, 40);
  EXPECT_FALSE(result->firstDifference());
}

TEST(WaveformComparison, DefaultStepsFollowTheClockOrTheShortestGap) {
  const Signal slow{"tb.q", 4, {{0, "0000"}, {40, "0001"}, {80, "0010"}}};
  // The clock changes every 5 ticks, so its period of 10 becomes the step, although q changes only
  // every 40.
  const auto simulation = makeWaveform({clock("tb.clk", 0, 5, 20), slow}, 100);
  const auto result = WaveformComparison::compare(simulation, simulation, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aStep, 10u);
  EXPECT_EQ(result->bStep, 10u);

  // A capture steps by its own signals and the analyzer's; B by its clock.
  const auto capture = makeWaveform({{"top.q", 4, {{0, "0000"}, {6, "0001"}}},
                                     clock("quarnel_la.sample", 0, 3, 4)},
                                    100);
  // On the capture's side q has a gap of 6 and the analyzer's sample signal one of 3; the shorter
  // gives the step. Each side picks its step on its own, so 3 and 10 can stand together.
  const auto mixed = WaveformComparison::compare(capture, simulation, {});
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->aStep, 3u);
  EXPECT_EQ(mixed->bStep, 10u);

  // Without a clock: the shortest gap over the pairs' traces, or 1.
  const auto plain = makeWaveform({slow, clock("tb.en", 0, 7, 5)}, 100);
  // The request names only tb.q, so the gap of 7 on tb.en doesn't count, and its five changes are
  // too few to make it a clock.
  EXPECT_EQ(WaveformComparison::compare(plain, plain, {.signals = {"tb.q"}})->bStep, 40u);
  const auto still = makeWaveform({{"tb.q", 4, {{0, "0000"}}}}, 100);
  EXPECT_EQ(WaveformComparison::compare(still, still, {})->aStep, 1u);
}

TEST(WaveformComparison, ClockPeriodIsTwiceASteadyGap) {
  // Moving the first change from 3 to 0 makes the first gap 8 while the others stay 5.
  Signal late = clock("top.clk", 3, 5, 12);
  late.changes.front().first = 0;  // the first change is not looked at
  // Seven changes are too few for a clock even when perfectly steady; eight are enough, as the
  // last case shows.
  const std::vector<std::pair<Signal, std::optional<std::uint64_t>>> cases{
      {clock("top.clk", 0, 5, 12), 10},
      {late, 10},
      {clock("top.clk", 0, 5, 7), std::nullopt},
      {clock("top.ck", 0, 4, 8), 8},
  };
  for (const auto& [signal, period] : cases)
    EXPECT_EQ(WaveformComparison::clockPeriod(makeWaveform({signal}, 100)), period) << signal.changes.size();
  // A name with "clk" wins over a steadier signal declared first.
  EXPECT_EQ(WaveformComparison::clockPeriod(makeWaveform({clock("top.a", 0, 2, 10), clock("top.sys_CLK", 0, 3, 10)}, 100)),
            6u);
}

// For tb.dut.count two signals of B share the tail dut.count, and top.dut.count wins although it
// is declared second. One signal of B may serve several of A: both u1.q signals pair with
// top.u1.q. A partner found by name but of another width goes to the width mismatches, not to the
// unmatched signals.
TEST(WaveformComparison, SignalsPairByNameTailAndWidth) {
  const auto a = makeWaveform({{"tb.dut.count", 4, {{0, "0000"}}},
                               {"tb.dut.q", 8, {{0, "00000000"}}},
                               {"tb.u1.q", 1, {{0, "0"}}},
                               {"other.u1.q", 1, {{0, "0"}}},
                               {"tb.lonely", 1, {{0, "0"}}}},
                              10);
  const auto b = makeWaveform({{"top.x.dut.count", 4, {{0, "0000"}}},
                               {"top.dut.count", 4, {{0, "0000"}}},
                               {"top.dut.q", 16, {{0, "0000000000000000"}}},
                               {"top.u1.q", 1, {{0, "0"}}}},
                              10);
  const auto result = WaveformComparison::compare(a, b, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(pairedPaths(*result), (std::vector<std::string>{"tb.dut.count=top.dut.count", "tb.u1.q=top.u1.q",
                                                            "other.u1.q=top.u1.q"}));
  EXPECT_EQ(result->widthMismatches, std::vector<std::string>{"tb.dut.q (8 bits) ↔ top.dut.q (16 bits)"});
  EXPECT_EQ(result->unmatched, std::vector<std::string>{"tb.lonely"});

  // A signal named twice, or by both its path and a pattern, is paired once. A pattern that
  // matches nothing is ignored as long as another one finds a pair.
  const auto twice = WaveformComparison::compare(a, b, {.signals = {"tb.u1.q", "tb.u1.q", "*u1.q", "nothing"}});
  EXPECT_EQ(pairedPaths(*twice), (std::vector<std::string>{"tb.u1.q=top.u1.q", "other.u1.q=top.u1.q"}));

  // One signal has a partner of the wrong width and the other has none, so no pair is left; that
  // is a failure, not an empty result.
  EXPECT_EQ(WaveformComparison::compare(a, b, {.signals = {"tb.dut.q", "tb.lonely"}}).error(),
            WaveformComparisonFailure{WaveformComparisonFailure::NothingToCompare{}});
}

// With a step of 100 the ten samples fall at 0 to 900, and the end time itself isn't sampled. On
// the bus, samples 0 to 2 see the x in 1x01 and count as unknown, 3 to 6 agree, and 7 to 9 differ.
// Unknown samples still belong to the compared ones.
TEST(WaveformComparison, SamplesCountUnknownsLateStartsAndRealTexts) {
  const auto a = makeWaveform({{"tb.bus", 4, {{0, "1x01"}, {300, "0011"}}},
                               {"tb.late", 1, {{500, "1"}}},
                               {"tb.r", 64, {{0, "r-0.0"}}}},
                              1000);
  const auto b = makeWaveform({{"top.bus", 4, {{0, "1101"}, {300, "0011"}, {700, "0111"}}},
                               {"top.late", 1, {{0, "1"}}},
                               {"top.r", 64, {{0, "r0.0"}}}},
                              1000);
  const auto result = WaveformComparison::compare(a, b, {.aStepNs = 100, .bStepNs = 100});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->samples, (WaveformComparison::SampleRange{0, 9}));
  const auto& bus = result->pairs[0];
  EXPECT_EQ(bus.compared, 10);
  EXPECT_EQ(bus.unknown, 3);
  EXPECT_EQ(bus.differences, 3);
  EXPECT_EQ(bus.first, (WaveformComparison::Difference{7, 700, 700, Value::bits("0011"), Value::bits("0111")}));
  // A has no value before 500, so only samples 5 to 9 count.
  EXPECT_EQ(result->pairs[1].compared, 5);
  EXPECT_EQ(result->pairs[2].differences, 10);  // "-0" and "0" differ
  // The real differs from sample 0 on, ahead of the bus at sample 7, though the bus is the earlier
  // pair.
  EXPECT_EQ(result->firstDifference()->a.path(), "tb.r");
}

// The plain definition: every sample reads both traces at its own tick and
// compares the two values' texts.
WaveformComparison::Pair sampledOneByOne(const WaveformComparison& result, const Waveform& a, const Waveform& b,
                                         const WaveformComparison::Pair& pair) {
  // Index of the change in force at a time, or nothing before the first change. Of several changes
  // at one tick the last one wins.
  const auto lastAtOrBefore = [](const Waveform::Trace& trace, std::uint64_t time) -> std::optional<std::size_t> {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < trace.size() && trace.times()[i] <= time; ++i) found = i;
    return found;
  };
  WaveformComparison::Pair counted{pair.a, pair.b};
  const auto& ta = a.traces[pair.a.trace];
  const auto& tb = b.traces[pair.b.trace];
  // The range includes its upper end, and its lower end is negative when the alignment point lies
  // inside the dump.
  for (auto k = result.samples.lower; k <= result.samples.upper; ++k) {
    // The product is taken signed and then wraps to unsigned, so a negative sample steps back from
    // the alignment: 5000 with k = -500 and step 1 gives 4500. This holds as long as the range
    // keeps every sample inside the dump.
    const auto tA = result.aAlign + std::uint64_t(k * std::int64_t(result.aStep));
    const auto tB = result.bAlign + std::uint64_t(k * std::int64_t(result.bStep));
    const auto ia = lastAtOrBefore(ta, tA);
    const auto ib = lastAtOrBefore(tb, tB);
    // A sample before either side's first value counts nowhere, not even as unknown.
    if (!ia || !ib) continue;
    const auto va = ta.value(*ia);
    const auto vb = tb.value(*ib);
    ++counted.compared;
    // Tested before the texts: an x or z on one side makes the sample unknown and never a
    // difference, whatever the other side holds.
    if (va.isUnknown() || vb.isUnknown()) {
      ++counted.unknown;
    } else if (WaveformComparison::valueText(va) != WaveformComparison::valueText(vb)) {
      ++counted.differences;
      if (!counted.first) counted.first = WaveformComparison::Difference{k, tA, tB, va, vb};
    }
  }
  return counted;
}

// Random small dumps of levels, buses with x and z, plain words and reals,
// walked with steps above and below a tick and shifted alignments: the walk
// by runs counts exactly what sampling one by one does.
TEST(WaveformComparison, WalkingByRunsCountsWhatSamplingOneByOneDoes) {
  // The seed is fixed, and the standard defines the generator's sequence. Taking the remainder
  // instead of a library distribution, whose results may vary, gives the same dumps everywhere, so
  // a failing round can be run again.
  std::mt19937 random(20261217);
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  // An alphabet may repeat a character to raise its share: with "0101x" a bit is unknown one time
  // in five, so over half of the 4-bit bus values hold an x and the rest can still be compared.
  const auto digits = [&](int width, std::string_view alphabet) {
    std::string text;
    for (int i = 0; i < width; ++i) text += alphabet[std::size_t(pick(int(alphabet.size())))];
    return text;
  };
  const auto dump = [&](std::uint64_t end) {
    std::vector<Signal> signals{{"tb.level", 1, {}}, {"tb.bus", 4, {}}, {"tb.word", 12, {}}, {"tb.real", 64, {}}};
    for (auto& signal : signals) {
      // Starts at 0, 7 or 14, so that some signals have no value yet at the first samples.
      std::uint64_t time = std::uint64_t(pick(3)) * 7;
      while (time < end) {
        if (signal.path == "tb.level") signal.changes.emplace_back(time, digits(1, "0101xz"));
        else if (signal.path == "tb.bus") signal.changes.emplace_back(time, digits(4, "0101x"));
        else if (signal.path == "tb.word") signal.changes.emplace_back(time, digits(12, "01"));
        else signal.changes.emplace_back(time, std::array{"r0.5", "r-0.0", "r0.0", "r2"}[std::size_t(pick(4))]);
        // Moves on by 1 to 40 ticks. The minimum of 1 keeps the times strictly rising and ends the
        // loop.
        time += std::uint64_t(1 + pick(40));
      }
    }
    return makeWaveform(signals, end);
  };
  for (int round = 0; round < 60; ++round) {
    const auto a = dump(std::uint64_t(50 + pick(400)));
    const auto b = dump(std::uint64_t(50 + pick(400)));
    Request request{.aStepNs = std::array{0.3, 1.0, 3.0, 7.0, 10.0}[std::size_t(pick(5))],
                    .bStepNs = std::array{0.3, 1.0, 2.0, 7.0, 10.0}[std::size_t(pick(5))]};
    // About half of the rounds align inside the dumps, which brings in negative samples. A time of
    // up to 59 can lie past the end of the shortest dump, which ends at 50, so clamping is met
    // too.
    if (pick(2)) request.alignment = Alignment{Alignment::Times{double(pick(60)), double(pick(60))}};
    const auto result = WaveformComparison::compare(a, b, request);
    ASSERT_TRUE(result.has_value()) << round;
    ASSERT_EQ(result->pairs.size(), 4u);
    // Compares whole pairs, so the first difference has to match in sample, ticks and values, not
    // just the counts.
    for (const auto& pair : result->pairs) EXPECT_EQ(pair, sampledOneByOne(*result, a, b, pair)) << round << " " << pair.a.path();
  }
}

// Signal p differs from tick 50, which is sample 5; q and s both differ from tick 20, sample 2.
// The earlier sample beats the order of the pairs, and between q and s the order decides.
TEST(WaveformComparison, FirstDifferenceTakesTheEarliestThenTheFirstPair) {
  const auto a = makeWaveform({{"tb.p", 1, {{0, "0"}, {50, "1"}}},
                               {"tb.q", 1, {{0, "0"}, {20, "1"}}},
                               {"tb.s", 1, {{0, "0"}, {20, "1"}}}},
                              100);
  const auto b = makeWaveform({{"tb.p", 1, {{0, "0"}}}, {"tb.q", 1, {{0, "0"}}}, {"tb.s", 1, {{0, "0"}}}}, 100);
  const auto result = WaveformComparison::compare(a, b, {.aStepNs = 10, .bStepNs = 10});
  ASSERT_TRUE(result.has_value());
  const auto first = result->firstDifference();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->a.path(), "tb.q");
  EXPECT_EQ(first->first->sample, 2);
}

TEST(WaveformComparison, StepsAreCheckedAndTheWalkIsBounded) {
  const auto w = makeWaveform({{"tb.q", 1, {{0, "0"}, {9'000'000, "1"}}}}, 10'000'000);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with everything, so a check for steps of zero or less would not catch it,
  // and infinity is positive. Both need a check of their own.
  for (const double bad : {0.0, -1.0, nan, inf}) {
    EXPECT_TRUE(std::holds_alternative<WaveformComparisonFailure::InvalidStep>(
        WaveformComparison::compare(w, w, {.aStepNs = bad}).error().value));
    // A valid step for A makes sure that the failure names side b.
    const auto error = WaveformComparison::compare(w, w, {.aStepNs = 1, .bStepNs = bad}).error();
    EXPECT_EQ(std::get<WaveformComparisonFailure::InvalidStep>(error.value).side, "b");
  }

  // A step below one tick walks A at its alignment point.
  const auto tiny = WaveformComparison::compare(w, w, {.aStepNs = 0.1, .bStepNs = 1'000'000});
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->aStep, 0u);
  EXPECT_EQ(tiny->samples, (WaveformComparison::SampleRange{0, 9}));
  EXPECT_EQ(tiny->pairs[0].differences, 1);  // B reaches 1 at 9 ms, A stays at its tick 0

  // A long range keeps the samples around the alignment point.
  const auto limited = WaveformComparison::compare(
      w, w, {.alignment = Alignment{Alignment::Times{5000, 5000}}, .aStepNs = 1, .bStepNs = 1, .maxSamples = 1000});
  // Some ten million ticks are in reach, but 1000 samples are the limit, split around tick 5000:
  // 500 before it, the point itself and 499 after. They start at tick 4500, where q already has a
  // value, so all of them are compared.
  ASSERT_TRUE(limited.has_value());
  EXPECT_TRUE(limited->limited);
  EXPECT_EQ(limited->samples, (WaveformComparison::SampleRange{-500, 499}));
  EXPECT_EQ(limited->pairs[0].compared, 1000);

  // The stop is requested before the call, so the comparison has to notice it itself and return a
  // failure instead of partial counts.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(WaveformComparison::compare(w, w, {}, stop.get_token()).error(), WaveformComparisonFailure{Cancelled{}});
}

// A tick of A is 10 ps, so 0.015 ns is 1.5 ticks and rounds up to 2; for B, 2.5 becomes 3.
// Negative times and NaN give 0, and times past the end give the end, 5 or 100. As 1e30 fits no
// 64-bit integer, the limit has to apply before the conversion.
TEST(WaveformComparison, TimesAlignmentIsRoundedAndClamped) {
  const auto a = makeWaveform({{"t.q", 1, {{0, "0"}}}}, 5, {10, "ps"});
  const auto b = makeWaveform({{"t.q", 1, {{0, "0"}}}}, 100);
  const std::vector<std::tuple<double, double, std::uint64_t, std::uint64_t>> cases{
      {0.015, 7, 2, 7}, {-0.015, -3, 0, 0}, {1e6, 1e30, 5, 100}, {std::nan(""), 2.5, 0, 3}};
  for (const auto& [aNs, bNs, aAlign, bAlign] : cases)
    EXPECT_EQ(WaveformComparison::alignmentTimes(a, b, {Alignment::Times{aNs, bNs}}), std::pair(aAlign, bAlign))
        << aNs << " " << bNs;
}

TEST(WaveformComparison, FirstTimeTestsEachCondition) {
  const auto w = makeWaveform({{"t.count", 4, {{0, "0110"}, {10, "0111"}, {20, "1000"}, {30, "1001"}}},
                               {"t.bus", 4, {{0, "0000"}, {10, "01x1"}, {20, "0101"}}},
                               {"t.first", 1, {{0, "1"}, {5, "0"}}},
                               {"t.r", 64, {{0, "r1.5"}, {4, "r1.5"}, {8, "r-2"}}}},
                              100);
  const auto trace = [&](std::size_t i) -> const Waveform::Trace& { return w.traces[i]; };
  struct Case {
    std::size_t trace;
    Condition condition;
    std::optional<std::uint64_t> value;
    std::optional<std::uint64_t> time;
  };
  // Edges look at the lowest bit: count goes 6, 7, 8, so it rises at 10 and falls at 20 although
  // the number grows. A value with an x equals no number, so 01x1 is passed over for 0101 at 20,
  // yet it does count as a change. Equals without a value never holds. The first value is no edge,
  // and the repeated 1.5 at tick 4 is no change.
  const std::vector<Case> cases{
      {0, Condition::rising, {}, 10},       {0, Condition::falling, {}, 20},
      {0, Condition::notEquals, 6, 10},     {1, Condition::equals, 5, 20},
      {1, Condition::equals, {}, {}},       {1, Condition::change, {}, 10},
      {2, Condition::rising, {}, {}},       {2, Condition::falling, {}, 5},
      {3, Condition::change, {}, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WaveformComparison::firstTime(trace(c.trace), c.condition, c.value), c.time)
        << c.trace << " " << int(c.condition);
}

TEST(WaveformComparison, ConditionAlignmentFindsEachSidesSignal) {
  // Two signals end in u1.start, the deeper one declared first, and each rises at its own time, so
  // the tick found tells which one was taken.
  const auto both = [](std::uint64_t deep, std::uint64_t shallow) {
    return makeWaveform({{"top.dut.u1.start", 1, {{0, "0"}, {deep, "1"}}},
                         {"top.u1.start", 1, {{0, "0"}, {shallow, "1"}}}},
                        1000);
  };
  // The sides choose differently: A takes the deeper signal, declared first, at 10, and B the
  // shorter path at 40.
  const Alignment start{Alignment::Condition{"u1.start", Condition::rising, {}}};
  EXPECT_EQ(WaveformComparison::alignmentTimes(both(10, 20), both(30, 40), start), Ticks(10, 40));

  // A capture's trigger marker places A even when A lacks the signal.
  const auto capture = makeWaveform({{"quarnel_la.trigger", 1, {{0, "0"}, {4000, "1"}}}}, 5000);
  EXPECT_EQ(WaveformComparison::alignmentTimes(capture, both(30, 40), start), Ticks(4000, 40));

  // Holds neither "go" nor u1.start, so it can play the side that lacks the signal. When both
  // sides lack it, side a is reported.
  const auto empty = makeWaveform({{"top.other", 1, {{0, "0"}}}}, 10);
  const Alignment missing{Alignment::Condition{"go", Condition::equals, 1}};
  EXPECT_EQ(WaveformComparison::alignmentTimes(empty, empty, missing).error(), noSignal("go", "a"));
  EXPECT_EQ(WaveformComparison::alignmentTimes(both(1, 2), empty, start).error(), noSignal("u1.start", "b"));
  // The signal exists here, but equals without a value can't hold, which gives a different failure
  // from a missing signal.
  const Alignment never{Alignment::Condition{"top.other", Condition::equals, {}}};
  EXPECT_EQ(WaveformComparison::alignmentTimes(empty, empty, never).error(),
            (WaveformComparisonFailure{WaveformComparisonFailure::ConditionNeverHolds{"top.other", "a"}}));
  // An alignment failure ends the comparison.
  EXPECT_EQ(WaveformComparison::compare(empty, empty, {.alignment = missing}).error(), noSignal("go", "a"));
}

// Sample k lies at tick 20k in B and is drawn at tick 10k of A. B's q changes to 3 at 130, is
// first seen at sample 7, tick 140, and so appears at 70. Its change at 100 repeats the value and
// adds nothing. The pulse on g from 41 to 45 lies between the samples at 40 and 60.
TEST(WaveformComparison, OverlayPlacesBsSamplesAtAsTicks) {
  const auto a = makeWaveform({{"tb.q", 8, {{0, "00000000"}}}, {"tb.k", 1, {{0, "0"}}}, {"tb.g", 1, {{0, "0"}}}}, 200);
  const auto b = makeWaveform({{"top.q", 8, {{45, "0000x101"}, {100, "0000x101"}, {130, "00000011"}}},
                               {"top.k", 1, {{0, "1"}}},
                               {"top.g", 1, {{0, "0"}, {41, "1"}, {45, "0"}}}},
                              400);
  const auto result = WaveformComparison::compare(a, b, {.aStepNs = 10, .bStepNs = 20});
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->samples, (WaveformComparison::SampleRange{0, 19}));
  const auto overlay = result->pairSignals(a, b);
  const auto& merged = overlay.waveform;

  // A's three traces come first and B's three follow in pair order, so pair i of B has index 3 +
  // i.
  ASSERT_EQ(merged.traces.size(), 6u);
  ASSERT_EQ(merged.variables.size(), 6u);
  ASSERT_EQ(merged.scopes.size(), 2u);
  EXPECT_EQ(merged.scopes[1].name, "compare");
  EXPECT_EQ(merged.scopes[1].variables, (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_EQ(overlay.paths[0].first + "|" + overlay.paths[0].second, "tb.q|compare.top.≈ q");
  EXPECT_EQ(merged.findVariable("compare.top.≈ q")->width, 8);
  // The overlay lives on A's time axis, so it ends at 200 although B runs to 400.
  EXPECT_EQ(merged.endTime, a.endTime);

  // B's q first has a value at its sample 3 (tick 60), which is A's tick 30.
  const auto& q = merged.traces[3];
  EXPECT_EQ(std::vector<std::uint64_t>(q.times().begin(), q.times().end()), (std::vector<std::uint64_t>{30, 70}));
  EXPECT_EQ(q.value(0), Value::bits("0000x101"));
  // A value with an x can't be held as a plain number, so the copied trace has to keep its unknown
  // bits.
  EXPECT_FALSE(q.holdsPlain(0));
  EXPECT_EQ(q.value(1), Value::bits("00000011"));
  EXPECT_EQ(merged.traces[4].size(), 1u);             // constant
  EXPECT_EQ(merged.traces[5].size(), 1u);  // the glitch falls between samples
}

// B's event keeps each occurrence a sample sees, though each reads as the
// one before.
TEST(WaveformComparison, OverlayKeepsEveryOccurrenceOfAnEvent) {
  const auto dump = VCDParser::parse("$timescale 1ns $end $scope module top $end $var event 1 ! ev $end $upscope $end "
                                     "$enddefinitions $end #0 1! #30 1! #60 1! #100",
                                     1 << 20)
                        .value();
  // A step of 10 puts a sample exactly on each event, at 0, 30 and 60.
  const auto result = WaveformComparison::compare(dump, dump, {.aStepNs = 10, .bStepNs = 10});
  ASSERT_TRUE(result.has_value());
  const auto overlay = result->pairSignals(dump, dump);
  // B's copies follow A's traces, so the last trace is B's event. It has to stay marked as an
  // event, or its equal values would merge into one change at 0.
  const auto& ev = overlay.waveform.traces.back();
  EXPECT_TRUE(ev.isEvent);
  EXPECT_EQ(ev.times(), (std::vector<std::uint64_t>{0, 30, 60}));
}

}  // namespace
}  // namespace quarnel
