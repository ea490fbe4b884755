// The waveform_query answers: the scope listing, windows with their start
// value and changes, one entry per signal with its aliases, the change
// budget, clock lines and statistics.
#include "answers/AnswerEncoding.hpp"
#include "answers/WaveformAnswers.hpp"
#include "simulation/VCDParser.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Radix = ValueFormat::Radix;

Waveform parsed(const std::string& text) { return VCDParser::parse(text, 1 << 24).value(); }

// clk toggles every 5 ns from 5 ns on; count climbs at each rising edge;
// the design sees the testbench's clock under the same code.
Waveform counter(int edges = 20) {
  std::string text =
      "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n$var reg 8 \" count [8:1] $end\n"
      "$var parameter 32 # WIDTH $end\n$scope module dut $end\n$var wire 1 ! clk $end\n$var wire 8 \" q $end\n"
      "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\nb0 \"\nb1000 #\n";
  for (int i = 1; i <= edges; ++i) {
    text += "#" + std::to_string(i * 5) + "\n" + (i % 2 ? "1!\n" : "0!\n");
    if (i % 2) {
      std::string bits;
      for (int v = (i + 1) / 2; v; v /= 2) bits.insert(bits.begin(), char('0' + v % 2));
      text += "b" + bits + " \"\n";
    }
  }
  return parsed(text);
}

TEST(AgentWaveformAnswers, ListsScopesWithWidthsAndParameters) {
  const auto listing = waveformSignals(counter(), "sim/tb.vcd");
  EXPECT_EQ(answerText(listing).value(),
            R"x({"endNs":100,"scopes":["tb: clk, count[8:1], WIDTH[31:0] (parameter)","tb.dut: clk, q[7:0]"],)x"
            R"x("timescale":"1ns","vcd":"sim/tb.vcd"})x");
  std::string many = "$timescale 10ps $end\n";
  for (int i = 0; i < 85; ++i) many += "$scope module s" + std::to_string(i) + " $end\n$var wire 1 ! a $end\n$upscope $end\n";
  many += "$enddefinitions $end\n#0\n0!\n";
  const auto wide = waveformSignals(parsed(many), "w.vcd");
  EXPECT_EQ(wide.scopes.size(), 80u);
  EXPECT_EQ(wide.moreScopes, 5);
}

// Each variable by its own path, with its declared range and kind: an
// unpacked array, a bus dumped bit by bit beside a bus of its name, a
// variable outside every scope, VHDL letters, a real's every digit, a
// string, a timescale of 244 ns and a time between its ticks; what the
// reader couldn't use is said.
TEST(AgentWaveformAnswers, ListsAndQueriesWhatEachWriterDeclares) {
  const auto w = parsed(
      "$timescale 244 ns $end\n$var wire 1 ! loose $end\n$scope module top $end\n"
      "$var wire 4 \" mem[0] [3:0] $end\n$var wire 4 # mem[1] [3:0] $end\n$var wire 2 $ q [1:0] $end\n"
      "$var real 64 % level $end\n$var string 1 & state $end\n"
      "$scope module dut $end\n$var wire 1 ' q [1] $end\n$var wire 1 ( q [0] $end\n$upscope $end\n"
      "$upscope $end\n$enddefinitions $end\n"
      "#0\n1!\nb0001 \"\nb0010 #\nb10 $\nr1234567.891 %\nsIDLE &\n1'\n0(\nU)\n"
      "#1.5\nbUX01 \"\nsRUN &\n0'\n");
  EXPECT_EQ(answerText(waveformSignals(w, "a.vcd")).value(),
            R"x({"endNs":366,"scopes":["(outside every scope): loose",)x"
            R"x("top: mem[0][3:0], mem[1][3:0], q[1:0], level (real), state (string)","top.dut: q[1], q[0]"],)x"
            R"x("timescale":"244ns","unread":"1 part of the dump could not be read and is left out; the first is )x"
            "line 24: \u201cU)\u201d.\",\"vcd\":\"a.vcd\"}");
  const auto query = waveformQuery(w, "a.vcd", {"top.mem[1]", "q[1]", "top.q[0]", "mem[*]", "level", "state"},
                                   std::nullopt, std::nullopt, 100, Radix::hex, false);
  EXPECT_EQ(answerText(query.signals).value(),
            R"([{"atStart":"2","path":"top.mem[1]","width":4},)"
            R"({"atStart":"1","changes":["366: 0"],"path":"top.dut.q[1]","width":1},)"
            R"({"atStart":"2","path":"top.q","width":2},)"
            R"({"atStart":"1","changes":["366: x"],"path":"top.mem[0]","width":4},)"
            R"({"atStart":"1234567.891","path":"top.level","width":64},)"
            R"({"atStart":"IDLE","changes":["366: RUN"],"path":"top.state","width":1}])");
  EXPECT_EQ(query.unread, w.skippedText());
  const auto binary = waveformQuery(w, "a.vcd", {"top.mem[0]"}, 0, 400, 100, Radix::binary, false);
  EXPECT_EQ(binary.signals[0].changes, std::vector<std::string>{"366: Ux01"});
}

