// Generated FIFOs through the installed tools: synthesis for three
// families, lint, simulation against a reference queue with one clock and
// with two unrelated clocks, and place and route at 48 MHz on the UP5K.

#include "generation/GeneratorTesting.hpp"
#include "generation/PlaceAndRoute.hpp"
#include "generation/ToolRun.hpp"
#include "generation/fifos/FifoGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using testing::HasSubstr;
using testing::Not;

// Fills FifoRequest by position, so the arguments must keep the order of its fields. Thresholds
// left out stay nullopt, which differs from 0: f8x512x2 asks for an empty threshold of 0
// explicitly.
FifoRequest realFifo(std::string name, std::int64_t width, std::int64_t depth, bool separate,
                 std::optional<std::int64_t> full = std::nullopt, std::optional<std::int64_t> empty = std::nullopt) {
  return FifoRequest{std::move(name), width, depth, separate, full, empty};
}

// Built on the first call and handed out by reference. The set spans widths from 1 to 33 bits,
// depths from 16 to 4096 words, one and two clocks, and thresholds both given and left out.
const std::vector<FifoRequest>& variants() {
  static const std::vector<FifoRequest> all{realFifo("f1x16", 1, 16, false), realFifo("f8x512", 8, 512, false),
                                            realFifo("f16x64", 16, 64, true), realFifo("f8x512x2", 8, 512, true, 10, 0),
                                            realFifo("f33x4096", 33, 4096, false)};
  return all;
}

// GoogleTest makes a new fixture for each test, so each has its own folder and files such as
// f8x512.v, written by two tests, don't meet.
class FifoRealTools : public testing::Test {
 protected:
  void SetUp() override {
    // Names what the fixture's tests share; the test that places and routes asks for nextpnr-ice40
    // itself.
    QUARNEL_NEEDS_PROGRAMS("yosys", "iverilog", "vvp", "verilator");
  }
  test::TempFolder folder;
};

TEST_F(FifoRealTools, EveryVariantSynthesisesAndLints) {
  for (const auto& request : variants()) {
    // The file takes the module's name because Verilator's -Wall also warns when the two differ,
    // and a warning makes it exit with a status other than 0.
    folder.write(request.name + ".v", FifoGenerator::fileText(request, "ice40"));
    const auto lint = test::runTool("verilator", {"--lint-only", "-Wall", request.name + ".v"}, folder.path());
    EXPECT_EQ(lint.status, 0) << request.name << "\n" << lint.text;
    // All three passes read the one text written for "ice40", so that text has to suit the other
    // families too.
    for (const char* pass : {"synth_ice40", "synth_ecp5", "synth_xilinx"}) {
      // Of the variants only f33x4096 is wider than 16 bits, so it goes through synth_ice40 alone;
      // f16x64, at exactly 16, still runs all three passes.
      if (request.width > 16 && std::string(pass) != "synth_ice40") continue;
      const auto synthesis = test::runTool(
          "yosys", {"-q", "-p", "read_verilog " + request.name + ".v; " + pass + " -top " + request.name}, folder.path());
      EXPECT_EQ(synthesis.status, 0) << request.name << " " << pass << "\n" << synthesis.text;
    }
  }
  // GateMate gets a text of its own. Its 8 × 4096 = 32768 bits must end up in a single CC_FIFO_40K
  // cell, so a FIFO built from memory and logic fails the count below.
  const auto gateMate = realFifo("gm", 8, 4096, true);
  folder.write("gm.v", FifoGenerator::fileText(gateMate, "gatemate"));
  const auto lint = test::runTool("verilator", {"--lint-only", "-Wall", "gm.v"}, folder.path());
  EXPECT_EQ(lint.status, 0) << lint.text;
  // tee writes the report of stat to gm.txt, which the count below reads back; -q keeps the rest
  // of the run quiet.
  const auto synthesis = test::runTool("yosys", {"-q", "-p", "read_verilog gm.v; synth_gatemate -top gm; tee -q -o gm.txt stat"}, folder.path());
  EXPECT_EQ(synthesis.status, 0) << synthesis.text;
  EXPECT_EQ(MemoryGenerator::cellCounts(folder.read("gm.txt")).cells.at("CC_FIFO_40K"), 1);
}

