// Dumps of one testbench written by Icarus Verilog and by Verilator read
// into the same signal values.
#include "simulation/VCDParser.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace quarnel {
namespace {

// Blocking assignments let wide and nib see the count already raised at the same edge: after the
// first one count is 37 and nib is 5. There are 20 rising edges, the first at 5 ns. The quarter
// steps of level are exact in binary, so the reals can be compared for equality.
constexpr std::string_view testbench = R"(`timescale 1ns/1ps
module tb;
  reg clk = 0;
  reg [7:0] count = 0;
  reg [63:0] big = 64'h8000_0000_0000_0001;
  reg [95:0] wide = 0;
  reg [3:0] nib = 0;
  real level = 0.0;
  integer i;
  initial begin
    $dumpfile("dump.vcd");
    $dumpvars(0, tb);
    for (i = 0; i < 40; i = i + 1) begin
      #5 clk = ~clk;
      if (clk) begin
        count = count + 37;
        big = {big[62:0], big[63]};
        wide = {wide[94:0], wide[95]} ^ {count, 88'h12345};
        nib = count[3:0];
        level = level + 0.25;
      end
    end
    $finish;
  end
endmodule
)";

std::string output(const std::string& command) { return test::runShell(command, test::ShellErrors::leftAlone).output; }

// The parentheses put the whole command in a subshell, so the redirection silences every step of
// an && chain and not just the last. A zero status means that each chained step succeeded.
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// Verilator builds a runnable model by itself from 5.003 on.
bool verilatorBuildsBinaries() {
  int major = 0, minor = 0;
  // Both numbers have to be read, so empty output counts as unable to build. %d reads decimal:
  // 5.003 gives minor 3 and 5.020 gives 20.
  if (std::sscanf(output("verilator --version").c_str(), "Verilator %d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 3);
}

std::vector<std::pair<std::uint64_t, Waveform::Value>> samples(const Waveform::Trace& trace) {
  std::vector<std::pair<std::uint64_t, Waveform::Value>> all;
  for (std::size_t i = 0; i < trace.size(); ++i) all.emplace_back(trace.times()[i], trace.value(i));
  return all;
}

TEST(VCDParserRealTools, IcarusAndVerilatorDumpsReadAlike) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp", "verilator");
  if (!verilatorBuildsBinaries())
    QUARNEL_MISSING_TOOL("This Verilator cannot build a model binary (Debian packages verilator, build-essential).");

  test::TempFolder icarus, verilator;
  const auto at = [](const test::TempFolder& folder) { return "cd '" + folder.path().string() + "' && "; };
  icarus.write("tb.v", testbench);
  verilator.write("tb.v", testbench);
  ASSERT_TRUE(run(at(icarus) + "iverilog -o sim tb.v && vvp -n sim"));
  // --binary has Verilator generate the main program and honour the # delays, which is why the
  // version check comes first. The program is named after the top module, hence obj/Vtb.
  ASSERT_TRUE(run(at(verilator) + "verilator --binary --trace -j 2 --Mdir obj --top-module tb tb.v && obj/Vtb"));

  constexpr std::int64_t limit = 536870912;
  const auto fromIcarus = VCDParser::load(icarus.path() / "dump.vcd", limit);
  const auto fromVerilator = VCDParser::load(verilator.path() / "dump.vcd", limit);
  ASSERT_TRUE(fromIcarus.has_value());
  ASSERT_TRUE(fromVerilator.has_value());
  EXPECT_EQ(fromIcarus->skippedLines, 0);
  EXPECT_EQ(fromVerilator->skippedLines, 0);
  // Sample times are compared as raw counts below, which mean the same moments only if both dumps
  // use one timescale.
  EXPECT_EQ(fromIcarus->timescale, fromVerilator->timescale);

  const auto shown = fromVerilator->defaultSignals();
  EXPECT_EQ(shown.size(), 7u);
  for (const auto& variable : fromIcarus->variables) {
    const auto counterpart = fromVerilator->findVariable("TOP." + variable.path());
    ASSERT_TRUE(counterpart.has_value()) << variable.path();
    EXPECT_EQ(samples(fromIcarus->traces[variable.trace]), samples(fromVerilator->traces[counterpart->trace]))
        << variable.path();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& v) { return v.name == variable.name; }))
        << variable.path();
  }
  // Without this count, an Icarus dump with no variables would pass through the loop with nothing
  // compared.
  EXPECT_EQ(fromIcarus->variables.size(), 7u);
}