// An event's every occurrence is a change, listed and counted; strings on
// a variable declared real, with its numbers; an array's name finds its
// elements and a string declared with its characters' range its name; a
// variable of no bits is said to be so.
TEST(AgentWaveformAnswers, EventsStringsOnAnyKindArraysAndEmptyVariables) {
  const auto w = parsed(
      "$timescale 100ps $end\n$scope module top $end\n$var event 1 ! ev $end\n$var real 1 , state $end\n"
      "$var wire 4 \" mem[0] [3:0] $end\n$var wire 4 # mem[1] [3:0] $end\n$var string 0 $ msg[1:5] $end\n"
      "$var wire 0 % none $end\n$upscope $end\n$enddefinitions $end\n"
      "#0\n$dumpvars\n1!\nsIDLE ,\nb1 \"\nb10 #\nshello $\n$end\n#50\n1!\n#350\n1!\nr2.5 ,\n#933\n1!\n#950\n1!\nsRUN ,\n");
  EXPECT_EQ(waveformSignals(w, "ev.vcd").scopes,
            std::vector<std::string>{"top: ev (event), state (real, with strings), mem[0][3:0], mem[1][3:0], "
                                     "msg[1:5] (string), none (zero width)"});
  const auto query = waveformQuery(w, "ev.vcd", {"top.ev", "state", "top.mem", "top.msg", "none"}, std::nullopt,
                                   std::nullopt, 100, std::nullopt, false);
  EXPECT_EQ(answerText(query.signals).value(),
            R"([{"atStart":"1","changes":["5: 1","35: 1","93.3: 1","95: 1"],"path":"top.ev","width":1},)"
            R"({"atStart":"IDLE","changes":["35: 2.5","95: RUN"],"path":"top.state","width":1},)"
            R"({"atStart":"1","path":"top.mem[0]","width":4},{"atStart":"2","path":"top.mem[1]","width":4},)"
            R"({"atStart":"hello","path":"top.msg[1:5]","width":0},{"path":"top.none","width":0}])");
  EXPECT_EQ(query.unknown, std::nullopt);
  const auto stats = waveformQuery(w, "ev.vcd", {"top.ev"}, 1, std::nullopt, 100, std::nullopt, true);
  EXPECT_EQ(stats.signals[0].stats->changes, 4) << "every occurrence after the start";
}