// Counts one module twice, through runEstimate and through a direct Yosys run, and wants equal
// results. Both runs must get the same module text, top and synthesis pass, or the comparison
// means nothing.
TEST_F(FifoRealTools, EstimateCountsWhatYosysCounts) {
  const auto request = realFifo("f8x512", 8, 512, false);
  MemoryGenerator::EstimateRequest estimate{{{"f8x512.v", FifoGenerator::moduleText(request, "ice40")}},
                                            "f8x512", {"synth_ice40"}, {}, "/usr/bin/yosys"};
  const auto statistics = MemoryGenerator::runEstimate(estimate);
  // Has to stop the test on failure, since the next line dereferences the result.
  ASSERT_TRUE(statistics) << statistics.error().message();
  const auto counted = MemoryGenerator::cellCounts(*statistics, 30);
  // 8 × 512 = 4096 bits fill exactly one 4 Kbit block RAM. The map must hold that cell and nothing
  // else; the logic around it shows up in fabricCells.
  EXPECT_EQ(counted.cells, (std::map<std::string, std::int64_t>{{"SB_RAM40_4K", 1}}));
  EXPECT_EQ(counted.blocks, 1);
  EXPECT_GT(counted.fabricCells, 10);

  folder.write("f8x512.v", FifoGenerator::moduleText(request, "ice40"));
  const auto direct = test::runTool(
      "yosys", {"-q", "-p", "read_verilog f8x512.v; synth_ice40 -top f8x512; tee -q -o direct.txt stat"}, folder.path());
  ASSERT_EQ(direct.status, 0) << direct.text;
  // The second argument must be the same 30 as in the count above for the two results to be
  // comparable.
  EXPECT_EQ(MemoryGenerator::cellCounts(folder.read("direct.txt"), 30), counted);
}

// Writes and reads at random, each checked against a queue kept by the
// testbench: flags before every edge, the word one clock after every read.
constexpr std::string_view oneClockBench = R"(`timescale 1ns / 1ps
module tb;
    reg clk = 0, reset = 1, wr_en = 0, rd_en = 0;
    reg [7:0] wr_data = 0;
    wire [7:0] rd_data;
    wire full, almost_full, empty, almost_empty;
    fifo_8x16 dut (.clk(clk), .reset(reset), .wr_en(wr_en), .wr_data(wr_data), .full(full),
        .almost_full(almost_full), .rd_en(rd_en), .rd_data(rd_data), .empty(empty), .almost_empty(almost_empty));
    always #5 clk = ~clk;
    reg [7:0] queue [0:65535];
    integer head = 0, tail = 0, errors = 0, cycle, expected, reads = 0, sawFull = 0, sawEmpty = 0;
    task check_flags;
        begin
            if (full !== (tail - head == 16)) begin errors = errors + 1; $display("FAIL full %0d", tail - head); end
            if (empty !== (tail == head)) begin errors = errors + 1; $display("FAIL empty %0d", tail - head); end
            if (almost_full !== (16 - (tail - head) <= 3)) begin errors = errors + 1; $display("FAIL almost_full %0d", tail - head); end
            if (almost_empty !== (tail - head <= 2)) begin errors = errors + 1; $display("FAIL almost_empty %0d", tail - head); end
            if (full) sawFull = sawFull + 1;
            if (empty) sawEmpty = sawEmpty + 1;
        end
    endtask
    always @(posedge clk) begin
        // The read is taken on the flags the edge saw: compare one clock later.
        if (!reset && rd_en && !empty) begin expected = queue[head % 65536]; head = head + 1; reads = reads + 1; #1
            if (rd_data !== expected[7:0]) begin errors = errors + 1; $display("FAIL word %h != %h", rd_data, expected[7:0]); end
        end
    end
    initial begin
        @(negedge clk); @(negedge clk); reset = 0;
        // Fill past full, then drain past empty.
        for (cycle = 0; cycle < 20; cycle = cycle + 1) begin check_flags; wr_en = 1; rd_en = 0; wr_data = $random;
            @(posedge clk); if (!full) begin queue[tail % 65536] = wr_data; tail = tail + 1; end @(negedge clk); end
        for (cycle = 0; cycle < 20; cycle = cycle + 1) begin check_flags; wr_en = 0; rd_en = 1; @(posedge clk); @(negedge clk); end
        // Reset in the middle of a stream empties it.
        for (cycle = 0; cycle < 5; cycle = cycle + 1) begin wr_en = 1; rd_en = 0; wr_data = $random;
            @(posedge clk); queue[tail % 65536] = wr_data; tail = tail + 1; @(negedge clk); end
        wr_en = 0; reset = 1; #2 head = tail; reset = 0; @(negedge clk);
        check_flags;
        for (cycle = 0; cycle < 4000; cycle = cycle + 1) begin check_flags; wr_en = $random; rd_en = ($random % 3) != 0 ^ cycle[9];
            wr_data = $random; @(posedge clk); if (wr_en && !full) begin queue[tail % 65536] = wr_data; tail = tail + 1; end
            @(negedge clk); end
        if (sawFull == 0 || sawEmpty == 0 || reads < 1000) begin errors = errors + 1; $display("FAIL coverage"); end
        if (errors == 0) $display("PASS %0d reads", reads);
        $finish;
    end