// Icarus writes an event's every occurrence as "1", the same as the one
// before: each is a change, at its time, where a register set to the value
// it holds is none.
constexpr std::string_view events = R"(`timescale 1ns/100ps
module top;
  event ev;
  reg [1:0] s = 0;
  reg same = 0;
  initial begin
    $dumpfile("dump.vcd");
    $dumpvars(0, top);
    -> ev;
    #5 -> ev; same = 0;
    #30 -> ev; s = 1;
    #58.3 -> ev;
    #1.7 -> ev; same = 0;
    #30 -> ev;
    #38.3 -> ev;
    #21.7 -> ev;
    #5 $finish;
  end
endmodule
)";

TEST(VCDParserRealTools, IcarusEventsKeepEveryOccurrence) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  test::TempFolder folder;
  folder.write("ev.v", events);
  ASSERT_TRUE(run("cd '" + folder.path().string() + "' && iverilog -o sim ev.v && vvp -n sim"));
  const auto waveform = VCDParser::load(folder.path() / "dump.vcd", 536870912);
  ASSERT_TRUE(waveform.has_value());
  EXPECT_EQ(waveform->skippedText(), std::nullopt);
  EXPECT_EQ(waveform->timescale, (Waveform::Timescale{100, "ps"}));
  const auto variable = waveform->findVariable("top.ev");
  ASSERT_TRUE(variable.has_value());
  EXPECT_EQ(variable->kind, "event");
  const auto& trace = waveform->traces[variable->trace];
  // After the trigger at 0 the delays add up to 5, 35, 93.3, 95, 125, 163.3 and 185 ns; at 100 ps
  // a tick, 93.3 ns is 933.
  EXPECT_EQ(trace.times(), (std::vector<std::uint64_t>{0, 50, 350, 933, 950, 1250, 1633, 1850}));
  for (std::size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(trace.level(i), Waveform::Logic::one) << i;
  // At 5 and 95 ns same is assigned the 0 it already holds, so only its initial value is stored.
  EXPECT_EQ(waveform->traces[waveform->findVariable("top.same")->trace].size(), 1u);
  EXPECT_EQ(waveform->traces[waveform->findVariable("top.s")->trace].valueAtTime(350), Waveform::Value::bits("01"));
}

// Icarus dumps the words of an array that $dumpvars names one by one as
// escaped names ("\mem[2]"): the array's name finds them all, and a word
// its index, as the design names them.
constexpr std::string_view words = R"(`timescale 1ns/1ps
module top;
  reg [3:0] mem [0:3];
  integer i;
  initial begin
    $dumpfile("dump.vcd");
    for (i = 0; i < 4; i = i + 1) $dumpvars(0, mem[i]);
    for (i = 0; i < 8; i = i + 1) #1.3 mem[i % 4] = i;
    #1 $finish;
  end
endmodule
)";

TEST(VCDParserRealTools, IcarusArrayWordsAreFoundByTheDesignsNames) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  test::TempFolder folder;
  folder.write("words.v", words);
  ASSERT_TRUE(run("cd '" + folder.path().string() + "' && iverilog -o sim words.v && vvp -n sim"));
  const auto waveform = VCDParser::load(folder.path() / "dump.vcd", 536870912);
  ASSERT_TRUE(waveform.has_value());
  std::vector<std::string> paths;
  for (const auto& variable : waveform->matchingVariables("top.mem")) paths.push_back(variable.path());
  EXPECT_EQ(paths, (std::vector<std::string>{"top.\\mem[0]", "top.\\mem[1]", "top.\\mem[2]", "top.\\mem[3]"}));
  const auto word = waveform->matchingVariables("top.mem[2]");
  ASSERT_EQ(word.size(), 1u);
  // Word 2 is written 2 at 3.9 ns and 6 at 9.1 ns.
  EXPECT_EQ(waveform->traces[word[0].trace].times(), (std::vector<std::uint64_t>{0, 3900, 9100}));
  EXPECT_EQ(waveform->traces[word[0].trace].valueAtTime(9100), Waveform::Value::bits("0110"));
}