// A change's time is written exactly, where a double of its femtoseconds
// is a femtosecond off.
TEST(AgentWaveformAnswers, TimesAreWrittenExactly) {
  const Waveform::Timescale fs{1, "fs"};
  const std::uint64_t late = (std::uint64_t(1) << 53) + 1;
  EXPECT_EQ(nsText(late, fs), "9007199254.740993");
  EXPECT_EQ(nsText(~std::uint64_t(0), Waveform::Timescale{100, "s"}), "1844674407370955161500000000000");
  EXPECT_EQ(nsText(35, Waveform::Timescale{1, "ns", 1}), "3.5");
  EXPECT_EQ(nsText(5, Waveform::Timescale{1, "fs", 1}), "0.000001") << "half a femtosecond rounds up";
  EXPECT_EQ(nsText(4, Waveform::Timescale{1, "fs", 1}), "0");
  const auto w = parsed("$timescale 1fs $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n#" +
                        std::to_string(late) + "\n1!\n");
  EXPECT_EQ(waveformQuery(w, "a.vcd", {"a"}, std::nullopt, std::nullopt, 10, std::nullopt, false).signals[0].changes,
            std::vector<std::string>{"9007199254.740993: 1"});
}

TEST(AgentWaveformAnswers, WindowsOfValuesAndChanges) {
  const auto w = counter();
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::optional<double> from, to;
    std::optional<Radix> radix;
    const char* signals;
  };
  const Case cases[] = {
      {"a change at the start is the start value", {"tb.count"}, 10, 20, std::nullopt,
       R"([{"atStart":"1","changes":["15: 2"],"path":"tb.count","width":8}])"},
      {"one instant", {"count"}, 17, 17, Radix::hex, R"([{"atStart":"02","path":"tb.count","width":8}])"},
      {"one signal by path and bare name, seen in two scopes", {"tb.clk", "clk"}, 0, 20, std::nullopt,
       R"([{"aliases":["tb.dut.clk"],"atStart":"0","changes":["5: 1","10: 0","15: 1","20: 0"],"path":"tb.clk","width":1}])"},
      {"a steady clock in one line", {"tb.clk"}, std::nullopt, std::nullopt, std::nullopt,
       R"([{"atStart":"0","clock":"period 10 ns, first rising edge at 5 ns, 20 changes up to 100 ns","path":"tb.clk","width":1}])"},
      {"past the end", {"q"}, 1e300, std::nullopt, std::nullopt, R"([{"atStart":"10","path":"tb.dut.q","width":8}])"},
  };
  for (const auto& c : cases) {
    const auto query = waveformQuery(w, "tb.vcd", c.names, c.from, c.to, 100, c.radix, false);
    EXPECT_EQ(answerText(query.signals).value(), c.signals) << c.what;
  }
  const auto late = waveformQuery(w, "tb.vcd", {"count", "nothing"}, 1e300, 5, 100, std::nullopt, false);
  EXPECT_EQ(late.fromNs, 100);
  EXPECT_EQ(late.toNs, 100) << "an end before the start collapses onto it";
  EXPECT_EQ(late.unknown, std::vector<std::string>{"nothing"});
  EXPECT_EQ(late.radix, Radix::unsigned_);
  const auto negative = waveformQuery(w, "tb.vcd", {"count"}, -50, std::nullopt, 0, std::nullopt, false);
  EXPECT_EQ(negative.fromNs, 0);
  EXPECT_EQ(negative.signals[0].changes->size(), 1u) << "maxChanges 0 lists one";
}

// A dump with one timestamp in 11 decimals of its nanosecond counts 10^17
// ticks in a millisecond: a time asked at a change, as a number, takes the
// change at the instant and at a window's end, whatever the change's time.
TEST(AgentWaveformAnswers, AQueryAtAChangesTimeTakesTheChange) {
  std::string text = "$timescale 1ns $end\n$scope module t $end\n$var reg 8 ! v $end\n$upscope $end\n"
                     "$enddefinitions $end\n#0\nb0 !\n#0.00000000001\nb1 !\n";
  std::vector<std::uint64_t> times;
  for (std::uint64_t i = 1; i <= 100; ++i) times.push_back(1000000 + i * 7919);
  for (std::size_t i = 0; i < times.size(); ++i)
    text += "#" + std::to_string(times[i]) + "\nb" + (i % 2 ? "10" : "11") + " !\n";
  const auto w = parsed(text);
  ASSERT_EQ(w.timescale.decimals, 11);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double at = double(times[i]);
    const auto instant = waveformQuery(w, "f.vcd", {"v"}, at, at, 10, std::nullopt, false);
    EXPECT_EQ(instant.signals[0].atStart, i % 2 ? "2" : "3") << times[i];
    EXPECT_EQ(instant.rounded, std::nullopt) << times[i];
    const auto window = waveformQuery(w, "f.vcd", {"v"}, at - 1, at, 10, std::nullopt, false);
    EXPECT_EQ(window.signals[0].changes, std::vector<std::string>{std::to_string(times[i]) + (i % 2 ? ": 2" : ": 3")})
        << times[i];
  }
}