endmodule
)";

// Two unrelated clocks: every accepted word comes out once, in order, and
// nothing is read that was not written.
constexpr std::string_view twoClockBench = R"(`timescale 1ns / 1ps
module tb;
    reg wr_clk = 0, rd_clk = 0, reset = 1, wr_en = 0, rd_en = 0;
    reg [15:0] wr_data = 0;
    wire [15:0] rd_data;
    wire full, almost_full, empty, almost_empty;
    fifo_16x64 dut (.wr_clk(wr_clk), .rd_clk(rd_clk), .reset(reset), .wr_en(wr_en), .wr_data(wr_data), .full(full),
        .almost_full(almost_full), .rd_en(rd_en), .rd_data(rd_data), .empty(empty), .almost_empty(almost_empty));
    always #3.5 wr_clk = ~wr_clk;
    always #5.5 rd_clk = ~rd_clk;
    integer written = 0, read = 0, errors = 0, cycle, sawFull = 0, sawEmpty = 0;
    reg draining = 0;
    always @(posedge wr_clk) if (!reset && wr_en && !full) begin written = written + 1; end
    always @(negedge wr_clk) if (!reset) begin
        if (full) sawFull = sawFull + 1;
        if (written - read > 64) begin errors = errors + 1; $display("FAIL overfilled %0d", written - read); end
        wr_data <= written; wr_en <= !draining && ($random % 4 != 0);
    end
    always @(posedge rd_clk) if (!reset && rd_en && !empty) begin
        if (read >= written) begin errors = errors + 1; $display("FAIL read before write"); end
        #1 if (rd_data !== read[15:0]) begin errors = errors + 1; $display("FAIL word %0d != %0d", rd_data, read); end
        read = read + 1;
    end
    always @(negedge rd_clk) if (!reset) begin
        if (empty) sawEmpty = sawEmpty + 1;
        rd_en <= draining || ($random % 3 == 0) || (cycle > 12000 && $random % 2);
    end
    initial begin
        #40 reset = 0;
        for (cycle = 0; cycle < 20000; cycle = cycle + 1) #1;
        draining = 1;
        #3000;
        if (read != written) begin errors = errors + 1; $display("FAIL lost %0d of %0d", written - read, written); end
        if (sawFull == 0 || sawEmpty == 0 || written < 500) begin errors = errors + 1; $display("FAIL coverage"); end
        if (errors == 0) $display("PASS %0d words", read);
        $finish;
    end