// Verilator's unpacked arrays, structs and escaped names: every element
// and member a variable of its own path, each with the values the design
// gave it.
constexpr std::string_view arrays = R"(module top(input clk);
  typedef struct packed { logic [2:0] a; logic b; } packed_t;
  typedef struct { logic [1:0] f; logic g; } unpacked_t;
  logic [3:0] mem [0:2];
  logic [1:0] grid [2][3];
  packed_t ps;
  unpacked_t us;
  logic \esc[1] ;
  logic [2:0] \u1/ch[x] ;
  int cnt = 0;
  real rr = 0.0;
  always @(posedge clk) begin
    cnt <= cnt + 1;
    mem[cnt % 3] <= cnt[3:0];
    grid[cnt % 2][cnt % 3] <= cnt[1:0];
    ps <= {cnt[2:0], cnt[0]};
    us.f <= cnt[1:0];
    us.g <= cnt[0];
    \esc[1] <= cnt[0];
    \u1/ch[x] <= cnt[2:0];
    rr <= rr + 1.25;
  end
endmodule
)";

// Steps the clock by hand: it is high at odd t, so rising edge k falls at t = 2k - 1 and is dumped
// at time 5t. Forty steps give 20 edges, the last at 195. The trace is attached to the model
// before its file is opened, the order Verilator needs. Dumping after eval records the state the
// edge left behind.
constexpr std::string_view arraysMain = R"(#include "Vtop.h"
#include "verilated.h"
#include "verilated_vcd_c.h"
int main(int argc, char** argv) {
  Verilated::commandArgs(argc, argv);
  Verilated::traceEverOn(true);
  Vtop top;
  VerilatedVcdC trace;
  top.trace(&trace, 99);
  trace.open("dump.vcd");
  for (int t = 0; t < 40; ++t) {
    top.clk = t & 1;
    top.eval();
    trace.dump(t * 5);
  }
  trace.close();
}
)";

// Builds the value a trace is expected to return, highest digit first: 5 in 4 bits becomes "0101".
// One-bit signals read back as a scalar and not as a text, so width 1 takes the other form. The
// width must not exceed 64, since the shift reaches width - 1.
Waveform::Value bitsOf(std::uint64_t value, std::int64_t width) {
  std::string text;
  for (std::int64_t b = width - 1; b >= 0; --b) text.push_back(char('0' + ((value >> b) & 1)));
  return width == 1 ? Waveform::Value::scalar(Waveform::Logic(value & 1)) : Waveform::Value::bits(text);
}