// A time between two ticks takes the nearest, and the answer says which,
// exactly, where its numbers round to the femtosecond.
TEST(AgentWaveformAnswers, ATimeBetweenTicksSaysWhichTickItTook) {
  const auto w = counter();
  const auto window = waveformQuery(w, "tb.vcd", {"count"}, 2.4, 7.5, 100, std::nullopt, false);
  EXPECT_EQ(window.fromNs, 2);
  EXPECT_EQ(window.toNs, 8);
  EXPECT_EQ(window.rounded, "The window's start of 2.4 ns falls between the dump's ticks, 1 ns apart; it starts at the "
                            "nearest, 2 ns. The window's end of 7.5 ns falls between the dump's ticks, 1 ns apart; it "
                            "ends at the nearest, 8 ns.");
  EXPECT_EQ(waveformQuery(w, "tb.vcd", {"count"}, 0.3, 0.3, 100, std::nullopt, false).rounded,
            "0.3 ns falls between the dump's ticks, 1 ns apart: the values are those at the nearest, 0 ns.");
  for (const auto& [from, to] : {std::pair{-4.5, 5.0}, {3.0, 1e300}, {120.5, 130.5}})
    EXPECT_EQ(waveformQuery(w, "tb.vcd", {"count"}, from, to, 100, std::nullopt, false).rounded, std::nullopt)
        << "a time outside the dump is taken at its end, which fromNs and toNs show: " << from << " " << to;
  const auto fine = parsed("$timescale 1ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n"
                           "#0.00000000001\n1!\n#10\n0!\n");
  const auto half = waveformQuery(fine, "f.vcd", {"a"}, 0.000000000005, 0.000000000005, 10, std::nullopt, false);
  EXPECT_EQ(half.rounded, "0.000000000005 ns falls between the dump's ticks, 0.00000000001 ns apart: the values are "
                          "those at the nearest, 0.00000000001 ns.");
  EXPECT_EQ(half.signals[0].atStart, "1") << "halves up";
}

TEST(AgentWaveformAnswers, TimesBeyondATickCountSaturate) {
  const Waveform::Timescale ps{10, "ps"};
  EXPECT_EQ(ticksForNs(1e300, ps), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ticksForNs(std::numeric_limits<double>::infinity(), ps), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ticksForNs(-3, ps), 0u);
  EXPECT_EQ(ticksForNs(0.025, ps), 3u);
  EXPECT_EQ(ticksForNs(std::nullopt, ps), std::nullopt);
  EXPECT_EQ(nsOfTicks(3, ps), 0.03);
}