endmodule
)";

// Returns the simulation's printed text, which is where the benches give their verdict; vvp's exit
// status is not looked at. A failed compile returns its messages instead, so the caller finds no
// PASS. The bench instantiates the FIFO by a fixed module name, so request.name must match it,
// along with width, depth and clocking.
std::string simulate(const test::TempFolder& folder, std::string_view bench, const FifoRequest& request) {
  folder.write("tb.v", bench);
  folder.write("fifo.v", FifoGenerator::fileText(request, "ice40"));
  const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", "fifo.v"}, folder.path());
  if (compiled.status != 0) return "compile: " + compiled.text;
  // With -n, a $stop ends the run instead of waiting at a prompt.
  return test::runTool("vvp", {"-n", "sim"}, folder.path()).text;
}

// The bench fills for 20 cycles, of which a depth of 16 accepts 16, then drains for 20. Its reset
// in mid-stream lasts 2 ns after a falling edge, while the next rising edge comes at 5 ns, so the
// FIFO must empty without a clock edge. In the random part cycle[9] swaps the chance of a read
// between 2/3 and 1/3 every 512 cycles, against 1/2 for a write, so the FIFO tends to drain and
// fill in turn.
TEST_F(FifoRealTools, OneClockMatchesTheReferenceQueue) {
  // The thresholds 3 and 2 are repeated as literals in the bench: almost_full from 13 words up (16
  // - 13 = 3), almost_empty up to 2 words. Change them in both places.
  const auto output = simulate(folder, oneClockBench, realFifo("fifo_8x16", 8, 16, false, 3, 2));
  // PASS is printed only at the bench's end with no errors counted. The absence of FAIL alone
  // would also accept a compile error or a run that stopped early.
  EXPECT_THAT(output, HasSubstr("PASS"));
  EXPECT_THAT(output, Not(HasSubstr("FAIL")));
}

// The clocks have periods of 7 and 11 ns, so their edges keep shifting against each other. Each
// word written is the count of words before it, which lets the reader check order and loss against
// its own count without a queue. Writing stops after 20000 ns, and the 3000 ns that follow give
// about 270 read edges for at most 64 words left.
TEST_F(FifoRealTools, TwoClocksLoseNothingAndKeepOrder) {
  const auto output = simulate(folder, twoClockBench, realFifo("fifo_16x64", 16, 64, true));
  EXPECT_THAT(output, HasSubstr("PASS"));
  EXPECT_THAT(output, Not(HasSubstr("FAIL")));
}

// Works in the project's folder, not the fixture's. Yosys reads the file from where add put it, so
// this shows that rx.v on disk synthesises by itself.
TEST_F(FifoRealTools, AddedToAProjectAndRemovedAgain) {
  test::ProjectOnDisk disk;
  auto added = FifoGenerator::add(realFifo("rx", 8, 512, true), disk.file, {"top"});
  ASSERT_TRUE(added);
  const auto synthesis = test::runTool("yosys", {"-q", "-p", "read_verilog src/fifos/rx.v; synth_ice40 -top rx"},
                                       disk.folder.path());
  EXPECT_EQ(synthesis.status, 0) << synthesis.text;
  // Removal starts from what add returned, hence the assertion on added before it.
  ASSERT_TRUE(FifoGenerator::remove("rx", *added));
  EXPECT_FALSE(disk.exists("src/fifos/rx.v"));
}

