/*
 * Exercises a waveform from the storing of single value changes up to the choice of signals to
 * show. The trace tests append values by hand, in time order and after the width or kind is set,
 * then read them back as digits, numbers and ranges. Most of the waveform tests parse a short VCD
 * header without value changes and ask for variables by path, pattern or holder. Their results are
 * compared as lists of paths, so the order of the variables counts as much as which ones are
 * found.
 */
#include "simulation/VCDParser.hpp"
#include "simulation/Waveform.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel {
namespace {

using Logic = Waveform::Logic;
using Value = Waveform::Value;
using Trace = Waveform::Trace;

// The width has to be set before the first append, because values are fitted to it as they are
// stored: "x" in a trace of width 8 reads back as eight x digits.
Trace traceOfWidth(std::int64_t width) {
  Trace trace;
  trace.width = width;
  return trace;
}

std::vector<std::string> paths(const std::vector<Waveform::Variable>& variables) {
  std::vector<std::string> all;
  for (const auto& variable : variables) all.push_back(variable.path());
  return all;
}

// Uses EXPECT because a fatal ASSERT returns no value and so can't stand in a function that
// returns one. A failed parse is reported with its text, and the test goes on with an empty
// waveform.
Waveform parsedWaveform(std::string_view text) {
  auto waveform = VCDParser::parse(text, 1 << 20);
  EXPECT_TRUE(waveform.has_value()) << text;
  return waveform.value_or(Waveform{});
}

TEST(WaveformTrace, StoresOnlyChanges) {
  // The one at 5 equals the value before it and is dropped, which leaves the times 0 and 9.
  Trace bit = traceOfWidth(1);
  bit.appendLevel(0, Logic::one);
  bit.appendLevel(5, Logic::one);
  bit.appendLevel(9, Logic::zero);
  EXPECT_EQ(bit.times(), (std::vector<std::uint64_t>{0, 9}));

  // A change and a change back within one step leave the earlier value twice.
  Trace word = traceOfWidth(8);
  // The 0 at time 4 replaces the 1 there but isn't merged with the equal 0 at time 0. Code that
  // reads a trace therefore can't count on neighbouring entries being different.
  word.appendWord(0, 0, false);
  word.appendWord(4, 1, false);
  word.appendWord(4, 0, false);
  EXPECT_EQ(word.times(), (std::vector<std::uint64_t>{0, 4}));
  EXPECT_EQ(word.value(1), Value::bits("00000000"));

  // A value replaced at the same time takes its bytes with it, whatever
  // its form: plain, digit planes or a wide trace's packed text.
  for (const std::int64_t width : {8, 40, 64, 80}) {
    // Time 1 gets x and then 3, time 2 gets all z and then "1x"; only the later value of each time
    // stays. Short digits are filled on the left with zeros when they start with 0 or 1, so "1x"
    // ends in 0000001x.
    Trace mixed = traceOfWidth(width);
    mixed.appendBits(1, "x", false, false);
    mixed.appendWord(1, 3, false);
    mixed.appendBits(2, "z", true, false);
    mixed.appendBits(2, "1x", false, false);
    const std::string zeros(std::size_t(width - 8), '0');
    EXPECT_EQ(mixed.times(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(mixed.value(0), Value::bits(zeros + "00000011"));
    EXPECT_EQ(mixed.value(1), Value::bits(zeros + "0000001x"));
    EXPECT_EQ(mixed.holdsPlain(0), width <= 64);
    EXPECT_FALSE(mixed.holdsPlain(1));
    // This trace gets only the values that survive above. Comparing the whole traces, not just
    // their values, shows that a replaced value leaves nothing behind in storage.
    Trace written = traceOfWidth(width);
    written.appendWord(1, 3, false);
    written.appendBits(2, "1x", false, false);
    EXPECT_EQ(mixed, written) << width;
  }

  // With the last argument true, an equal value counts as an entry of its own, so both 7s and both
  // x values stay.
  Trace events = traceOfWidth(8);
  events.appendWord(1, 7, true);
  events.appendWord(2, 7, true);
  events.appendBits(3, "x", false, true);
  events.appendBits(4, "x", false, true);
  EXPECT_EQ(events.size(), 4u);

  // The second 0.5 is dropped, and so is the second NaN, although NaN never equals itself under
  // ==. Storing repeats by plain comparison would add an entry for every NaN sample.
  Trace real;
  real.isReal = true;
  real.appendReal(1, 0.5);
  real.appendReal(2, 0.5);
  real.appendReal(3, NAN);
  real.appendReal(4, NAN);
  EXPECT_EQ(real.size(), 3u);
}

TEST(WaveformTrace, ReadsValues) {
  Trace trace = traceOfWidth(8);
  // 0xF0 is 240, or 240 - 256 = -16 when read as signed. 0x1FF is 511, whose low 8 bits give 255,
  // or -1 signed. The x value between them has no number, so the signed range runs from -16 to -1
  // without it.
  trace.appendWord(10, 0xF0, false);
  trace.appendBits(20, "xxxx0000", false, false);
  trace.appendWord(30, 0x1FF, false);
  EXPECT_EQ(trace.value(0), Value::bits("11110000"));
  EXPECT_EQ(trace.value(2), Value::bits("11111111")) << "a word wider than the trace keeps its low bits";
  EXPECT_EQ(trace.numericValue(0, false), 240);
  EXPECT_EQ(trace.numericValue(0, true), -16);
  EXPECT_EQ(trace.numericValue(1, false), std::nullopt);
  EXPECT_EQ(trace.numericValue(2, false), 255);
  EXPECT_EQ(trace.numericValue(2, true), -1);
  // A change holds until the next one: time 25 lies between 20 and 30 and reads the value of 20.
  // Before the first change, at 10, there is no value.
  EXPECT_EQ(trace.valueAtTime(25), Value::bits("xxxx0000"));
  EXPECT_EQ(trace.valueAtTime(5), std::nullopt);
  EXPECT_EQ(trace.numericRange(true), (AnalogRange{-16, -1}));
  EXPECT_TRUE(trace.value(1).isUnknown());

  // A genuine all-ones word is no bit text.
  Trace ones = traceOfWidth(8);
  ones.appendWord(40, ~std::uint64_t{0}, false);
  EXPECT_EQ(ones.value(0), Value::bits(std::string(8, '1')));
  EXPECT_TRUE(ones.holdsPlain(0));

  Trace bits = traceOfWidth(8);
  // "10000001" is 129, or 129 - 256 = -127 signed. The repeated "1" fills all eight digits and
  // gives 255, where without the flag it would be padded with zeros to 1.
  bits.appendBits(0, "10000001", false, false);
  bits.appendBits(1, "1", true, false);
  EXPECT_EQ(bits.numericValue(0, true), -127);
  EXPECT_EQ(bits.numericValue(1, false), 255);
  EXPECT_EQ(bits.numericValue(1, true), -1);

  Trace bit = traceOfWidth(1);
  // The size before each append serves as its time, so the levels land at times 0 to 3 and none
  // replaces another.
  for (const auto level : {Logic::zero, Logic::one, Logic::z, Logic::x}) bit.appendLevel(bit.size(), level);
  EXPECT_EQ(bit.value(3), Value::scalar(Logic::x));
  EXPECT_EQ(bit.numericValue(1, false), 1);
  EXPECT_EQ(bit.numericValue(2, false), std::nullopt);
  EXPECT_EQ(bit.numericRange(false), (AnalogRange{0, 1}));
  EXPECT_TRUE(bit.value(2).isUnknown());
  // Unknown means x or z digits, so a NaN is a known real. Two NaN values still compare unequal
  // here, unlike in a trace, where a repeated NaN is no change.
  EXPECT_FALSE(Value::real(NAN).isUnknown());
  EXPECT_NE(Value::real(NAN), Value::real(NAN));
  EXPECT_EQ(traceOfWidth(8).numericRange(false), std::nullopt);
}

// Values with x or z read back exactly as written, fitted to the width,
// and have no number; values of 0 and 1 digits alone are plain words.
TEST(WaveformTrace, ReadsUnknownValuesBackFittedToTheWidth) {
  // With repeated set, the digit fills the whole width. Otherwise short digits are extended on the
  // left, by x or z if they start with one and by 0 if not: "1z" becomes 001z, and "x1" in 32
  // digits becomes 31 x and a 1. Digits beyond the width are lost on the left, and x and z read
  // back in lower case.
  struct Case {
    std::int64_t width;
    std::string_view digits;
    bool repeated;
    std::string text;
  };
  // The widths lie on both sides of 32 and 64, and 64 is the last width at which a value can be
  // held as a plain word. The 65 ones are therefore known digits that aren't held plain.
  const Case cases[] = {
      {4, "x", false, "xxxx"},
      {4, "1z", false, "001z"},
      {4, "z", true, "zzzz"},
      {4, "x0x1", false, "x0x1"},
      {4, "Zx01X", false, "x01x"},  // more digits than the width
      {4, "1", true, "1111"},
      {31, "x", false, std::string(31, 'x')},
      {32, "x1", false, std::string(31, 'x') + "1"},
      {32, "xz", false, std::string(31, 'x') + "z"},
      {33, "x1", false, std::string(32, 'x') + "1"},
      {64, "z", false, std::string(64, 'z')},
      {64, "1x0", false, std::string(61, '0') + "1x0"},
      {65, "1", true, std::string(65, '1')},
  };
  for (const auto& c : cases) {
    Trace trace = traceOfWidth(c.width);
    trace.appendBits(0, c.digits, c.repeated, false);
    EXPECT_EQ(trace.value(0), Value::bits(c.text)) << c.width << " " << c.digits;
    const bool unknown = c.text.find_first_of("xz") != std::string::npos;
    EXPECT_EQ(trace.holdsPlain(0), !unknown && c.width <= 64) << c.width << " " << c.digits;
    if (unknown) { EXPECT_EQ(trace.numericValue(0, false), std::nullopt) << c.width << " " << c.digits; }
  }

  // An equal value is no change, whether it was packed or kept as text; a
  // plain word with a high half, written to a narrow trace, keeps its low bits.
  Trace trace = traceOfWidth(4);
  // In four digits "x1" is xxx1, so the append at 1 changes nothing. "xxxx01x" is cut to x01x,
  // which makes the one at 3 a repeat. The word 1 << 32 has only zeros in its low four bits and is
  // stored as 0 at time 4, and the second run of ones at 6 is dropped.
  trace.appendBits(0, "x1", false, false);
  trace.appendBits(1, "xxx1", false, false);
  trace.appendBits(2, "xxxx01x", false, false);
  trace.appendBits(3, "x01x", false, false);
  trace.appendWord(4, std::uint64_t(1) << 32, false);
  trace.appendBits(5, "1", true, false);
  trace.appendBits(6, "1", true, false);
  EXPECT_EQ(trace.times(), (std::vector<std::uint64_t>{0, 2, 4, 5}));
  EXPECT_EQ(trace.value(1), Value::bits("x01x"));
  EXPECT_TRUE(trace.holdsPlain(2));
  EXPECT_EQ(trace.numericValue(2, false), 0);
  EXPECT_EQ(trace.value(3), Value::bits("1111"));
}

TEST(WaveformTrace, GuessesSignedness) {
  Trace counter = traceOfWidth(8);
  // Counting to 256 includes the wrap from 255 to 0. Read unsigned, that is the one large step;
  // read signed, the one large step is 127 to -128. Such an even case must stay unsigned.
  for (std::uint64_t v = 0; v <= 256; ++v) counter.appendWord(v, v % 256, false);
  EXPECT_FALSE(counter.looksSigned());

  Trace alternating = traceOfWidth(8);
  // Read unsigned, each step between 1 and 255 is 254; read signed, it is only 2, from 1 to -1.
  // That makes the signed reading the likelier one.
  for (std::uint64_t t = 0; t < 10; ++t) alternating.appendWord(t, t % 2 ? 255 : 1, false);
  EXPECT_TRUE(alternating.looksSigned());

  // An unknown sample breaks the chain.
  Trace broken = traceOfWidth(8);
  // 1 and 255 are the same pair as above, but with an x between them the step from one to the
  // other isn't counted.
  broken.appendWord(0, 1, false);
  broken.appendBits(1, "x", false, false);
  broken.appendWord(2, 255, false);
  EXPECT_FALSE(broken.looksSigned());
  EXPECT_FALSE(traceOfWidth(1).looksSigned());
}

TEST(Waveform, ConvertsTimescales) {
  EXPECT_EQ(femtoseconds(10, "ps"), 10000u);
  EXPECT_EQ(femtoseconds(1, "fs"), 1u);
  // 100 times 10^15 is 10^17, which still fits in 64 bits.
  EXPECT_EQ(femtoseconds(100, "s"), 100'000'000'000'000'000u);
  // A unit that isn't known gives neither an error nor zero, but 1 for a magnitude of 1.
  EXPECT_EQ(femtoseconds(1, "weeks"), 1u);
  EXPECT_EQ(Waveform::logicFromCharacter('Z'), Logic::z);
  EXPECT_EQ(Waveform::logicFromCharacter('u'), Logic::u);
  EXPECT_EQ(Waveform::logicFromCharacter('-'), Logic::dontCare);
  EXPECT_EQ(Waveform::logicFromCharacter('q'), std::nullopt);
  std::string shown;
  // Walks the levels by number, so it relies on dontCare being the last of them and on there being
  // no gaps. A level added after dontCare would be left out of this check.
  for (int level = 0; level <= int(Logic::dontCare); ++level) {
    shown += Waveform::logicCharacter(Logic(level));
    EXPECT_EQ(Waveform::logicFromCharacter(shown.back()), Logic(level));
  }
  EXPECT_EQ(shown, "01xzUWLH-");
  // The 2 moves the decimal point: 244 ns over 100 is 2.44 ns, or 2.44e6 fs.
  EXPECT_DOUBLE_EQ((Waveform::Timescale{244, "ns", 2}.femtosecondsPerTime()), 2.44e6);
}

TEST(Waveform, FindsVariablesByPathAndPattern) {
  const auto waveform = parsedWaveform(
      "$scope module tb $end $var wire 1 ! q $end $var wire 8 \" count [7:0] $end "
      "$var wire 1 # data[3] $end $var wire 4 $ data [3:0] $end "
      "$scope module dut $end $var wire 1 % q $end $var wire 4 & count [3:0] $end $upscope $end "
      "$scope module a $end $scope module b $end $var wire 1 ' q $end $upscope $end $upscope $end "
      "$upscope $end $enddefinitions $end");
  // The range is taken off when no variable has the full text as its path. data[3] exists as a
  // variable and wins over bit 3 of the bus, while data[2] has none and falls back to data. A
  // scope is not a variable, so tb.dut finds nothing here.
  EXPECT_EQ(waveform.findVariable("tb.count[7:0]")->path(), "tb.count");
  EXPECT_EQ(waveform.findVariable("tb.data[3]")->name, "data[3]");
  EXPECT_EQ(waveform.findVariable("tb.data[2]")->name, "data");
  EXPECT_EQ(waveform.findVariable("tb.dut"), std::nullopt);
  EXPECT_EQ(waveform.findVariable("tb"), std::nullopt);
  // Looked up together, each path finds what it finds alone.
  const std::vector<std::string> asked = {"tb.count[7:0]", "tb.data[3]", "tb.data[2]", "tb.dut", "tb", "tb.a.b.q", ""};
  const auto together = waveform.findVariables(asked);
  ASSERT_EQ(together.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(together[i], waveform.findVariable(asked[i])) << asked[i];

  // A star also crosses dots, so tb.*.q reaches tb.a.b.q, but it needs both dots and leaves out
  // tb.q. The range in count[3:0] isn't compared with the declared one, as tb.count with [7:0]
  // matches too. Case counts, and a pattern without the leading scopes must begin at a whole name:
  // dut.count matches, ut.count doesn't.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"tb.*.q", {"tb.dut.q", "tb.a.b.q"}},
      {"*", paths(waveform.variables)},
      {"count[3:0]", {"tb.count", "tb.dut.count"}},
      {"tb.dut.count", {"tb.dut.count"}},
      {"tb.*", paths(waveform.variables)},
      {"*.q*", {"tb.q", "tb.dut.q", "tb.a.b.q"}},
      {"tb*dut*", {"tb.dut.q", "tb.dut.count"}},
      {"TB.*", {}},
      {"nothing", {}},
      // The end of a path from a scope on, as a user types the design's
      // hierarchy beneath a simulator's own scopes.
      {"dut.count", {"tb.dut.count"}},
      {"b.q", {"tb.a.b.q"}},
      {"a.*", {"tb.a.b.q"}},
      {"ut.count", {}},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(paths(waveform.matchingVariables(pattern)), expected) << pattern;

  // Verilator's unpacked arrays, of structs too (--trace-structs), and a
  // bus dumped bit by bit beside a bus of its name: a variable that has
  // the name wins over a bit of the bus; a scope's name finds what it holds.
  const auto arrays = parsedWaveform(
      "$scope module top $end $var wire 2 ! q [1:0] $end $var wire 4 \" mem[0] [3:0] $end "
      "$var wire 4 # mem[1] [3:0] $end $scope module dut $end $var wire 1 $ q [1] $end $var wire 1 % q [0] $end "
      "$upscope $end $scope struct pkts[0] $end $var wire 4 & a [3:0] $end $var wire 1 ' b $end $upscope $end "
      "$scope struct pkts[1] $end $var wire 4 ( a [3:0] $end $var wire 1 ) b $end $upscope $end "
      "$upscope $end $enddefinitions $end");
  // Brackets in a pattern stand for themselves, with the star free to match inside them. An index
  // with no variable of its own falls back to the bus, so top.q[0] finds top.q, and top.mem[1][2]
  // finds the element mem[1]. A name cut short, such as top.me, or an element that isn't there,
  // such as top.pkts[2], finds nothing.
  const std::pair<std::string_view, std::vector<std::string>> named[] = {
      {"q[1]", {"top.dut.q[1]"}},
      {"top.dut.q[1]", {"top.dut.q[1]"}},
      {"top.q[0]", {"top.q"}},
      {"q", {"top.q"}},
      {"top.mem[1]", {"top.mem[1]"}},
      {"top.mem[1][2]", {"top.mem[1]"}},
      {"mem[*]", {"top.mem[0]", "top.mem[1]"}},
      {"top.mem[*]", {"top.mem[0]", "top.mem[1]"}},
      {"*.q[*]", {"top.dut.q[1]", "top.dut.q[0]"}},
      {"top.mem", {"top.mem[0]", "top.mem[1]"}},
      {"mem", {"top.mem[0]", "top.mem[1]"}},
      {"top.me", {}},
      {"top.pkts[1]", {"top.pkts[1].a", "top.pkts[1].b"}},
      {"top.pkts[1].*", {"top.pkts[1].a", "top.pkts[1].b"}},
      {"top.pkts[0].b", {"top.pkts[0].b"}},
      {"top.pkts", {"top.pkts[0].a", "top.pkts[0].b", "top.pkts[1].a", "top.pkts[1].b"}},
      {"top.dut", {"top.dut.q[1]", "top.dut.q[0]"}},
      {"top.pkts[2]", {}},
      {"top.pk", {}},
      {"pkts", {"top.pkts[0].a", "top.pkts[0].b", "top.pkts[1].a", "top.pkts[1].b"}},
      {"pkts[1]", {"top.pkts[1].a", "top.pkts[1].b"}},
      {"pkts[*].b", {"top.pkts[0].b", "top.pkts[1].b"}},
      {"dut.q[0]", {"top.dut.q[0]"}},
      {"dut", {"top.dut.q[1]", "top.dut.q[0]"}},
      {"ut", {}},
  };
  for (const auto& [pattern, expected] : named) EXPECT_EQ(paths(arrays.matchingVariables(pattern)), expected) << pattern;

  // Icarus writes an array's words as escaped names, whose backslash is
  // no part of the name a user types.
  const auto words = parsedWaveform(
      "$scope module top $end $var reg 4 ! \\mem[0] [3:0] $end $upscope $end "
      "$scope module top $end $var reg 4 \" \\mem[1] [3:0] $end $var reg 1 # \\a+b $end $upscope $end "
      "$enddefinitions $end");
  // The backslash may be typed or left out, while the paths found keep it.
  const std::pair<std::string_view, std::vector<std::string>> typed[] = {
      {"top.mem[1]", {"top.\\mem[1]"}},
      {"top.\\mem[1]", {"top.\\mem[1]"}},
      {"mem[0]", {"top.\\mem[0]"}},
      {"top.mem[1][3:0]", {"top.\\mem[1]"}},
      {"top.mem", {"top.\\mem[0]", "top.\\mem[1]"}},
      {"top.mem[*]", {"top.\\mem[0]", "top.\\mem[1]"}},
      {"a+b", {"top.\\a+b"}},
      {"top.\\mem", {"top.\\mem[0]", "top.\\mem[1]"}},
  };
  for (const auto& [pattern, expected] : typed) EXPECT_EQ(paths(words.matchingVariables(pattern)), expected) << pattern;
  EXPECT_EQ(paths(words.elementsOf("top.mem")), (std::vector<std::string>{"top.\\mem[0]", "top.\\mem[1]"}));
  EXPECT_EQ(arrays.findVariable("top.mem[0]")->trace, 1u);
  // The answers follow the order asked, not that of the declarations. top.q[1] has no variable of
  // its own and gives the bus, variables[0].
  EXPECT_EQ(arrays.findVariables({"top.mem[1]", "top.dut.q[0]", "top.q[1]"}),
            (std::vector<std::optional<Waveform::Variable>>{arrays.variables[2], arrays.variables[4], arrays.variables[0]}));
}

// What an array's or a scope's name holds, and which arrays and scopes
// it fits: one in a path, several where the name ends more than one.
TEST(Waveform, ElementsSayWhatHoldsThem) {
  const auto waveform = parsedWaveform(
      "$scope module tb $end $scope module u $end $var wire 4 ! d [3:0] $end $upscope $end "
      "$scope module v $end $scope module u $end $var wire 4 \" d [3:0] $end $upscope $end "
      "$var reg 4 # \\mem[0] [3:0] $end $var reg 4 $ \\mem[1] [3:0] $end $upscope $end "
      "$var reg 4 % mem[0] [3:0] $end $upscope $end $enddefinitions $end");
  using Strings = std::vector<std::string>;
  // Each case lists the elements found and then their holders. A name with no scopes before it can
  // fit several holders, so u gives both tb.u and tb.v.u, while v.u or tb.u settles on one.
  // Holders are written without the backslash that the element paths keep.
  const std::tuple<std::string_view, Strings, Strings> cases[] = {
      {"u", {"tb.u.d", "tb.v.u.d"}, {"tb.u", "tb.v.u"}},
      {"v.u", {"tb.v.u.d"}, {"tb.v.u"}},
      {"tb.u", {"tb.u.d"}, {"tb.u"}},
      {"v.mem", {"tb.v.\\mem[0]", "tb.v.\\mem[1]"}, {"tb.v.mem"}},
      {"mem", {"tb.v.\\mem[0]", "tb.v.\\mem[1]", "tb.mem[0]"}, {"tb.v.mem", "tb.mem"}},
      {"w", {}, {}},
  };
  for (const auto& [name, elements, holders] : cases) {
    const auto found = waveform.elementsNamed(name);
    EXPECT_EQ(paths(found.variables), elements) << name;
    EXPECT_EQ(found.holders, holders) << name;
  }
}

// Rows of one name put before it the fewest scopes that tell each from the
// others of that name; a name of one row, and a row of the same signal
// again, put nothing more.
TEST(Waveform, RowsOfOneNameAreToldApartByTheirScopes) {
  // Fields other than name and scope keep their defaults, so the two rows named twice are equal
  // throughout.
  const auto row = [](std::vector<std::string> scope, std::string name) {
    return Waveform::Variable{.name = std::move(name), .scope = std::move(scope)};
  };
  const std::vector<Waveform::Variable> rows = {
      row({"tb", "u"}, "d"), row({"tb", "v", "u"}, "d"), row({"tb"}, "clk"), row({"tb", "dut"}, "clk"),
      row({"u"}, "q"),       row({"tb", "u"}, "q"),      row({"tb"}, "alone"), row({"tb"}, "twice"),
      row({"tb"}, "twice"),
  };
  // Both d rows end in the scope u, so a second scope is needed: tb.u and v.u. The first q has
  // only u to give, and the other becomes tb.u to differ from it. The two equal rows can't be told
  // apart and both get tb.
  EXPECT_EQ(Waveform::tellingScopes(rows),
            (std::vector<std::string>{"tb.u", "v.u", "tb", "dut", "u", "tb.u", "", "tb", "tb"}));
}

TEST(Waveform, ChoosesDefaultSignals) {
  // Signals come from one scope's own variables, without those of the scopes below it, and
  // parameters are left out. A scope with only parameters, or with only signals that the scope
  // inside repeats, is passed over; go appears in tb alone, which keeps tb chosen. In the last
  // case quarnel_la is added at the end with its parameter, after free, though it is declared
  // before it.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      // Variables outside every scope (GHDL's, Migen's tops) come first.
      {"$var wire 1 ! loose $end", {"loose"}},
      {"$var wire 1 ! loose $end $scope module tb $end $var wire 1 \" clk $end $upscope $end", {"loose", "tb.clk"}},
      {"$scope module tb $end $var wire 1 ! clk $end $var wire 1 \" rst $end "
       "$var parameter 32 # WIDTH $end $upscope $end",
       {"tb.clk", "tb.rst"}},
      // Verilator puts the testbench inside a scope TOP that holds nothing itself.
      {"$scope module TOP $end $scope module tb $end $var wire 1 ! clk $end $scope module dut $end "
       "$var wire 1 \" q $end $upscope $end $upscope $end $upscope $end",
       {"TOP.tb.clk"}},
      // ... or the ports of the design again.
      {"$scope module TOP $end $var wire 1 ! clk $end $scope module top $end $var wire 1 ! clk $end "
       "$var wire 4 \" mem[0] [3:0] $end $upscope $end $upscope $end",
       {"TOP.top.clk", "TOP.top.mem[0]"}},
      {"$scope module tb $end $var wire 1 ! clk $end $var wire 1 # go $end $scope module dut $end "
       "$var wire 1 ! clk $end $upscope $end $upscope $end",
       {"tb.clk", "tb.go"}},
      {"$scope module TOP $end $var parameter 1 ! P $end $scope module tb $end $upscope $end $upscope $end "
       "$scope module top2 $end $var wire 1 \" x $end $upscope $end",
       {"top2.x"}},
      {"$scope module top $end $var wire 1 ! a $end $upscope $end $scope module quarnel_la $end "
       "$var parameter 1 \" P $end $var wire 1 # trig $end $upscope $end $var parameter 1 $ Q $end "
       "$var wire 1 % free $end",
       {"top.a", "free", "quarnel_la.P", "quarnel_la.trig"}},
  };
  for (const auto& [header, expected] : cases)
    EXPECT_EQ(paths(parsedWaveform(std::string(header) + " $enddefinitions $end").defaultSignals()), expected) << header;
}

TEST(Waveform, WritesTimescalesAndRangesAsJson) {
  JsonOut out;
  writeJson(out, Waveform::Timescale{10, "ps"});
  // Only magnitude and unit are written; the third field, left at its default here, doesn't
  // appear.
  EXPECT_EQ(out.object(), (Json{{"magnitude", 10}, {"unit", "ps"}}));
  // The maximum is a JSON integer on purpose of the check that a whole number is read into the
  // range as well as a fraction.
  const Json stored = {{"minimum", -1.5}, {"maximum", 3}};
  JsonIn in(stored);
  AnalogRange range;
  readJson(in, range);
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(range, (AnalogRange{-1.5, 3}));
}

}  // namespace
}  // namespace quarnel