TEST(AgentWaveformAnswers, TheChangeBudgetIsSpentInEntryOrder) {
  std::string text = "$timescale 1ns $end\n$scope module t $end\n";
  for (char id : {'a', 'b', 'c', 'd'}) text += std::string("$var reg 4 ") + id + " s" + id + " $end\n";
  text += "$upscope $end\n$enddefinitions $end\n";
  for (int i = 0; i <= 1000; ++i) {
    text += "#" + std::to_string(i * 3) + "\n";
    // Each signal its own values, so that none is an alias of another.
    for (char id : {'a', 'b', 'c', 'd'}) text += "b" + std::string(i % 2 ? "1" : "10") + std::string{char('0' + (id - 'a') / 2), char('0' + (id - 'a') % 2)} + " " + id + "\n";
  }
  const auto query = waveformQuery(parsed(text), "t.vcd", {"t.s*"}, std::nullopt, std::nullopt, 1000, std::nullopt, false);
  ASSERT_EQ(query.signals.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(query.signals[i].changes->size(), 1000u);
  EXPECT_EQ(query.signals[3].changes, std::nullopt);
  EXPECT_EQ(query.signals[3].moreChanges, 1000);
  EXPECT_EQ(query.signals[3].nextCursor, "0") << "a signal that listed none goes on from the start";
  EXPECT_EQ(query.signals[3].nextFromNs, 0);
}

// Every change of `name`, a page of one at a time, each going on where
// the page before says: by its nextCursor, else by its nextFromNs.
std::vector<std::string> pagedChanges(const Waveform& w, const std::string& name, bool byCursor) {
  std::vector<std::string> listed;
  std::optional<double> from;
  std::optional<ExactNs> cursor;
  for (int page = 0; page < 20; ++page) {
    const auto signal = waveformQuery(w, "p.vcd", {name}, from, std::nullopt, 1, std::nullopt, false, cursor).signals.at(0);
    if (signal.changes) listed.insert(listed.end(), signal.changes->begin(), signal.changes->end());
    if (!signal.moreChanges) return listed;
    if (byCursor) cursor = ExactNs::read(signal.nextCursor.value());
    else if (!(from = signal.nextFromNs)) return {"no nextFromNs after " + std::to_string(listed.size())};
  }
  listed.push_back("more pages than changes");
  return listed;
}

// Pages go on from the last change they listed, whatever decimals its time
// has: finer than the femtosecond a listed time is rounded to, past 2^53
// femtoseconds, between ticks of an odd timescale, or past the digits a
// double holds, where only the cursor names it.
TEST(AgentWaveformAnswers, PagesGoOnExactlyFromTheLastChangeListed) {
  struct Case {
    const char* what;
    std::string dump;
    bool byNumber;  ///< pages go on by nextFromNs too: a double names every time
    std::optional<std::string> onlyCursor;  ///< the first page's, where no double names it
  };
  const std::string header = "$scope module t $end\n$var reg 4 ! v $end\n$upscope $end\n$enddefinitions $end\n";
  const Case cases[] = {
      {"finer than a femtosecond",
       "$timescale 1ns $end\n" + header + "#0\nb0 !\n#1\nb1 !\n#1.000000400\nb10 !\n#1.000000401\nb11 !\n#2\nb100 !\n",
       true, std::nullopt},
      {"beyond 2^53 femtoseconds",
       "$timescale 1fs $end\n" + header + "#0\nb0 !\n#9007199254740993\nb1 !\n#9007199254740994\nb10 !\n"
       "#9007199254740995\nb11 !\n",
       false, std::nullopt},
      {"between ticks of 244 ns", "$timescale 244ns $end\n" + header + "#0\nb0 !\n#1\nb1 !\n#1.5\nb10 !\n#2\nb11 !\n",
       true, std::nullopt},
      {"past a double's digits",
       "$timescale 1ns $end\n" + header + "#0\nb0 !\n#1000000.00000000001\nb1 !\n#1000000.00000000002\nb10 !\n"
       "#1000000.00000000003\nb11 !\n",
       false, "1000000.00000000001"},
  };
  for (const auto& c : cases) {
    const auto w = parsed(c.dump);
    const auto whole = waveformQuery(w, "p.vcd", {"v"}, std::nullopt, std::nullopt, 100, std::nullopt, false);
    ASSERT_GE(whole.signals.at(0).changes.value_or(std::vector<std::string>{}).size(), 3u) << c.what;
    EXPECT_EQ(pagedChanges(w, "v", true), whole.signals[0].changes) << c.what;
    if (c.byNumber) {
      EXPECT_EQ(pagedChanges(w, "v", false), whole.signals[0].changes) << c.what;
    }
    if (c.onlyCursor) {
      const auto first = waveformQuery(w, "p.vcd", {"v"}, std::nullopt, std::nullopt, 1, std::nullopt, false).signals[0];
      EXPECT_EQ(first.nextCursor, c.onlyCursor) << c.what;
      EXPECT_EQ(first.nextFromNs, std::nullopt) << c.what;
    }
  }
}

TEST(AgentWaveformAnswers, StatisticsOfSampledData) {
  // An 8-bit wave: 0xFF and 0x01 read as -1 and 1 in two's complement.
  std::string text = "$timescale 1ns $end\n$scope module t $end\n$var reg 8 a s $end\n$upscope $end\n$enddefinitions $end\n";
  const char* values[] = {"11111111", "1", "11111111", "1", "11111111", "1", "x"};
  for (int i = 0; i < 7; ++i) text += "#" + std::to_string(i * 10) + "\nb" + values[i] + " a\n";
  const auto w = parsed(text);
  const auto& trace = w.traces[0];
  const auto unsignedStats = signalStats(trace, 0, 60, false, w.timescale).value();
  EXPECT_EQ(unsignedStats.min, 1);
  EXPECT_EQ(unsignedStats.max, 255);
  const auto signedStats = signalStats(trace, 0, 60, true, w.timescale).value();
  EXPECT_EQ(answerText(signedStats).value(),
            R"({"changes":6,"changesPerPeriod":2,"cycles":2,"frequencyHz":50000000,"max":1,"mean":0,)"
            R"("min":-1,"periodNs":20,"signed":true,"unknown":1})");
  const auto instant = signalStats(trace, 15, 15, true, w.timescale).value();
  EXPECT_EQ(instant.mean, 1);
  EXPECT_EQ(instant.changes, 0);
  EXPECT_EQ(signalStats(trace, 0, 0, false, w.timescale)->changes, 0);
  EXPECT_EQ(counter().traces[0].size() > 0, true);
}

// Icarus writes a real as NaN while dumping is off, and a real may reach
// infinity: neither is a number for a range or a mean, which the answer's
// JSON could not carry either, so each counts as unknown.
TEST(AgentWaveformAnswers, StatisticsLeaveOutRealsThatAreNoFiniteNumber) {
  const auto w = parsed(
      "$timescale 1ns $end\n$scope module top $end\n$var real 1 # r $end\n$upscope $end\n$enddefinitions $end\n"
      "#0\nr1.5 #\n#20\nrNaN #\n#50\nr2.5 #\n#60\nrinf #\n#70\nr1.5 #\n#80\n");
  const auto answer = waveformQuery(w, "off.vcd", {"top.r"}, std::nullopt, std::nullopt, 100, std::nullopt, true);
  ASSERT_EQ(answer.signals.size(), 1u);
  const auto& stats = answer.signals[0].stats.value();
  EXPECT_EQ(stats.min, 1.5);
  EXPECT_EQ(stats.max, 2.5);
  EXPECT_EQ(stats.mean, 1.75) << "over the 40 ns of known values";
  EXPECT_EQ(stats.unknown, 2);
  EXPECT_TRUE(answerJson(answer).has_value());
}

TEST(AgentWaveformAnswers, OnlyASteadyToggleIsAClock) {
  const auto w = counter(7);
  EXPECT_EQ(clockDescription(w.traces[0], 1, w.traces[0].size(), w.timescale), std::nullopt) << "seven changes";
  const auto longer = counter(8);
  EXPECT_EQ(clockDescription(longer.traces[0], 1, longer.traces[0].size(), longer.timescale),
            "period 10 ns, first rising edge at 5 ns, 8 changes up to 40 ns");
}

}  // namespace
}  // namespace quarnel::AgentSummary