// The FIFOs the sheet states the speed of, in their documented use,
// rd_en = ~empty & ~busy with busy from the reader's logic: one clock on
// clk, two clocks on wr_clk and rd_clk, each clock reading its FIFO's own
// paths. They meet 48 MHz, the iCEBreaker's PLL clock, and what the sheet
// states; the flags' arithmetic kept them at 45 and 28 MHz.
TEST_F(FifoRealTools, DocumentedUseMeetsFortyEightMegahertzOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto& speeds = FifoGenerator::measuredSpeeds();
  // Guards the two indexed reads that follow. The order matters as well, one clock first and two
  // clocks second, and is asserted before anything is built.
  ASSERT_EQ(speeds.size(), 2u);
  const auto& one = speeds[0];
  const auto& two = speeds[1];
  ASSERT_TRUE(!one.separateClocks && two.separateClocks && one.device == "up5k" && two.device == "up5k");
  // The module names one and two are fixed by the instances in top.v, and the file names by the
  // read_verilog command below. Width and depth come from the measured entries, so the stated
  // speed and the built FIFO are of the same size.
  folder.write("one.v", FifoGenerator::fileText(realFifo("one", one.width, one.depth, false), "ice40"));
  folder.write("two.v", FifoGenerator::fileText(realFifo("two", two.width, two.depth, true), "ice40"));
  // The words leave folded to four bits on their own clocks: the part has 39 pins.
  ASSERT_TRUE(one.width == 8 && two.width == 16);
  // The ports come to 33 pins: 21 inputs, two folded words of 4 bits and 4 flags. Unfolded, the
  // words would take 24 pins and the total would be 49. The XOR keeps every data bit in use, and
  // the registers behind it let each read path end on its own clock.
  folder.write("top.v", R"(module top(input clk, input wr_clk, input rd_clk, input [15:0] d, input we, input busy_in,
           output reg [3:0] q1 = 0, output reg [3:0] q2 = 0, output [3:0] flags);
    reg busy1 = 0, busy2 = 0;
    always @(posedge clk) busy1 <= busy_in;
    always @(posedge rd_clk) busy2 <= busy_in;
    wire empty1, empty2;
    wire [7:0] w1;
    wire [15:0] w2;
    one u_one (.clk(clk), .reset(1'b0), .wr_en(we), .wr_data(d[7:0]), .full(flags[0]), .almost_full(flags[1]),
               .rd_en(~empty1 & ~busy1), .rd_data(w1), .empty(empty1), .almost_empty());
    two u_two (.wr_clk(wr_clk), .rd_clk(rd_clk), .reset(1'b0), .wr_en(we), .wr_data(d), .full(flags[2]),
               .almost_full(flags[3]), .rd_en(~empty2 & ~busy2), .rd_data(w2), .empty(empty2), .almost_empty());
    always @(posedge clk) q1 <= w1[3:0] ^ w1[7:4];
    always @(posedge rd_clk) q2 <= w2[3:0] ^ w2[7:4] ^ w2[11:8] ^ w2[15:12];
endmodule
)");
  const auto placed = test::placeOnUP5K(folder.path(), "read_verilog top.v one.v two.v", "top");
  ASSERT_TRUE(placed.built) << placed.log;
  // Without block RAMs the frequencies below would describe a design with no FIFO memory in it.
  EXPECT_GT(placed.uses("ICESTORM_RAM"), 0) << "the FIFOs' block RAMs were removed";
  // Both clocks of the two-clock FIFO are held to the same stated speed. Only the first pair
  // spells out its type, and the list's element type is deduced from it.
  for (const auto& [clock, stated] : {std::pair{"clk", one.mhz}, {"wr_clk", two.mhz}, {"rd_clk", two.mhz}}) {
    const auto fmax = placed.fmax(clock);
    // A clock without a reported frequency ends the test here, before the value is dereferenced.
    ASSERT_TRUE(fmax) << clock << "\n" << placed.log;
    EXPECT_GE(*fmax, 48.0) << clock;
    // Separate from the 48 MHz floor: with 52 stated, a result of 50 would pass the line above and
    // fail this one.
    EXPECT_GE(*fmax, stated) << clock << ": the sheet states more than the tools reach";
  }
}

}  // namespace
}  // namespace quarnel