TEST(VCDParserRealTools, VerilatorArraysStructsAndEscapedNamesReadOneByOne) {
  QUARNEL_NEEDS_PROGRAMS("verilator", "make", "g++");
  if (!verilatorBuildsBinaries())
    QUARNEL_MISSING_TOOL("This Verilator cannot build a model binary (Debian packages verilator, build-essential).");
  test::TempFolder folder;
  folder.write("top.sv", arrays);
  folder.write("main.cpp", arraysMain);
  // --trace-structs has the members of the packed struct dumped under their own names; without it
  // ps would be a single four-bit bus and ps.a would not be found.
  ASSERT_TRUE(run("cd '" + folder.path().string() +
                  "' && verilator --cc --exe --build -j 2 --trace --trace-structs top.sv main.cpp -o sim && obj_dir/sim"));
  const auto waveform = VCDParser::load(folder.path() / "dump.vcd", 536870912);
  ASSERT_TRUE(waveform.has_value());
  EXPECT_EQ(waveform->skippedLines, 0);
  std::vector<std::string> paths;
  for (const auto& variable : waveform->variables) paths.push_back(variable.path());
  EXPECT_EQ(std::set(paths.begin(), paths.end()).size(), paths.size()) << "no two variables share a path";

  const auto valueAt = [&](const std::string& path, std::uint64_t time) -> std::optional<Waveform::Value> {
    const auto variable = waveform->findVariable("TOP.top." + path);
    // The path found must be the one asked for, so a lookup that settled on another variable
    // counts as missing and fails the comparison.
    if (!variable || variable->path() != "TOP.top." + path) return std::nullopt;
    return waveform->traces[variable->trace].valueAtTime(time);
  };
  // Edge k comes at (2k - 1) * 5 ps and stores what the count was before it, k - 1.
  for (const std::uint64_t k : {1u, 6u, 13u, 20u}) {
    const std::uint64_t time = (2 * k - 1) * 5, was = k - 1;
    // Finds the newest count stored by edge k for which the condition holds, walking back from k -
    // 1 to 0. With k = 20, mem[0] was last written when the count was 18, and its four bits keep
    // 18 & 15 = 2. The loop stops after edge 1, so edge - 1 never wraps below zero.
    const auto lastEdge = [&](auto holds) {
      for (std::uint64_t edge = k; edge >= 1; --edge)
        if (holds(edge - 1)) return std::optional(edge - 1);
      return std::optional<std::uint64_t>();
    };
    for (std::uint64_t j = 0; j < 3; ++j) {
      const auto stored = lastEdge([&](std::uint64_t count) { return count % 3 == j; });
      // An element no edge has written yet is expected to read 0: at k = 1 that holds for mem[1]
      // and mem[2].
      EXPECT_EQ(valueAt(fmt::format("mem[{}]", j), time), bitsOf(stored.value_or(0) & 15, 4)) << j << " at " << k;
      for (std::uint64_t i = 0; i < 2; ++i) {
        // A grid cell needs both remainders to match, which recurs every six counts: grid[1][0] is
        // written at 3, 9 and 15, so at k = 20 it holds 15 & 3 = 3.
        const auto cell = lastEdge([&](std::uint64_t count) { return count % 2 == i && count % 3 == j; });
        EXPECT_EQ(valueAt(fmt::format("grid[{}][{}]", i, j), time), bitsOf(cell.value_or(0) & 3, 2)) << i << j;
      }
    }
    // Nonblocking assignments read the count from before the edge, so these signals follow was: at
    // k = 13 it is 12, giving ps.a 100 and ps.b 0.
    EXPECT_EQ(valueAt("ps.a", time), bitsOf(was & 7, 3));
    EXPECT_EQ(valueAt("ps.b", time), bitsOf(was & 1, 1));
    EXPECT_EQ(valueAt("us.f", time), bitsOf(was & 3, 2));
    EXPECT_EQ(valueAt("us.g", time), bitsOf(was & 1, 1));
    EXPECT_EQ(valueAt("esc[1]", time), bitsOf(was & 1, 1));
    EXPECT_EQ(valueAt("u1/ch[x]", time), bitsOf(was & 7, 3));
    // cnt and rr show their own new state instead: after edge k the count is k, and rr has had
    // 1.25 added k times, a step exact in binary.
    EXPECT_EQ(valueAt("cnt", time), bitsOf(k, 32));
    EXPECT_EQ(valueAt("rr", time), Waveform::Value::real(1.25 * double(k)));
  }
  const auto element = waveform->findVariable("TOP.top.mem[2]");
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element->range, "[3:0]");
  EXPECT_EQ(element->nameWithRange(), "mem[2][3:0]");
}

// GHDL's dump of std_logic's nine states, in a bit and in vectors whose
// ranges it writes into their references, and of the enumerations it
// dumps (bit, boolean); an enumeration it can't dump it says so of.
constexpr std::string_view nineStates = R"(library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
entity tb is end;
architecture sim of tb is
  type state_t is (IDLE, RUN, DONE);
  signal st : state_t := IDLE;
  signal s : std_logic;
  signal v : std_logic_vector(3 downto 0);
  signal u : unsigned(0 to 2) := "010";
  signal b : bit := '0';
  signal bo : boolean := false;
  signal i : integer range 0 to 15 := 3;
  signal r : real := 1.5;
