// Dumps of one testbench written by Icarus Verilog and by Verilator read
// into the same signal values.
#include "simulation/VCDParser.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quarnel {
namespace {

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

bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// Verilator builds a runnable model by itself from 5.003 on.
bool verilatorBuildsBinaries() {
  int major = 0, minor = 0;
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
  ASSERT_TRUE(run(at(verilator) + "verilator --binary --trace -j 2 --Mdir obj --top-module tb tb.v && obj/Vtb"));

  constexpr std::int64_t limit = 536870912;
  const auto fromIcarus = VCDParser::load(icarus.path() / "dump.vcd", limit);
  const auto fromVerilator = VCDParser::load(verilator.path() / "dump.vcd", limit);
  ASSERT_TRUE(fromIcarus.has_value());
  ASSERT_TRUE(fromVerilator.has_value());
  EXPECT_EQ(fromIcarus->skippedLines, 0);
  EXPECT_EQ(fromVerilator->skippedLines, 0);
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
  EXPECT_EQ(fromIcarus->variables.size(), 7u);
}

}  // namespace
}  // namespace quarnel
