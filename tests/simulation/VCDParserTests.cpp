#include "simulation/VCDParser.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

namespace quarnel {

void PrintTo(const Waveform::Value& value, std::ostream* out) {
  std::visit(Overloaded{[&](Waveform::Logic level) { *out << "level " << int(level); },
                        [&](const Waveform::Value::Bits& bits) { *out << "bits " << bits.text; },
                        [&](double real) { *out << "real " << real; },
                        [&](const Waveform::Value::Text& text) { *out << "string " << text.text; }},
             value.content);
}

namespace {

using Logic = Waveform::Logic;
using Value = Waveform::Value;
constexpr std::int64_t limit = 536870912;

Waveform parsed(std::string_view text) {
  auto waveform = VCDParser::parse(text, limit);
  EXPECT_TRUE(waveform.has_value()) << text;
  return waveform.value_or(Waveform{});
}

// A header with a one-bit trace "!", an 8-bit trace "\"", a 2-bit trace "#"
// and a real trace "$", followed by `changes`.
Waveform withChanges(std::string_view changes, std::string_view before = "") {
  return parsed(std::string(before) +
                "$scope module tb $end\n"
                "$var wire 1 ! q $end\n"
                "$var wire 8 \" data [7:0] $end\n"
                "$var reg 2 # pair [1:0] $end\n"
                "$var real 64 $ level $end\n"
                "$upscope $end\n$enddefinitions $end\n" +
                std::string(changes));
}

std::vector<Value> values(const Waveform::Trace& trace) {
  std::vector<Value> all;
  for (std::size_t i = 0; i < trace.size(); ++i) all.push_back(trace.value(i));
  return all;
}

// What the file gives a variable at a time: none before its first change.
struct At {
  std::string_view path;
  std::uint64_t time = 0;
  std::optional<Value> value;
};

// The dump read whole, in chunks on one thread, and in small chunks on
// several, whose pieces begin at timestamp lines wherever they fall: each
// read with its name.
std::vector<std::pair<std::string, Waveform>> everyRead(const std::string& text) {
  std::vector<std::pair<std::string, Waveform>> reads;
  reads.emplace_back("whole", parsed(text));
  test::TempFolder folder;
  const auto path = folder.write("dump.vcd", text);
  for (const std::size_t chunk : {64u, 333u, 1u << 20})
    for (const std::size_t threads : {1u, 3u, 8u}) {
      auto loaded = VCDParser::load(path, limit, chunk, threads);
      const auto name = fmt::format("chunks of {} on {} threads", chunk, threads);
      EXPECT_TRUE(loaded.has_value()) << name;
      if (loaded) reads.emplace_back(name, std::move(*loaded));
    }
  return reads;
}

// Every read of the dump gives each value of `table` where the file puts
// it, and tells what it passed over and mended as the whole read does.
std::vector<std::pair<std::string, Waveform>> expectEveryRead(const std::string& text, const std::vector<At>& table) {
  auto reads = everyRead(text);
  const Waveform& whole = reads.front().second;
  for (const auto& [name, waveform] : reads) {
    for (const At& at : table) {
      const auto variable = waveform.findVariable(at.path);
      EXPECT_TRUE(variable.has_value()) << at.path;
      if (!variable) continue;
      EXPECT_EQ(waveform.traces[variable->trace].valueAtTime(at.time), at.value)
          << name << ": " << at.path << " at " << at.time;
    }
    EXPECT_EQ(waveform.skippedText(), whole.skippedText()) << name;
    EXPECT_EQ(waveform.endTime, whole.endTime) << name;
    EXPECT_EQ(waveform.timescale, whole.timescale) << name;
  }
  return reads;
}

TEST(VCDParser, RefusesWhatIsNoDump) {
  const VCDParser::Failure notVCD{VCDParser::Failure::NotVCD{}};
  for (std::string_view text : {"", "$scope module tb $end $upscope $end $enddefinitions $end #0",
                                "$enddefinitions $end", "$scope module tb $end $var wire 1 !"})
    EXPECT_EQ(VCDParser::parse(text, limit).error(), notVCD) << text;
}

// Definitions that stop before "$enddefinitions" are no dump of no
// signals: the sentence says they don't end, and where the file stops.
TEST(VCDParser, RefusesDefinitionsCutShortSayingWhereTheFileStops) {
  std::string header = "$timescale 1ns $end\n$scope module tb $end\n";
  for (int i = 0; i < 69; ++i) header += fmt::format("$var wire 1 {} s{} $end\n", char('!' + i), i);
  const std::pair<std::string, std::int64_t> cases[] = {
      {header, 71},
      {header + "$upscope $end\n#0\n1!", 74},
      {header + "$var wire 4 ~ cut", 72},
  };
  test::TempFolder folder;
  for (const auto& [text, line] : cases) {
    const VCDParser::Failure cut{VCDParser::Failure::DefinitionsCut{line}};
    EXPECT_EQ(VCDParser::parse(text, limit).error(), cut) << text;
    EXPECT_EQ(VCDParser::load(folder.write("cut.vcd", text), limit, 64).error(), cut) << "read in chunks";
  }
  EXPECT_EQ(VCDParser::Failure{VCDParser::Failure::DefinitionsCut{71}}.message(),
            "The waveform file's definitions don't end: the file stops at line 71, before \"$enddefinitions\".");
}

TEST(VCDParser, RefusesLargeFilesBeforeReading) {
  test::TempFolder folder;
  const auto path = folder.write("big.vcd", "");
  std::filesystem::resize_file(path, 600ull * 1024 * 1024);  // sparse: nothing is written
  EXPECT_EQ(VCDParser::load(path, limit).error(), (VCDParser::Failure{VCDParser::Failure::TooLarge{629145600, limit}}));
  EXPECT_EQ(VCDParser::parse("$enddefinitions", 10).error(), (VCDParser::Failure{VCDParser::Failure::TooLarge{15, 10}}));

  const auto missing = VCDParser::load(folder.path() / "missing.vcd", limit);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(std::holds_alternative<VCDParser::Failure::Unreadable>(missing.error().value));
}

TEST(VCDParser, LoadsAFile) {
  test::TempFolder folder;
  const auto path = folder.write("a.vcd", "$date today $end $var wire 1 ! a $end $enddefinitions $end #3 1!");
  const auto waveform = VCDParser::load(path, limit);
  ASSERT_TRUE(waveform.has_value());
  EXPECT_EQ(waveform->date, "today");
  EXPECT_EQ(waveform->traces[0].times(), (std::vector<std::uint64_t>{3}));
}

// Reading in chunks must not depend on where a chunk ends: inside the
// header, a token, a comment or between a vector and its identifier code.
TEST(VCDParser, ChunkEdgesDoNotChangeTheResult) {
  std::string text =
      "$date\n  today $end\n$timescale 10 ps $end\n$scope module tb $end\n"
      "$var wire 1 ! clk $end\n$var wire 8 \" data [7:0] $end\n$var wire 70 # wide [69:0] $end\n"
      "$var real 64 $ level $end\n$upscope $end\n$enddefinitions $end\n";
  for (int t = 0; t < 300; ++t) {
    text += fmt::format("#{}\n{}!\nb{:08b} \"\nb{}x1 #\nr{}.25 $\n", t * 5, t % 2, t * 37 % 256, t % 2, t);
    if (t % 7 == 0) text += "bxxxxxxxx\n\"\n$comment a comment over\n several words $end\n";
    if (t % 11 == 0) text += "u junk\n";
  }
  test::TempFolder folder;
  const auto path = folder.write("chunks.vcd", text);
  const auto whole = VCDParser::parse(text, limit);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->skippedLines, 56);
  for (std::size_t chunk : {16u, 61u, 100u, 1000u, 4096u, 1u << 24}) {
    const auto loaded = VCDParser::load(path, limit, chunk);
    ASSERT_TRUE(loaded.has_value()) << chunk;
    EXPECT_TRUE(*loaded == *whole) << chunk;
  }
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(VCDParser::load(path, limit, 100u, stop.get_token()).error(), (VCDParser::Failure{Cancelled{}}))
      << "a stopped load gives none of the dump";
  EXPECT_EQ(VCDParser::load(path, limit, stop.get_token()).error(), (VCDParser::Failure{Cancelled{}}))
      << "nor does one whose header comes in one chunk";
}

// The value-change section is read in pieces side by side, cut at
// timestamp lines: wherever the cuts fall, and whatever goes on across one
// (a comment, a vector whose code begins a line, a time that goes back),
// the model is the one read on one thread.
TEST(VCDParser, PiecesReadSideBySideGiveTheModelOfOneThread) {
  const std::string header =
      "$scope module tb $end\n$var wire 1 ! clk $end\n$var wire 8 \" data [7:0] $end\n"
      "$var wire 100 # wide [99:0] $end\n$var real 64 $ level $end\n$var wire 32 % bus [31:0] $end\n"
      "$var string 1 & state $end\n$upscope $end\n$enddefinitions $end\n";
  const auto steps = [](int count, auto&& step) {
    std::string text;
    for (int t = 0; t < count; ++t) text += step(t);
    return text;
  };
  const struct {
    std::string_view name;
    std::string changes;
  } dumps[] = {
      {"a change per timestamp line", steps(400, [](int t) { return fmt::format("#{}\n{}!\n", t, t % 2); })},
      {"dumpvars and dumpoff blocks",
       "1!\nb0 \"\n" + steps(200, [](int t) {
         return fmt::format("#{}\n$dumpvars\n{}!\nb{:b} \"\nbx %\n$end\n#{}\n$dumpoff\nx!\nbz %\n$end\n#{}\n$dumpon\n0!\n$end\n",
                            t * 10, t % 2, t % 256, t * 10 + 3, t * 10 + 6);
       })},
      {"x, z and wide values",
       steps(300, [](int t) {
         return fmt::format("#{}\nb{}x{}z \"\nb{:0100b} #\nb1{}x #\nbz %\n{}!\n", t * 5, t % 2, t % 3 % 2, t, std::string(90, "01"[t % 2]), "xz"[t % 2]);
       })},
      {"reals", steps(300, [](int t) { return fmt::format("#{}\nr{}.125 $\nr-{}e-3 $\nb{:b} $\n", t * 2, t, t, t); })},
      {"very long lines",
       steps(60, [](int t) {
         std::string digits(3000, '0');
         for (std::size_t i = std::size_t(t); i < digits.size(); i += 7) digits[i] = "1xz"[i % 3];
         return fmt::format("#{}\nb{} #\n{}!\n", t * 7, digits, t % 2) + std::string(2000, ' ') + "\n";
       })},
      {"comments holding timestamp lines",
       steps(200, [](int t) { return fmt::format("#{}\n{}!\n$comment\n#{}\n1!\n$end\nb{:b} \"\n", t * 4, t % 2, t * 4 + 1, t % 256); })},
      {"codes beginning a line",
       steps(300, [](int t) { return fmt::format("#{}\nb{:b}\n#\n{}\n!\nr{}\n$\n", t * 3, t, "01"[t % 2], t); })},
      {"times going back", steps(300, [](int t) { return fmt::format("#{}\n{}!\nb{:b} %\n", t % 7 == 3 ? t : t * 9, t % 2, t); })},
      {"windows of many changes stored side by side",
       steps(8000, [](int t) { return fmt::format("#{}\n{}!\nb{:b} \"\nb{:b} %\nr{} $\n", t, t % 2, t % 256, t * 7, t % 5); })},
      {"junk and unknown codes",
       steps(300, [](int t) { return fmt::format("#{}\nu junk\n{}!\n1?\nb101 ??\n#x\n1!\n", t, t % 2); })},
      {"VHDL letters and strings",
       steps(400, [](int t) {
         return fmt::format("#{}\n{}!\nb{}1 \"\nb{} #\n{}\nsS{} &\n", t * 3, "UX01ZWLH-"[t % 9], "UWLH-x"[t % 6],
                            std::string(100, "LH01"[t % 4]), t % 50 == 7 ? "u?" : "", t % 5);
       })},
      {"a fractional timestamp late in the dump",
       steps(3000, [](int t) { return fmt::format("#{}{}\n{}!\n", t, t == 2500 ? ".25" : "", t % 2); })},
  };
  test::TempFolder folder;
  for (const auto& dump : dumps) {
    const auto path = folder.write("dump.vcd", header + dump.changes);
    const auto alone = VCDParser::load(path, limit, 1 << 20, 1);
    ASSERT_TRUE(alone.has_value()) << dump.name;
    EXPECT_TRUE(std::ranges::any_of(alone->traces, [](const auto& trace) { return trace.size() >= 60; })) << dump.name;
    for (const std::size_t chunk : {0u, 64u, 333u, 4096u, 1u << 20}) {
      // Threads meet once per chunk: a large dump in small chunks takes long.
      if (dump.changes.size() > 100'000 && chunk < 4096) continue;
      for (const std::size_t threads : {2u, 3u, 8u}) {
        const auto shared = VCDParser::load(path, limit, chunk, threads);
        ASSERT_TRUE(shared.has_value()) << dump.name;
        EXPECT_TRUE(*shared == *alone) << dump.name << ", chunks of " << chunk << ", " << threads << " threads";
        EXPECT_EQ(shared->skippedLines, alone->skippedLines) << dump.name;
      }
    }
  }
}

// Windows of many changes are stored in ranges of traces side by side,
// cut anew as the traffic moves: from a clock and a counter that change at
// every step to a bus that changes at every step later on, among traces
// that change seldom. The model is the one read on one thread whatever the
// threads, however many ranges they cut.
TEST(VCDParser, RangesCutAsTheTrafficMovesGiveTheModelOfOneThread) {
  constexpr int traces = 60;
  const auto code = [](int trace) { return std::string(1, char('!' + trace)); };
  std::string text = "$scope module tb $end\n";
  for (int t = 0; t < traces; ++t)
    text += fmt::format("$var wire {} {} s{} $end\n", t % 3 == 0 ? 1 : 32, code(t), t);
  text += "$upscope $end\n$enddefinitions $end\n";
  for (int step = 0; step < 160'000; ++step) {
    text += fmt::format("#{}\n", step * 5);
    const bool late = step > 40'000;
    text += fmt::format("{}{}\n", step % 2, code(late ? 30 : 0));
    text += fmt::format("b{:b} {}\n", late ? step * 7 % 4096 : step % 4096, code(late ? 31 : 1));
    if (step % 3 == 0) text += fmt::format("b{:b} {}\n", step % 256, code(2 + step % (traces - 2)));
    if (step % 11 == 0) text += fmt::format("{}{}\n", step % 3 % 2, code(step / 11 % 20 * 3));
  }
  test::TempFolder folder;
  const auto path = folder.write("moving.vcd", text);
  const auto alone = VCDParser::load(path, limit, 1 << 16, 1);
  ASSERT_TRUE(alone.has_value());
  EXPECT_GT(alone->traces[30].size(), 50'000u);
  for (const std::size_t threads : {2u, 3u, 5u, 8u, 15u, 16u}) {
    const auto shared = VCDParser::load(path, limit, 1 << 16, threads);
    ASSERT_TRUE(shared.has_value()) << threads;
    EXPECT_TRUE(*shared == *alone) << threads << " threads";
  }
}

// The threads read their pieces from the file as they come to them: a dump
// cut short by a simulator writing it anew while it is read ends where it
// was cut, as a dump of that length does, rather than faulting.
TEST(VCDParser, ADumpCutShortWhileReadEndsWhereItWasCut) {
  std::string text =
      "$scope module tb $end\n$var wire 1 ! clk $end\n$var wire 8 \" data [7:0] $end\n$upscope $end\n"
      "$enddefinitions $end\n";
  for (int t = 0; t < 4000; ++t) text += fmt::format("#{}\n{}!\nb{:b} \"\n", t * 5, t % 2, t % 256);
  const std::size_t cut = text.find("\n#", text.size() / 2) + 1;
  test::TempFolder folder;
  const auto whole = folder.write("whole.vcd", text);
  const auto expected = VCDParser::load(folder.write("cut.vcd", text.substr(0, cut)), limit, 1 << 20, 1);
  ASSERT_TRUE(expected.has_value());
  bool truncated = false;
  VCDParser::Progress progress;
  // On one thread the first window's pieces are read after it is told.
  progress.onRead = [&](double) {
    if (!std::exchange(truncated, true)) std::filesystem::resize_file(whole, cut);
  };
  const auto read = VCDParser::load(whole, limit, 4096, 1, progress);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(truncated);
  EXPECT_TRUE(*read == *expected);
  EXPECT_EQ(read->endTime, expected->endTime);
}

// The samples of a trace up to `end`, as times and values.
std::vector<std::pair<std::uint64_t, Value>> samplesUpTo(const Waveform::Trace& trace, std::uint64_t end) {
  std::vector<std::pair<std::uint64_t, Value>> samples;
  for (std::size_t i = 0; i < trace.size() && trace.times()[i] <= end; ++i)
    samples.emplace_back(trace.times()[i], trace.value(i));
  return samples;
}

// A read tells the share read at every window and hands out copies of
// what it has read: in order, each holding exactly the dump's samples up
// to its end time, the bytes read growing as asked between them, the last
// once the share asked is read, none while the rest of the read would be
// over in less than asked. The model read is the same with parts or
// without.
TEST(VCDParser, PartsOfTheReadComeInOrderAndHoldTheDumpUpToTheirEnd) {
  std::string text =
      "$scope module tb $end\n$var wire 1 ! clk $end\n$var wire 8 \" data [7:0] $end\n"
      "$var wire 100 # wide [99:0] $end\n$var real 64 $ level $end\n$upscope $end\n$enddefinitions $end\n";
  for (int t = 0; t < 6000; ++t)
    text += fmt::format("#{}\n{}!\nb{:b} \"\n{}r{} $\n", t * 5, t % 2, t % 256, t % 9 == 0 ? "b1x0 #\n" : "", t % 7);
  test::TempFolder folder;
  const auto path = folder.write("parts.vcd", text);
  const auto whole = VCDParser::load(path, limit, 1 << 20, 1);
  ASSERT_TRUE(whole.has_value());
  const struct {
    double growth, last;
    std::chrono::hours first;
    bool partAtTheEnd;
    std::chrono::hours rest = {};
  } cases[] = {{1, 1, {}, true},
               {2, 1, {}, true},
               {1.5, 0.5, {}, false},
               {1, 1, std::chrono::hours(1), false},
               {1, 1, {}, false, std::chrono::hours(1)}};
  for (const auto& c : cases) {
    std::vector<double> shares;
    std::vector<std::pair<double, std::shared_ptr<const Waveform>>> parts;
    VCDParser::Progress progress{.onRead = [&](double share) { shares.push_back(share); },
                                 .onPart = [&](auto part) { parts.emplace_back(shares.back(), std::move(part)); },
                                 .firstPart = c.first,
                                 .partGrowth = c.growth,
                                 .lastPart = c.last,
                                 .restWorthAPart = c.rest};
    const auto loaded = VCDParser::load(path, limit, 2048, 3, progress);
    const auto name = fmt::format("growth {}, last {}, rest {}h", c.growth, c.last, c.rest.count());
    ASSERT_TRUE(loaded.has_value()) << name;
    EXPECT_TRUE(*loaded == *whole) << name;
    EXPECT_TRUE(std::ranges::is_sorted(shares)) << name;
    EXPECT_GT(shares.size(), 20u) << name;
    EXPECT_DOUBLE_EQ(shares.back(), 1.0) << name;
    EXPECT_EQ(parts.empty(), c.first > std::chrono::hours(0) || c.rest > std::chrono::hours(0)) << name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto& [share, part] = parts[i];
      if (i > 0) {
        EXPECT_LT(parts[i - 1].first, c.last) << name;
        EXPECT_GE(share, std::min(parts[i - 1].first * c.growth, c.last) * 0.999) << name;
        EXPECT_GE(part->endTime, parts[i - 1].second->endTime) << name;
      }
      ASSERT_EQ(part->traces.size(), whole->traces.size());
      EXPECT_EQ(part->variables, whole->variables);
      for (std::size_t t = 0; t < part->traces.size(); ++t)
        EXPECT_EQ(samplesUpTo(part->traces[t], part->endTime), samplesUpTo(whole->traces[t], part->endTime))
            << name << ", part " << i << ", trace " << t;
    }
    EXPECT_EQ(!parts.empty() && *parts.back().second == *whole, c.partAtTheEnd) << name;
  }
}

// A large dump takes the cores it may use (its affinity, within its
// control group's quota) that the run queue leaves idle, the load average
// standing in where the run queue is unknown; two at least on a machine
// with none idle. A window that draws meanwhile keeps the cores of its
// drawing, but never below four.
TEST(VCDParser, ThreadsFollowTheCoresTheProcessCanGet) {
  const struct {
    std::string_view name;
    CoreReadings cores;
    std::size_t drawing, threads;
  } cases[] = {
      {"an idle machine", {.usable = 15, .online = 15, .runnable = 0, .load = 0.4}, 0, 15},
      {"one core", {.usable = 1, .online = 15, .runnable = 0}, 0, 1},
      {"the affinity", {.usable = 4, .online = 15, .runnable = 1}, 0, 4},
      {"the quota", {.usable = 15, .online = 15, .quota = 2.5, .runnable = 0}, 0, 3},
      {"a quota below a core", {.usable = 15, .online = 15, .quota = 0.3, .runnable = 0}, 0, 1},
      {"seven others running", {.usable = 15, .online = 15, .runnable = 7}, 0, 8},
      {"twelve busy loops", {.usable = 15, .online = 15, .runnable = 12, .load = 1.0}, 0, 3},
      {"the run queue before the lagging load", {.usable = 15, .online = 15, .runnable = 1, .load = 12.0}, 0, 14},
      {"no core idle", {.usable = 15, .online = 15, .runnable = 27, .load = 3.0}, 0, 2},
      {"no core idle within two", {.usable = 2, .online = 15, .runnable = 30}, 0, 2},
      {"the load where the run queue is unknown", {.usable = 15, .online = 15, .load = 7.4}, 0, 8},
      {"nothing known but the cores", {.usable = 15, .online = 15}, 0, 15},
      {"sixteen at most", {.usable = 64, .online = 64, .runnable = 1}, 0, 16},
      {"an affinity of none", {.usable = 0, .online = 4, .runnable = 0}, 0, 1},
      {"drawing on an idle machine", {.usable = 15, .online = 15, .runnable = 0}, 5, 10},
      {"drawing beside others", {.usable = 15, .online = 15, .runnable = 3}, 5, 10},
      {"drawing on a busy machine", {.usable = 15, .online = 15, .runnable = 27}, 5, 2},
      {"drawing on eight cores", {.usable = 8, .online = 8, .runnable = 0}, 5, 4},
      {"drawing on four", {.usable = 4, .online = 15, .runnable = 0}, 5, 4},
      {"drawing on two", {.usable = 2, .online = 2, .runnable = 0}, 5, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(VCDParser::loadingThreads(c.cores, c.drawing), c.threads) << c.name;
}

std::size_t threadsOfThisProcess() {
  return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// A dump smaller than a large one is read on as many threads as the
// process may use at its load, up to eight: fewer once its affinity is
// narrowed, more again once widened, whatever an earlier load took.
TEST(VCDParser, ASmallerDumpTakesTheProcessorsAllowedAtItsLoad) {
  std::string text = "$scope module tb $end\n$var wire 8 ! data [7:0] $end\n$upscope $end\n$enddefinitions $end\n";
  for (int t = 0; text.size() < (std::size_t(3) << 20); ++t) text += fmt::format("#{}\nb{:b} !\n", t * 5, t % 256);
  test::TempFolder folder;
  const auto path = folder.write("several-windows.vcd", text);
  const auto started = [&] {
    const std::size_t before = threadsOfThisProcess();
    std::size_t most = before;
    const VCDParser::Progress progress{.onRead = [&](double) { most = std::max(most, threadsOfThisProcess()); }};
    EXPECT_TRUE(VCDParser::load(path, limit, progress).has_value());
    return most - before;
  };
  cpu_set_t given;
  ASSERT_EQ(::sched_getaffinity(0, sizeof given, &given), 0);
  const std::size_t allowed = std::min<std::size_t>(CoreReadings::read().allowed(), 8);
  EXPECT_EQ(started(), allowed - 1);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &given)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(started(), 0u) << "one processor";
  ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
  EXPECT_EQ(started(), allowed - 1) << "widened again";
}

TEST(VCDParser, ReadsTimescales) {
  using T = Waveform::Timescale;
  const std::vector<std::pair<std::string_view, std::optional<Waveform::Timescale>>> cases = {
      {"10 ps", T{10, "ps"}}, {"10ps", T{10, "ps"}}, {"100fs", T{100, "fs"}}, {"1ns / 1ps", std::nullopt},
      {"1NS", std::nullopt}, {"1nsps", std::nullopt}, {"1 s", T{1, "s"}}, {"10", std::nullopt}, {"", std::nullopt},
      // Any whole magnitude, as long as a tick's femtoseconds fit 63 bits.
      {"244 ns", T{244, "ns"}}, {"2ns", T{2, "ns"}}, {"5 ps", T{5, "ps"}}, {"1000ns", T{1000, "ns"}},
      {"01ns", T{1, "ns"}}, {"9223 s", T{9223, "s"}}, {"9224 s", std::nullopt}, {"0ns", std::nullopt},
      {"99999999999999999999999 fs", std::nullopt}, {"-1 ns", std::nullopt}, {"1.5 ns", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(VCDParser::parseTimescale(text), expected) << text;

  EXPECT_EQ(withChanges("", "$timescale\n\t10 ps\n$end\n").timescale, (T{10, "ps"}));
  EXPECT_EQ(withChanges("", "$timescale 244 ns $end\n").timescale.femtosecondsPerTime(), 244e6);
  // A timescale that can't be read is said, not taken for 1 ns in silence.
  const auto unread = withChanges("", "$timescale 1ns / 1ps $end\n");
  EXPECT_EQ(unread.timescale, (T{1, "ns"}));
  EXPECT_EQ(unread.skippedLines, 1);
  EXPECT_EQ(unread.firstSkipped, (Waveform::Skipped{1, "$timescale 1ns / 1ps $end"}));
}

TEST(VCDParser, ReadsHeaderAndDeclarations) {
  const auto waveform = parsed(
      "$date\n Mon  Jan 1 $end $version Icarus Verilog $end\n"
      "$comment quarnel-samples: yes $end\n"
      "$scope module tb $end\n"
      "$var wire 8 ! data [7:0] $end\n"
      "$var wire 1 q q [3] $end\n"
      "$var wire 1 r q[0:0] $end\n"
      "$scope begin blk $end\n"
      "$var reg 1 ! alias $end\n"
      "$upscope $end\n"
      "$upscope $end\n"
      "$scope task open $end\n"
      "$var wire abc s bad $end\n"
      "$enddefinitions $end\n");
  EXPECT_EQ(waveform.date, "Mon Jan 1");
  EXPECT_EQ(waveform.version, "Icarus Verilog");
  EXPECT_TRUE(waveform.samplesAreEvents);
  ASSERT_EQ(waveform.scopes.size(), 2u);
  EXPECT_EQ(waveform.scopes[0].name, "tb");
  EXPECT_EQ(waveform.scopes[0].variables, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(waveform.scopes[0].scopes[0].name, "blk");
  EXPECT_EQ(waveform.scopes[0].scopes[0].kind, "begin");
  EXPECT_EQ(waveform.scopes[1].name, "open");

  using V = Waveform::Variable;
  const std::vector<V> expected = {
      V{"data", {"tb"}, "wire", 8, "[7:0]", 0},
      V{"q[3]", {"tb"}, "wire", 1, std::nullopt, 1},
      V{"q", {"tb"}, "wire", 1, "[0:0]", 2},
      V{"alias", {"tb", "blk"}, "reg", 1, std::nullopt, 0},
      V{"bad", {"open"}, "wire", 1, std::nullopt, 3},
  };
  EXPECT_EQ(waveform.variables, expected);
  ASSERT_EQ(waveform.traces.size(), 4u);
  EXPECT_EQ(waveform.traces[0].width, 8);
}

TEST(VCDParser, LaterCommentWordsDoNotMarkEvents) {
  EXPECT_FALSE(withChanges("", "$comment made by quarnel-samples: $end\n").samplesAreEvents);
}

// A timestamp earlier than one before it is told and left out with the
// changes after it, never taken for the time before: wherever the pieces
// read side by side begin, one of them at such a timestamp.
TEST(VCDParser, LeavesOutTimestampsEarlierThanOneBefore) {
  std::string text =
      "$scope module top $end\n$var wire 2 ! v [1:0] $end\n$var wire 1 \" b $end\n$var wire 1 # clk $end\n"
      "$upscope $end\n$enddefinitions $end\n#0\nb11 !\n0\"\n";
  for (int t = 1; t <= 40; ++t) text += fmt::format("#{}\n{}#\n", t * 10, t % 2);
  text += "#404\nb00 !\n1\"\n#401\nb01 !\n0\"\n#403\n1#\n#405\nb10 !\n";
  for (int t = 41; t <= 80; ++t) text += fmt::format("#{}\n{}#\n", t * 10, t % 2);
  const auto bits = [](std::string text) { return Value::bits(std::move(text)); };
  const auto one = Value::scalar(Logic::one);
  const auto reads = expectEveryRead(text, {{"top.v", 400, bits("11")},
                                            {"top.v", 403, bits("11")},
                                            {"top.v", 404, bits("00")},
                                            {"top.b", 404, one},
                                            {"top.clk", 404, Value::scalar(Logic::zero)},
                                            {"top.v", 405, bits("10")},
                                            {"top.b", 800, one}});
  const Waveform& waveform = reads.front().second;
  EXPECT_EQ(waveform.earlierTimes, (Waveform::Mended{2, Waveform::Skipped{9 + 80 + 4, "#401"}}));
  EXPECT_EQ(waveform.earlierChanges, 3);
  EXPECT_EQ(waveform.skippedLines, 0);
  EXPECT_EQ(waveform.endTime, 800u);
  EXPECT_EQ(waveform.skippedText(), "2 timestamps earlier than one before are left out, with the 3 changes after them; "
                                    "the first is line 93: \u201c#401\u201d.");
  for (const auto& [name, read] : reads) EXPECT_EQ(read.earlierTimes, waveform.earlierTimes) << name;
  EXPECT_EQ(withChanges("#5 1! #3").skippedText(), "1 timestamp earlier than one before is left out; the first is line "
                                                   "8: \u201c#5 1! #3\u201d.");
}

TEST(VCDParser, ReadsValueChanges) {
  const auto bits = [](std::string text) { return Value::bits(std::move(text)); };
  const struct {
    std::string_view changes;
    std::size_t trace;
    std::vector<Value> expected;
  } cases[] = {
      {"#1 b1x \" #2 bx \" #3 bz01 \" #4 b11110000 \"", 1,
       {bits("0000001x"), bits("xxxxxxxx"), bits("zzzzzz01"), bits("11110000")}},
      {"#1 1\" #2 X\" #3 Z\"", 1, {bits("11111111"), bits("xxxxxxxx"), bits("zzzzzzzz")}},
      {"#1 b10 ! #2 bX ! #3 z!", 0, {Value::scalar(Logic::zero), Value::scalar(Logic::x), Value::scalar(Logic::z)}},
      {"#1 r1.5e3 $ #2 R-2 $ #3 r+inf $", 3, {Value::real(1500), Value::real(-2), Value::real(INFINITY)}},
      {"b1011111111 \"", 1, {bits("11111111")}},
      {"B000000000000000000000000000000000000000000000000000000000000000000001 \"", 1, {bits("00000001")}},
  };
  for (const auto& c : cases) {
    const auto waveform = withChanges(c.changes);
    EXPECT_EQ(values(waveform.traces[c.trace]), c.expected) << c.changes;
    EXPECT_EQ(waveform.skippedLines, 0) << c.changes;
  }

  const auto words = withChanges("b101 # b11110000 \" #1 b1011111111 \"");
  EXPECT_EQ(words.traces[2].plainWord(0), 1u);
  EXPECT_EQ(words.traces[1].plainWord(0), 0xF0u);
  EXPECT_EQ(words.traces[1].plainWord(1), 0xFFu);
}

TEST(VCDParser, ReadsLongBinaryWords) {
  const auto waveform = parsed(
      "$var wire 64 ! w $end $var wire 16 \" h $end $enddefinitions $end\n"
      "b1010101011001100111100000000111110101010110011001111000000001111 !\n"
      "#1 b0000000000000000000000000000000000000000000000000000000000000001 !\n"
      "b1100110011001100 \" #2 b10101010x1 \" #3 b11111111000000001 \"");
  EXPECT_EQ(waveform.traces[0].plainWord(0), 0xAACCF00FAACCF00Full);
  EXPECT_EQ(waveform.traces[0].plainWord(1), 1u);
  EXPECT_EQ(waveform.traces[1].plainWord(0), 0xCCCCu);
  EXPECT_EQ(waveform.traces[1].plainWord(2), 0xFE01u);
  EXPECT_FALSE(waveform.traces[1].holdsPlain(1));
  EXPECT_EQ(waveform.traces[1].value(1), Value::bits("00000010101010x1"));
}

TEST(VCDParser, CountsWhatItCannotUse) {
  const std::pair<std::string_view, std::int64_t> cases[] = {
      {"q1 !", 2},             // unknown kind; "!" is a token of its own
      {"u1 !", 2},             // a VHDL letter of an undeclared code
      {"#1a", 1},              // letter in a timestamp
      {"#", 1},                // lone hash
      {"#18446744073709551616", 1},
      {"b1 ?", 1},             // undeclared code
      {"1?", 1},
      {"1", 1},                // empty code
      {"b101", 1},             // vector at the end without its code
      {"b12 \"", 1},           // illegal digit
      {"r1,5 $", 1},           // decimal comma
      {"r1.5 !", 1},           // real change on a bit trace
      {"1$ b1 $", 2},          // bit changes on a real trace
      {"sIDLE ! sIDLE \" s1 $", 0}, // strings given to bit and real traces are kept
      {"#3.5.1 #3. #1e3 #-1", 4},
      {"b01UX \" UUU !", 2},
      {"$dumpvars 1! $end $comment b1 ? $end #18446744073709551615", 0},
  };
  for (const auto& [changes, skipped] : cases) EXPECT_EQ(withChanges(changes).skippedLines, skipped) << changes;
  EXPECT_EQ(withChanges("#18446744073709551615").endTime, 18446744073709551615u);
}

// What was passed over is told: how much, and the first of it with its
// line, wherever the pieces read side by side were cut.
TEST(VCDParser, TellsTheFirstPartItCouldNotUse) {
  const std::string header = "$scope module tb $end\n$var wire 1 ! q $end\n$upscope $end\n$enddefinitions $end\n";
  std::string changes;
  for (int t = 0; t < 2000; ++t) changes += fmt::format("#{}\n{}!\n", t, t % 2);
  changes += "#2000\n1?   \nr1,5 !\n#2001\n0!\n";
  test::TempFolder folder;
  const auto path = folder.write("skipped.vcd", header + changes);
  for (const std::size_t threads : {1u, 3u}) {
    const auto waveform = VCDParser::load(path, limit, 256, threads);
    ASSERT_TRUE(waveform.has_value());
    EXPECT_EQ(waveform->skippedLines, 2);
    EXPECT_EQ(waveform->firstSkipped, (Waveform::Skipped{4 + 4000 + 2, "1?"})) << threads;
    EXPECT_EQ(waveform->skippedText(),
              "2 parts of the dump could not be read and are left out; the first is line 4006: \u201c1?\u201d.");
  }
  EXPECT_EQ(VCDParser::parse(header + changes, limit)->firstSkipped->line, 4006);
  EXPECT_EQ(withChanges("#1 1!").skippedText(), std::nullopt);
  // A long line is told by its beginning, its bytes read as UTF-8.
  const auto junk = withChanges("#1\n" + std::string(300, 'q') + "\xff\n");
  EXPECT_EQ(junk.firstSkipped->text, std::string(Waveform::skippedTextBytes, 'q') + "\u2026");
  EXPECT_EQ(withChanges("#1\nq\xffq\n").firstSkipped->text, "q\uFFFDq");
}

// References are kept as written, a range apart: Verilator's unpacked
// arrays and structs, nvc's arrays, Amaranth's and Vivado's escaped names,
// GHDL's ranges written into the reference, bits dumped one by one.
TEST(VCDParser, KeepsReferencesWholeAndTheirRangesApart) {
  const struct {
    std::string_view declaration;
    std::string path;
    std::optional<std::string> range;
    std::int64_t width;
  } cases[] = {
      {"wire 4 ! mem[0] [3:0]", "tb.mem[0]", "[3:0]", 4},
      {"wire 4 \" mem[1] [3:0]", "tb.mem[1]", "[3:0]", 4},
      {"wire 2 # grid[1][2] [1:0]", "tb.grid[1][2]", "[1:0]", 2},
      {"wire 8 $ data [7:0]", "tb.data", "[7:0]", 8},
      {"wire 6 % b [5:2]", "tb.b", "[5:2]", 6},
      {"wire 4 & c [1:4]", "tb.c", "[1:4]", 4},
      {"wire 3 ' v_p [-1:1]", "tb.v_p", "[-1:1]", 3},
      {"wire 8 ( spaced [7 : 0]", "tb.spaced", "[7:0]", 8},
      {"wire 3 ) \\u1/ch[x] [2:0]", "tb.\\u1/ch[x]", "[2:0]", 3},
      {"wire 1 * \\o[0]", "tb.\\o[0]", std::nullopt, 1},
      {"wire 1 + r_nxt [2]", "tb.r_nxt[2]", std::nullopt, 1},
      {"wire 1 , q[0:0]", "tb.q", "[0:0]", 1},
      {"reg 4 - v[3:0]", "tb.v", "[3:0]", 4},
      {"reg 3 . u[0:2]", "tb.u", "[0:2]", 3},
      {"reg 4 / w[1:0]", "tb.w[1:0]", std::nullopt, 4},
      {"wire 2 0 pair[4]", "tb.pair[4]", std::nullopt, 2},
  };
  std::string text = "$scope module tb $end\n";
  for (const auto& c : cases) text += fmt::format("$var {} $end\n", c.declaration);
  text += "$upscope $end\n$enddefinitions $end\n#0\n";
  // Values that fit each width, told apart where the widths allow.
  const auto written = [](std::size_t i, std::int64_t width) { return (i + 1) & ((std::size_t(1) << width) - 1); };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    text += fmt::format("b{:b} {}\n", written(i, cases[i].width), char('!' + i));
  const auto waveform = parsed(text);
  ASSERT_EQ(waveform.variables.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto variable = waveform.findVariable(c.path);
    ASSERT_TRUE(variable.has_value()) << c.declaration;
    EXPECT_EQ(variable->path(), c.path);
    EXPECT_EQ(variable->range, c.range) << c.declaration;
    EXPECT_EQ(variable->width, c.width) << c.declaration;
    // Each path reaches its own values.
    const auto value = waveform.traces[variable->trace].valueAtTime(0);
    ASSERT_TRUE(value.has_value()) << c.declaration;
    const auto expected = written(i, c.width);
    EXPECT_EQ(*value, c.width == 1 ? Value::scalar(Logic(expected)) : Value::bits(fmt::format("{:0{}b}", expected, c.width)))
        << c.declaration;
  }
}

// No two variables share a path: a scope declared again is the one scope,
// a declaration repeated with its code is left out, and another variable of
// a path already taken is told apart by a number.
TEST(VCDParser, GivesEveryVariableAPathOfItsOwn) {
  const auto waveform = parsed(
      "$var wire 1 ! top_clk $end\n"
      "$scope module tb $end\n$var wire 1 \" a $end\n$var wire 1 # b $end\n$upscope $end\n"
      "$scope module tb $end\n$var wire 1 \" a $end\n$var wire 4 $ b $end\n"
      "$scope module dut $end\n$var wire 1 % q $end\n$upscope $end\n$upscope $end\n"
      "$scope module tb $end\n$scope module dut $end\n$var wire 1 & q $end\n$upscope $end\n$upscope $end\n"
      "$enddefinitions $end\n#0\n1!\n0\"\n1#\nb1010 $\n1%\n0&\n");
  std::vector<std::string> paths;
  for (const auto& variable : waveform.variables) paths.push_back(variable.path());
  EXPECT_EQ(paths, (std::vector<std::string>{"top_clk", "tb.a", "tb.b", "tb.b (2)", "tb.dut.q", "tb.dut.q (2)"}));
  ASSERT_EQ(waveform.scopes.size(), 1u);
  EXPECT_EQ(waveform.scopes[0].variables, (std::vector<std::size_t>{1, 2, 3}));
  ASSERT_EQ(waveform.scopes[0].scopes.size(), 1u);
  EXPECT_EQ(waveform.scopes[0].scopes[0].variables, (std::vector<std::size_t>{4, 5}));
  EXPECT_EQ(waveform.unscopedVariables(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(waveform.traces[waveform.findVariable("tb.b (2)")->trace].valueAtTime(0), Value::bits("1010"));
  EXPECT_EQ(waveform.traces[waveform.findVariable("tb.dut.q (2)")->trace].valueAtTime(0), Value::scalar(Logic::zero));
}

// VHDL's std_logic letters, as GHDL and nvc write them, are kept in levels,
// in buses of up to 64 bits and wider, and shown as such; a level trace
// that meets its first letter late keeps what came before.
TEST(VCDParser, KeepsVHDLLetters) {
  const std::string wide(70, 'H');
  const auto waveform = parsed(
      "$var reg 1 ! s $end $var reg 4 \" v $end $var reg 70 # w $end $var reg 1 $ late $end $enddefinitions $end\n"
      "#0 U! bUUUU \" bU # 0$\n#1 0! bLHLH \" b" + wide + " # 1$\n#2 H! bX10W \" b1L # x$\n"
      "#3 W! b-Z01 \" b0 #\n#4 l! bu \" b10- #\n#5 -! b1 \" w$\n#6 Z! bh \" 1$\n");
  EXPECT_EQ(waveform.skippedLines, 0);
  const auto at = [&](std::size_t trace) { return values(waveform.traces[trace]); };
  using L = Logic;
  EXPECT_EQ(at(0), (std::vector<Value>{Value::scalar(L::u), Value::scalar(L::zero), Value::scalar(L::h),
                                       Value::scalar(L::w), Value::scalar(L::l), Value::scalar(L::dontCare),
                                       Value::scalar(L::z)}));
  EXPECT_EQ(at(1), (std::vector<Value>{Value::bits("UUUU"), Value::bits("LHLH"), Value::bits("x10W"),
                                       Value::bits("-z01"), Value::bits("UUUU"), Value::bits("0001"),
                                       Value::bits("HHHH")}))
      << "b1 extends with 0, a letter with itself";
  EXPECT_EQ(at(2), (std::vector<Value>{Value::bits(std::string(70, 'U')), Value::bits(wide),
                                       Value::bits(std::string(68, '0') + "1L"), Value::bits(std::string(70, '0')),
                                       Value::bits(std::string(67, '0') + "10-")}));
  EXPECT_EQ(at(3), (std::vector<Value>{Value::scalar(L::zero), Value::scalar(L::one), Value::scalar(L::x),
                                       Value::scalar(L::w), Value::scalar(L::one)}));
  EXPECT_TRUE(Value::bits("LHLH").isUnknown());
  EXPECT_EQ(waveform.traces[1].numericValue(1, false), std::nullopt);
  EXPECT_EQ(waveform.traces[2].numericValue(1, false), std::nullopt);
  EXPECT_FALSE(waveform.traces[1].holdsPlain(1));
  EXPECT_TRUE(waveform.traces[1].holdsPlain(5));
}

// Strings (Amaranth's and MyHDL's states, GTKWave's "s" changes) are
// stored and read back as texts; digits given to a string are its text.
TEST(VCDParser, StoresStrings) {
  const auto waveform = parsed(
      "$scope module top $end $var string 1 ! fsm_state $end $var wire 1 \" clk $end $upscope $end\n"
      "$enddefinitions $end\n#0 sIDLE ! 0\" #1 sRUN ! #2 sRUN ! #3 bx ! #4 s ! #5 sDONE!\n");
  const auto& trace = waveform.traces[0];
  EXPECT_TRUE(trace.isText);
  EXPECT_EQ(trace.times(), (std::vector<std::uint64_t>{0, 1, 3, 4}));
  EXPECT_EQ(values(trace), (std::vector<Value>{Value::string("IDLE"), Value::string("RUN"), Value::string("x"),
                                               Value::string("")}));
  EXPECT_EQ(waveform.skippedLines, 1) << "\"sDONE!\" has no code";
  EXPECT_FALSE(trace.value(0).isUnknown());
  EXPECT_EQ(trace.numericValue(0, false), std::nullopt);
}

// An event is a change at each of its occurrences, though each is written
// as a 1 like the one before; a level of another kind that repeats is none.
TEST(VCDParser, KeepsEveryOccurrenceOfAnEvent) {
  const std::string text =
      "$timescale 100ps $end\n$scope module top $end\n$var event 1 ! ev $end\n$var wire 1 \" w $end\n"
      "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n1!\n1\"\n$end\n#50\n1!\n1\"\n#350\n1!\n#933\n1!\n1!\n"
      "#950\n1!\n";
  const auto one = Value::scalar(Logic::one);
  const auto reads = expectEveryRead(text, {{"top.ev", 0, one}, {"top.ev", 933, one}, {"top.w", 950, one}});
  for (const auto& [name, waveform] : reads) {
    EXPECT_EQ(waveform.traces[0].times(), (std::vector<std::uint64_t>{0, 50, 350, 933, 950})) << name;
    EXPECT_TRUE(waveform.traces[0].isEvent);
    EXPECT_EQ(waveform.traces[1].times(), (std::vector<std::uint64_t>{0})) << name;
  }
}

// A value of more digits than its variable's width keeps its lowest, and
// is told where the digits dropped are more than leading zeros.
TEST(VCDParser, CutsValuesLongerThanTheirWidthToIt) {
  const std::string text =
      "$scope module top $end\n$var wire 4 ! v [3:0] $end\n$var wire 1 \" b $end\n$var wire 70 # w [69:0] $end\n"
      "$var wire 64 $ d [63:0] $end\n$upscope $end\n$enddefinitions $end\n"
      "#0\nb110101 !\nb10 \"\nb0 $\n#1\nb00110 !\n#2\nbx0111 !\nb1" + std::string(64, '0') + "1 $\n#3\nb1x" +
      std::string(70, '1') + " #\n#4\nb0" + std::string(70, '1') + " #\n";
  const auto bits = [](std::string text) { return Value::bits(std::move(text)); };
  const auto reads = expectEveryRead(text, {{"top.v", 0, bits("0101")},
                                            {"top.b", 0, Value::scalar(Logic::zero)},
                                            {"top.v", 1, bits("0110")},
                                            {"top.v", 2, bits("0111")},
                                            {"top.d", 2, bits(std::string(63, '0') + "1")},
                                            {"top.w", 3, bits(std::string(70, '1'))}});
  const Waveform& waveform = reads.front().second;
  EXPECT_EQ(waveform.cutValues, (Waveform::Mended{5, Waveform::Skipped{9, "b110101 !"}}));
  EXPECT_EQ(waveform.traces[0].plainWord(0), 5u);
  EXPECT_EQ(waveform.traces[2].size(), 1u) << "the same 70 digits, once cut";
  EXPECT_EQ(waveform.skippedText(), "5 values have more digits than their variables' widths and are cut to them, "
                                    "keeping the lowest; the first is line 9: \u201cb110101 !\u201d.");
  EXPECT_EQ(withChanges("b111 #").skippedText(), "1 value has more digits than its variable's width and is cut to it, "
                                                 "keeping the lowest; the first is line 8: \u201cb111 #\u201d.");
}

// "s" changes are texts on a variable of any kind (MyHDL writes its
// enumerations on variables it declares real), beside its numbers.
TEST(VCDParser, KeepsStringsOnVariablesOfAnyKind) {
  const std::string text =
      "$scope module top $end\n$var real 1 , state $end\n$var wire 4 ! v [3:0] $end\n$var wire 1 \" b $end\n"
      "$var wire 70 # w [69:0] $end\n$var wire 16 $ h [15:0] $end\n$upscope $end\n$enddefinitions $end\n"
      "#0\nsIDLE ,\nb0101 !\n1\"\nb1 #\nb11 $\n#1\nr1.5 ,\nsRUN !\nsHI \"\nsWIDE #\nsHALF $\n#2\nsIDLE ,\nb0110 !\nx\"\n"
      "b0 #\nb101 $\n#3\nsDONE ,\nsDONE ,\nbx #\n";
  const auto bits = [](std::string text) { return Value::bits(std::move(text)); };
  const auto text_ = [](std::string text) { return Value::string(std::move(text)); };
  const auto reads = expectEveryRead(text, {{"top.state", 0, text_("IDLE")},
                                            {"top.state", 1, Value::real(1.5)},
                                            {"top.state", 2, text_("IDLE")},
                                            {"top.state", 3, text_("DONE")},
                                            {"top.v", 0, bits("0101")},
                                            {"top.v", 1, text_("RUN")},
                                            {"top.v", 2, bits("0110")},
                                            {"top.b", 0, Value::scalar(Logic::one)},
                                            {"top.b", 1, text_("HI")},
                                            {"top.b", 2, Value::scalar(Logic::x)},
                                            {"top.w", 1, text_("WIDE")},
                                            {"top.w", 2, bits(std::string(70, '0'))},
                                            {"top.w", 3, bits(std::string(70, 'x'))},
                                            {"top.h", 1, text_("HALF")},
                                            {"top.h", 2, bits("0000000000000101")}});
  const Waveform& waveform = reads.front().second;
  EXPECT_EQ(waveform.skippedLines, 0);
  EXPECT_EQ(waveform.traces[0].size(), 4u) << "a string repeated is no change";
  for (const auto& trace : waveform.traces) EXPECT_TRUE(trace.hasTexts);
  EXPECT_EQ(waveform.traces[0].numericValue(0, false), std::nullopt);
  EXPECT_EQ(waveform.traces[0].numericValue(1, false), 1.5);
}

// Fractional timestamps are placed at their exact time: the model's times
// count as finely as the finest of them, whichever piece it lies in.
TEST(VCDParser, PlacesFractionalTimestampsAtTheirTime) {
  const auto half = withChanges("#0 0! #3.5 1! #4 0! #4.25 1!", "$timescale 244 ns $end\n");
  EXPECT_EQ(half.timescale, (Waveform::Timescale{244, "ns", 2}));
  EXPECT_EQ(half.traces[0].times(), (std::vector<std::uint64_t>{0, 350, 400, 425}));
  EXPECT_EQ(half.endTime, 425u);
  EXPECT_DOUBLE_EQ(half.timescale.femtosecondsPerTime() * 350, 3.5 * 244e6);
  // Migen writes every time with ".0": whole ticks, no finer count.
  const auto migen = withChanges("#0.0 0! #3.0 1! #6.000 0!");
  EXPECT_EQ(migen.timescale.decimals, 0);
  EXPECT_EQ(migen.traces[0].times(), (std::vector<std::uint64_t>{0, 3, 6}));
  // A fraction finer than the dump's times can keep is rounded, and told.
  const auto fine = withChanges("#1 0! #1.00000000000000000001 1! #2 0!");
  EXPECT_EQ(fine.skippedLines, 0);
  EXPECT_EQ(fine.timescale.decimals, 0);
  EXPECT_EQ(fine.roundedTimes, (Waveform::Mended{1, Waveform::Skipped{8, "#1 0! #1.00000000000000000001 1! #2 0!"}}));
  EXPECT_EQ(fine.traces[0].times(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(values(fine.traces[0]), (std::vector<Value>{Value::scalar(Logic::one), Value::scalar(Logic::zero)}));
  const auto large = withChanges("#1844674407370955162 0! #0.5 1!");
  EXPECT_EQ(large.timescale.decimals, 0);
  EXPECT_EQ(large.roundedTimes.count, 1);
  EXPECT_EQ(large.earlierTimes.count, 1);
  EXPECT_EQ(large.traces[0].times(), (std::vector<std::uint64_t>{1844674407370955162}));
}

// A timestamp of many decimals among times too late to be counted in them
// (a writer printing float times): the times keep as many decimals as
// every time fits 64 bits in, the finer one rounded and told, so that the
// changes after it land at their own times; a timestamp that can't be
// read at all is left out with the changes after it, which never land at
// the time before. Wherever the pieces read side by side begin.
TEST(VCDParser, RoundsFractionsTheDumpsTimesCantKeepAndLosesNoLaterTime) {
  std::string text =
      "$timescale 1ns $end\n$scope module top $end\n$var wire 3 ! n [2:0] $end\n$var wire 1 \" clk $end\n"
      "$upscope $end\n$enddefinitions $end\n#0\nb0 !\n0\"\n#1.000000000001\n1\"\n#1.5\n0\"\n";
  for (int t = 1; t <= 5; ++t) {
    for (int k = 1; k <= 8; ++k) text += fmt::format("#{}\n{}\"\n", t * 10'000'000 - 1000 + k, k % 2);
    text += fmt::format("#{}\nb{:b} !\n", t * 10'000'000, t);
  }
  text += "#55000000x\nb111 !\n1\"\n#99999999999999999999\nb110 !\n#60000000\n0\"\n";
  const auto reads = everyRead(text);
  const Waveform& whole = reads.front().second;
  ASSERT_EQ(whole.timescale, (Waveform::Timescale{1, "ns", 11}));
  const std::uint64_t ns = 100'000'000'000;
  std::vector<At> table = {{"top.n", 0, Value::bits("000")},
                           {"top.clk", ns, Value::scalar(Logic::one)},
                           {"top.clk", ns + ns / 2, Value::scalar(Logic::zero)},
                           {"top.n", 55'000'000 * ns, Value::bits("101")},
                           {"top.clk", 55'000'000 * ns, Value::scalar(Logic::zero)},
                           {"top.clk", 60'000'000 * ns, Value::scalar(Logic::zero)}};
  for (std::uint64_t t = 1; t <= 5; ++t) {
    table.push_back({"top.n", (t * 10'000'000 - 1) * ns, Value::bits(fmt::format("{:03b}", t - 1))});
    table.push_back({"top.n", t * 10'000'000 * ns, Value::bits(fmt::format("{:03b}", t))});
  }
  expectEveryRead(text, table);
  EXPECT_EQ(whole.endTime, 60'000'000 * ns);
  EXPECT_EQ(whole.roundedTimes, (Waveform::Mended{1, Waveform::Skipped{10, "#1.000000000001"}}));
  EXPECT_EQ(whole.skippedLines, 5);
  EXPECT_EQ(whole.skippedText(),
            "5 parts of the dump could not be read and are left out; the first is line 104: \u201c#55000000x\u201d. "
            "1 timestamp has more decimals than the dump's times can keep and is rounded to 11 decimals of a tick; "
            "the first is line 10: \u201c#1.000000000001\u201d.");
}

// Changes given in the header ("$dumpvars" before "$enddefinitions") are
// the values at the start.
TEST(VCDParser, KeepsChangesInTheHeader) {
  const auto waveform = parsed(
      "$scope module tb $end $var wire 1 ! a $end $var wire 4 \" b $end $upscope $end\n"
      "$dumpvars 1! b1010 \" $end\n$var wire 1 # late $end\n$enddefinitions $end\n#5 0! 1#\n");
  EXPECT_EQ(values(waveform.traces[0]), (std::vector<Value>{Value::scalar(Logic::one), Value::scalar(Logic::zero)}));
  EXPECT_EQ(waveform.traces[0].times(), (std::vector<std::uint64_t>{0, 5}));
  EXPECT_EQ(waveform.traces[1].valueAtTime(0), Value::bits("1010"));
  EXPECT_EQ(waveform.traces[2].times(), (std::vector<std::uint64_t>{5}));
}

// A real trace declared one bit wide holds no levels: a bit change on it
// behind one of another trace is counted, not stored beside its numbers.
TEST(VCDParser, OneBitRealTraceCountsBitChanges) {
  const auto waveform = parsed("$var wire 1 ! a $end\n$var real 1 \" r $end\n$enddefinitions $end\n"
                               "#0\nr0.5 \"\n1!\n1\"\n");
  EXPECT_EQ(waveform.skippedLines, 1);
  EXPECT_EQ(values(waveform.traces[1]), (std::vector<Value>{Value::real(0.5)}));
  EXPECT_EQ(values(waveform.traces[0]), (std::vector<Value>{Value::scalar(Logic::one)}));
}

TEST(VCDParser, EventFilesKeepRepeatedVectors) {
  const auto waveform = withChanges("#1 b101 \" #2 b101 \" #3 1\" #4 1\" #5 1! #6 1!",
                                    "$comment quarnel-samples: $end\n");
  EXPECT_EQ(waveform.traces[1].times(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(waveform.traces[0].times(), (std::vector<std::uint64_t>{5}));
}

TEST(VCDParser, LongCodesAndShortCodesStayApart) {
  const auto waveform = parsed(
      "$var wire 1 abcdefgh long8 $end $var wire 1 abcdefghi long9 $end $var wire 1 h short $end "
      "$var wire 1 \x80" "bcdefgh high $end $var wire 1 \x01" "bcdefgh low $end $enddefinitions $end "
      "1abcdefgh 1abcdefghi 0h 1\x80" "bcdefgh 0\x01" "bcdefgh");
  ASSERT_EQ(waveform.traces.size(), 5u);
  const std::uint8_t expected[] = {1, 1, 0, 1, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(waveform.traces[i].size(), 1u);
    EXPECT_EQ(waveform.traces[i].level(0), Waveform::Logic(expected[i]));
  }
}

// Wide and x/z values are packed, not kept as one text per sample, so that a
// dump that declares a huge width cannot make every change cost that width.
TEST(VCDParser, StoresWideAndUnknownValuesCompactly) {
  std::string text = fmt::format("$var wire 4096 ! wide $end $var wire {} \" huge $end $enddefinitions $end\n",
                                 VCDParser::widestSignal);
  for (int t = 0; t < 1000; ++t) text += fmt::format("#{} b{}x{} ! b{}z \"\n", t, t % 2, t % 3 ? "1" : "0", t % 2);
  const auto waveform = parsed(text);
  const auto& wide = waveform.traces[0];
  ASSERT_EQ(wide.size(), 1000u);
  EXPECT_EQ(std::get<Value::Bits>(wide.value(1).content).text, std::string(4093, '0') + "1x1");
  EXPECT_EQ(std::get<Value::Bits>(wide.value(0).content).text, std::string(4094, '0') + "x0");
  EXPECT_LT(wide.memoryBytes(), 1000u * 40);
  const auto& huge = waveform.traces[1];
  ASSERT_EQ(huge.size(), 1000u);
  EXPECT_LT(huge.memoryBytes(), 1000u * 40);
  EXPECT_FALSE(huge.numericValue(0, false).has_value());
}

// Wide values with x in them are copied aside until their batch is stored,
// which happens early once the copies add up: several megabytes of them,
// read whole or in small chunks, come back as written and in order.
TEST(VCDParser, ManyWideUnknownValuesReadBackInOrder) {
  constexpr int width = 3000;
  std::string text = fmt::format("$var wire {} ! wide $end $var wire 1 \" clk $end $enddefinitions $end\n", width);
  std::vector<std::string> written;
  for (int t = 0; t < 2500; ++t) {
    std::string digits(width, '0');
    for (int i = t % 7; i < width; i += 5 + t % 11) digits[std::size_t(i)] = "1x"[(i + t) % 2];
    text += fmt::format("#{}\nb{} !\n{}\"\n", t, digits, t % 2);
    written.push_back(std::move(digits));
  }
  test::TempFolder folder;
  const auto path = folder.write("wide.vcd", text);
  for (const std::size_t chunk : {std::size_t(4096), std::size_t(1) << 20, text.size()}) {
    const auto loaded = VCDParser::load(path, limit, chunk);
    ASSERT_TRUE(loaded.has_value()) << chunk;
    const auto& wide = loaded->traces[0];
    ASSERT_EQ(wide.size(), written.size()) << chunk;
    for (std::size_t i = 0; i < written.size(); i += 7) {
      ASSERT_EQ(wide.times()[i], i) << chunk;
      ASSERT_EQ(wide.value(i), Value::bits(written[i])) << chunk << " sample " << i;
    }
    EXPECT_EQ(loaded->traces[1].size(), written.size()) << chunk;
  }
}

// A dump of many batches is stored while the next batch is read: every
// trace's changes come back as written and in order, and the lines that
// cannot be used are counted whether reading or storing drops them (a
// vector written to a real variable is dropped when it is stored).
TEST(VCDParser, ChangesOfManyBatchesReadBackInOrder) {
  constexpr int signals = 26;
  const auto width = [](int signal) { return signal < 10 ? 1 : signal < 20 ? 16 : signal < 25 ? 70 : 64; };
  const auto code = [](int signal) { return std::string(1, char('A' + signal)); };
  std::string text = "$scope module tb $end\n";
  for (int s = 0; s < signals; ++s)
    text += fmt::format("$var {} {} {} s{} $end\n", s == 25 ? "real" : "wire", width(s), code(s), s);
  text += "$upscope $end\n$enddefinitions $end\n";
  std::vector<std::vector<std::pair<std::uint64_t, Value>>> written(signals);
  std::vector<int> counts(signals, 0);
  std::int64_t unusable = 0;
  for (std::uint64_t t = 0; t < 30'000; ++t) {
    text += fmt::format("#{}\n", t * 3);
    for (int k = 0; k < 5; ++k) {
      const int s = int((t + std::uint64_t(k) * 5) % signals);
      const int n = counts[std::size_t(s)]++;
      Value value = Value::real(n + 0.5);
      if (width(s) == 1) {
        value = Value::scalar(n % 2 ? Logic::one : Logic::zero);
        text += fmt::format("{}{}\n", n % 2, code(s));
      } else if (width(s) == 16 && n % 9 == 4) {
        value = Value::bits(std::string(16, 'x'));
        text += fmt::format("bx {}\n", code(s));
      } else if (width(s) == 16) {
        value = Value::bits(fmt::format("{:016b}", n % 65536));
        text += fmt::format("b{:b} {}\n", n % 65536, code(s));
      } else if (width(s) == 70) {
        value = Value::bits(fmt::format("1x{:068b}", n));
        text += fmt::format("b{} {}\n", std::get<Value::Bits>(value.content).text, code(s));
      } else {
        text += fmt::format("r{}.5 {}\n", n, code(s));
      }
      written[std::size_t(s)].emplace_back(t * 3, std::move(value));
    }
    if (t % 1000 == 999) {
      text += fmt::format("junk\nb101 {}\n", code(25));
      unusable += 2;
    }
  }
  test::TempFolder folder;
  const auto path = folder.write("batches.vcd", text);
  const auto whole = VCDParser::parse(text, limit);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->skippedLines, unusable);
  for (int s = 0; s < signals; ++s) {
    const auto& trace = whole->traces[std::size_t(s)];
    const auto& expected = written[std::size_t(s)];
    ASSERT_EQ(trace.size(), expected.size()) << s;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(trace.times()[i], expected[i].first) << s << " sample " << i;
      ASSERT_EQ(trace.value(i), expected[i].second) << s << " sample " << i;
    }
  }
  const auto chunked = VCDParser::load(path, limit, 4096);
  ASSERT_TRUE(chunked.has_value());
  EXPECT_TRUE(*chunked == *whole);
}

// A claimed width beyond any simulator's would make showing one value cost
// that many bytes; near 2^63 it overflowed.
TEST(VCDParser, RefusesWidthsNoSimulatorWrites) {
  for (const std::string& size : {std::string("1000000000"), std::to_string(VCDParser::widestSignal + 1),
                                  std::string("9223372036854775807"), std::string("99999999999999999999999")}) {
    const std::string text = "$scope module tb $end\n$var wire 8 ! ok $end\n\n$var wire " + size +
                             " \" v $end\n$enddefinitions $end\n#0 bx \"\n";
    const auto waveform = VCDParser::parse(text, limit);
    ASSERT_FALSE(waveform.has_value()) << size;
    EXPECT_EQ(waveform.error(), (VCDParser::Failure{VCDParser::Failure::TooWide{4, size, VCDParser::widestSignal}}));
    EXPECT_EQ(waveform.error().message(),
              fmt::format("Line 4 of the waveform file declares a signal of {} bits; signals of at most {} bits are "
                          "read.",
                          size, VCDParser::widestSignal));
  }
}

TEST(VCDParser, EqualTextsWrittenDifferentlyAreOneValue) {
  const auto waveform = withChanges("#1 bx \" #2 bxxxxxxxx \" #3 b1x \" #4 b0001x \" #5 b1111111111x \" "
                                    "#6 1\" #7 b11111111 \" #8 b11111111 \"");
  EXPECT_EQ(waveform.traces[1].times(), (std::vector<std::uint64_t>{1, 3, 5, 6, 7}));
  EXPECT_EQ(values(waveform.traces[1])[2], Value::bits("1111111x"));
}

// Random values of every form on buses around 32 and 64 bits read back as the
// texts written, extended to the width as the format says, with repeats
// dropped and a later value at one time replacing the earlier.
TEST(VCDParser, UnknownDigitsOfWideBusesReadBackAsWritten) {
  const int widths[] = {5, 32, 33, 47, 63, 64};
  for (const bool events : {false, true}) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    const auto digit = [&](const char* from) { return from[next() % std::strlen(from)]; };
    std::string text = events ? "$comment quarnel-samples: $end\n" : "";
    for (std::size_t i = 0; i < std::size(widths); ++i)
      text += fmt::format("$var wire {} {} v{} $end\n", widths[i], char('a' + i), i);
    text += "$enddefinitions $end\n";
    std::vector<std::vector<std::pair<std::uint64_t, std::string>>> expected(std::size(widths));
    std::vector<std::string> written(std::size(widths));
    std::uint64_t time = 0;
    for (int step = 0; step < 6000; ++step) {
      time += next() % 3;  // often the same time again
      const std::size_t trace = next() % std::size(widths);
      const auto width = std::size_t(widths[trace]);
      std::string digits, value;
      bool repeated = false;
      switch (next() % 8) {
        case 0: for (std::size_t n = 1 + next() % width; n > 0; --n) digits += digit("01"); break;
        case 1: digits = digit("xzXZ"); break;
        case 2:  // a run of x or z on top of a shorter binary rest
          digits = digit("xz");
          for (std::size_t n = next() % width; n > 0; --n) digits += digit("01");
          break;
        case 3:
          for (std::size_t n = 0; n < width; ++n) digits += digit("01");
          digits[next() % width] = digit("xz");
          break;
        case 4: for (std::size_t n = 0; n < width; ++n) digits += digit("01xz"); break;
        case 5: digits = digit("01xz"), repeated = true; break;
        case 6: {
          for (std::size_t n = 0; n < width; ++n) digits += digit("01");
          const std::size_t from = next() % width, to = from + next() % (width - from);
          for (std::size_t n = from; n <= to; ++n) digits[n] = digit("xz");
          break;
        }
        default: digits = written[trace]; break;
      }
      if (digits.empty()) continue;
      written[trace] = digits;
      if (repeated) {
        value.assign(width, digits[0]);
        text += fmt::format("#{}\n{}{}\n", time, digits, char('a' + trace));
      } else {
        const char fill = digits[0] == 'x' || digits[0] == 'X' || digits[0] == 'z' || digits[0] == 'Z' ? digits[0] : '0';
        value = std::string(width - digits.size(), fill) + digits;
        text += fmt::format("#{}\nb{} {}\n", time, digits, char('a' + trace));
      }
      std::ranges::transform(value, value.begin(), [](char c) { return char(std::tolower(c)); });
      // A plain binary word and a repeated digit are kept apart even where
      // their values are equal.
      if (repeated || digits.find_first_not_of("01") != std::string::npos) value = "~" + value;
      auto& samples = expected[trace];
      // Event files keep repeated vectors, though not repeated digits.
      if ((!events || repeated) && !samples.empty() && samples.back().second == value) continue;
      if (!samples.empty() && samples.back().first == time) samples.pop_back();
      samples.emplace_back(time, value);
    }
    const auto waveform = parsed(text);
    ASSERT_EQ(waveform.traces.size(), std::size(widths));
    for (std::size_t t = 0; t < std::size(widths); ++t) {
      const auto& trace = waveform.traces[t];
      for (std::size_t i = 0; i < std::min(trace.size(), expected[t].size()); ++i) {
        ASSERT_EQ(trace.times()[i], expected[t][i].first) << widths[t] << " bits, sample " << i;
        const std::string& value = expected[t][i].second;
        ASSERT_EQ(trace.value(i), Value::bits(value.substr(value.starts_with('~'))))
            << widths[t] << " bits, sample " << i;
      }
      ASSERT_EQ(trace.size(), expected[t].size()) << widths[t] << " bits, events " << events;
    }
  }
}

// A change of a bus of up to 64 bits costs at most 16 bytes, also where its
// value has a run of x or z digits, as a bus left partly undriven has.
TEST(VCDParser, UnknownRunsOfWideBusesCostNoMoreThanAPlainWord) {
  std::string text = "$var wire 64 ! a $end $var wire 40 \" b $end $var wire 1 # c $end $enddefinitions $end\n";
  std::uint64_t word = 0x9E3779B97F4A7C15ull;
  std::string first;
  for (int t = 0; t < 4000; ++t) {
    word = word * 6364136223846793005ull + 1442695040888963407ull;
    std::string bits;
    for (int b = 62; b >= 0; --b) bits += char('0' + ((word >> b) & 1));
    text += fmt::format("#{}\nb{}{} !\nb{} \"\n{}#\n", t, t % 3 ? "x" : "z", bits,
                        t % 2 ? "x" : bits.substr(30) + "zz", t % 2);
    if (t == 0) first = "z" + bits;
  }
  auto waveform = parsed(text);
  for (auto& trace : waveform.traces) {
    trace.shrink();
    ASSERT_EQ(trace.size(), 4000u);
    EXPECT_LE(double(trace.memoryBytes()) / double(trace.size()), 16.0) << trace.width;
  }
  EXPECT_EQ(waveform.traces[0].value(0), Value::bits(first));
  EXPECT_EQ(waveform.traces[1].value(1), Value::bits(std::string(40, 'x')));
}

// So does a change of a bus that changes rarely, late in a long run.
TEST(VCDParser, SlowSignalsCostNoMoreThanAPlainWord) {
  std::string text = "$var wire 64 ! a $end $var wire 32 \" b $end $enddefinitions $end\n";
  std::uint64_t time = ~std::uint64_t(0) - (std::uint64_t(1) << 50);
  for (std::uint64_t t = 0; t < 4000; ++t) {
    time += 50'000'017 + (t % 7) * (std::uint64_t(1) << 36);
    text += fmt::format("#{}\nb{:b} !\nb{:b} \"\n", time, ~t * 0x9E3779B97F4A7C15ull, t % 2);
  }
  auto waveform = parsed(text);
  for (auto& trace : waveform.traces) {
    trace.shrink();
    ASSERT_EQ(trace.size(), 4000u);
    EXPECT_EQ(trace.times().back(), time);
    EXPECT_LE(double(trace.memoryBytes()) / double(trace.size()), 16.0) << trace.width;
  }
}

}  // namespace
}  // namespace quarnel