begin
  process begin
    wait for 1 ns; s <= '0'; v <= "LHLH"; st <= RUN;
    wait for 1 ns; s <= 'H'; v <= "X10W"; b <= '1'; bo <= true; i <= 7; r <= 1234567.891;
    wait for 1 ns; s <= 'W'; v <= "-Z01"; st <= DONE; u <= "1-1";
    wait for 1 ns; s <= 'L'; v <= "UUUU";
    wait for 1 ns; s <= '-';
    wait for 1 ns; s <= 'Z';
    wait for 1 ns; s <= 'X';
    wait for 1 ns; s <= '1';
    wait;
  end process;
end;
)";

TEST(VCDParserRealTools, GHDLNineStatesAndEnumerationsReadAsWritten) {
  QUARNEL_NEEDS_PROGRAMS("ghdl");
  test::TempFolder folder;
  folder.write("tb.vhd", nineStates);
  // Analysis, elaboration and the run are chained, so a failure in any of them ends the test. The
  // last change comes at 8 ns, well inside the 20 ns stop time.
  ASSERT_TRUE(run("cd '" + folder.path().string() +
                  "' && ghdl -a --std=08 tb.vhd && ghdl -e --std=08 tb && ghdl -r --std=08 tb --vcd=dump.vcd --stop-time=20ns"));
  const auto waveform = VCDParser::load(folder.path() / "dump.vcd", 536870912);
  ASSERT_TRUE(waveform.has_value());
  EXPECT_EQ(waveform->skippedLines, 0);
  // Turns nanoseconds into the dump's own ticks, whatever its timescale: 1 ns is 1e6 fs, so with a
  // tick of 1 ps, 2 ns becomes 2000.
  const auto ns = [&](std::uint64_t count) { return std::uint64_t(double(count) * 1e6 / waveform->timescale.femtosecondsPerTime()); };
  const auto valueAt = [&](const std::string& path, std::uint64_t at) {
    const auto variable = waveform->findVariable("tb." + path);
    return variable ? waveform->traces[variable->trace].valueAtTime(ns(at)) : std::nullopt;
  };
  using L = Waveform::Logic;
  // The index is the time in ns: entry 0 is the state before any assignment, and the process then
  // changes s once every nanosecond up to 8.
  const L levels[] = {L::u, L::zero, L::h, L::w, L::l, L::dontCare, L::z, L::x, L::one};
  for (std::uint64_t at = 0; at < std::size(levels); ++at)
    EXPECT_EQ(valueAt("s", at), Waveform::Value::scalar(levels[at])) << at << " ns";
  // v has no assignment at 5 ns, so the last entry checks that the value from 4 ns is held. x and
  // z read back in lower case although the source writes capitals, while the other letters keep
  // theirs.
  const char* vectors[] = {"UUUU", "LHLH", "x10W", "-z01", "UUUU", "UUUU"};
  for (std::uint64_t at = 0; at < std::size(vectors); ++at)
    EXPECT_EQ(valueAt("v", at), Waveform::Value::bits(vectors[at])) << at << " ns";
  // u changes only at 3 ns, so 2 ns still shows its initial value. Its range ascends, yet the
  // digits stay in the order written.
  EXPECT_EQ(valueAt("u", 2), Waveform::Value::bits("010"));
  EXPECT_EQ(valueAt("u", 3), Waveform::Value::bits("1-1"));
  EXPECT_EQ(waveform->findVariable("tb.v")->range, "[3:0]");
  EXPECT_EQ(waveform->findVariable("tb.u")->range, "[0:2]");
  EXPECT_EQ(valueAt("b", 1), Waveform::Value::scalar(L::zero));
  EXPECT_EQ(valueAt("b", 2), Waveform::Value::scalar(L::one));
  EXPECT_EQ(valueAt("bo", 2), Waveform::Value::scalar(L::one));
  // The range 0 to 15 in the source doesn't narrow the signal in the dump: the integer reads back
  // as 32 bits.
  EXPECT_EQ(valueAt("i", 2), bitsOf(7, 32));
  EXPECT_EQ(valueAt("r", 1), Waveform::Value::real(1.5));
  EXPECT_EQ(valueAt("r", 2), Waveform::Value::real(1234567.891));
  EXPECT_FALSE(waveform->findVariable("tb.st")) << "GHDL leaves the enumeration out, saying so in a comment";
}

}  // namespace
}  // namespace quarnel
