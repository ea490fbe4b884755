// The generated instrument cores under Icarus Verilog, Verilator's lint and
// yosys. Testbenches drive only the cores' outside pins; the host's side is
// decoded with the same functions the transports use.

#include "instruments/CaptureCore.hpp"
#include "readout/LAProtocol.hpp"
#include "instruments/LAReadout.hpp"
#include "instruments/VirtualInputCore.hpp"
#include "instruments/VirtualInputLayout.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quarnel {
namespace {

using TAP = LogicAnalyzerLayout::JTAG::TAP;
using Bytes = LAProtocol::Bytes;


// Compiles and runs a simulation; its printed lines.
std::vector<std::string> simulate(const test::TempFolder& folder, const std::vector<std::string>& files,
                                  const std::string& options = "") {
  // The 2>&1 belongs to iverilog, and vvp starts after a successful compile. A compile error
  // therefore comes back as ordinary lines, which the tests print when an expected line is
  // missing. With -n, a $stop ends vvp instead of waiting at its prompt.
  std::string command = "cd '" + folder.path().string() + "' && iverilog -g2005 -o sim " + options;
  for (const auto& file : files) command += " " + file;
  command += " 2>&1 && vvp -n sim";
  std::vector<std::string> lines;
  std::istringstream text(test::runShell(command, test::ShellErrors::leftAlone).output);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The words after `key` on every line that starts with it.
std::vector<std::vector<std::string>> fields(const std::vector<std::string>& lines, const std::string& key) {
  std::vector<std::vector<std::string>> found;
  for (const auto& line : lines) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first != key) continue;
    // The entry is added before its words are read, so a line that holds just the key, such as
    // "rearmed", still counts as one match with an empty list.
    found.emplace_back();
    for (std::string word; words >> word;) found.back().push_back(word);
  }
  return found;
}

// A hexadecimal text, most significant digit first, as LSB-first bytes.
Bytes hexBytes(const std::string& hex) {
  Bytes bytes;
  // Pairs are taken from the right end, and an odd digit count leaves a single digit for the last
  // byte: "1c5" gives 0xC5, then 0x01. An empty text gives no bytes. A pair that starts with x, an
  // undefined value in the simulation, makes stoul throw.
  for (auto end = hex.size(); end > 0; end = end >= 2 ? end - 2 : 0) {
    const auto start = end >= 2 ? end - 2 : 0;
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(start, end - start), nullptr, 16)));
    if (start == 0) break;
  }
  return bytes;
}

// The reverse of hexBytes: the last byte is written first, so the text reads like a Verilog %h
// value. Each byte gives two digits, so "1c5" comes back as "01c5".
std::string hexText(const Bytes& bytes) {
  std::string text;
  static constexpr char digits[] = "0123456789abcdef";
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) text += {digits[*it >> 4], digits[*it & 15]};
  return text;
}

// Describes a single probe lane from bit 0, which is what the window and layout checks below need.
// The arguments must repeat the WIDTH, ADDR and PRE that the bench gives the core.
LogicAnalyzerLayout layoutOf(std::int64_t width, std::int64_t addressBits, std::int64_t pre) {
  LogicAnalyzerLayout layout;
  layout.lanes = {{"count", 0, width}};
  layout.addressBits = addressBits;
  layout.preTrigger = pre;
  return layout;
}

// --- Capture core -----------------------------------------------------------

const char* coreBench = R"(`timescale 1ns/1ps
module tb;
    parameter ADDR = 6, PRE = 16, TRIG_LSB = 0, TRIG_W = 8, TRIG_MODE = 1, TRIG_VALUE = 100,
              DIV = 1, QUAL_LSB = 0, QUAL_W = 1, QUAL_MODE = 0, QUAL_VALUE = 0, ARM_AT = 10;
    reg clk = 1'b0;
    reg rclk = 1'b0;
    always #5 clk = ~clk;
    always #7 rclk = ~rclk;
    reg [15:0] count = 16'd0;
    always @(posedge clk) count <= count + 16'd1;
    reg arm = 1'b0;
    reg [ADDR-1:0] raddr = 0;
    wire [15:0] rdata;
    wire armed, done;
    wire [ADDR-1:0] trigger_addr;
    wire [ADDR:0] pre_count;
    quarnel_la_core #(.WIDTH(16), .ADDR(ADDR), .PRE(PRE), .TRIG_LSB(TRIG_LSB), .TRIG_W(TRIG_W),
        .TRIG_MODE(TRIG_MODE), .TRIG_VALUE(TRIG_VALUE), .DIV(DIV), .QUAL_LSB(QUAL_LSB), .QUAL_W(QUAL_W),
        .QUAL_MODE(QUAL_MODE), .QUAL_VALUE(QUAL_VALUE)) dut (
        .clk(clk), .probes(count), .rclk(rclk), .arm_toggle(arm), .raddr(raddr), .rdata(rdata),
        .armed(armed), .done_toggle(done), .trigger_addr(trigger_addr), .pre_count(pre_count));
    integer a;
    initial begin
        wait (count == ARM_AT);
        @(negedge rclk) arm = 1'b1;
        wait (done == 1'b1);
        // Arming again after the capture starts a new one; the flag flips once more.
        $display("status %0d %0d", trigger_addr, pre_count);
        for (a = 0; a < (1 << ADDR); a = a + 1) begin
            @(negedge rclk) raddr = a;
            @(negedge rclk);
            $display("mem %0d", rdata);
        end
        @(negedge rclk) arm = 1'b0;
        wait (armed == 1'b1);
        $display("rearmed");
        wait (done == 1'b0);
        $display("second");
        $finish;
    end
    initial begin
        #3000000 $display("timeout");
        $finish;
    end
endmodule
)";

// One run of the core bench: the fields up to qualValue become the bench's parameters, the last
// two are the expected outcome. The cases fill it by position, so a new field in the middle shifts
// the values after it. The mode numbers are those that holds() decodes.
struct CoreCase {
  std::string name;
  int addressBits, pre, triggerLSB, triggerWidth, triggerMode;
  std::uint64_t triggerValue;
  int div, qualLSB, qualWidth, qualMode;
  std::uint64_t qualValue;
  std::uint64_t expectedTrigger;  ///< the probe value of the trigger sample
  int expectedPre;
};

// The condition codes on a sample value and the one of the sample clock before.
bool holds(int mode, std::uint64_t now, std::uint64_t before, int lsb, int width, std::uint64_t value) {
  // Shifting a 64-bit value by 64 is undefined in C++, so the full width gets its own branch.
  const auto mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  // Both values are cut to the same field. For bit 5 alone, now = 32 gives a = 1 and before = 31
  // gives b = 0, which is a rising edge.
  const auto a = (now >> lsb) & mask, b = (before >> lsb) & mask;
  switch (mode) {
    // The wanted value is masked too, so bits beyond the field width do not count.
    case 1: return a == (value & mask);
    case 2: return a != (value & mask);
    // The edge modes look at bit 0 of the field, whatever its width.
    case 3: return (a & 1) && !(b & 1);
    case 4: return !(a & 1) && (b & 1);
    case 5: return a != b;
    // Mode 0 holds for any sample: as a trigger it fires at once, as a storage condition it keeps
    // everything.
    default: return true;
  }
}

class CaptureCoreRealTools : public ::testing::TestWithParam<CoreCase> {};

// Runs the core on a free-running counter, dumps its memory and puts the window in time order. As
// the probe is a counter, each stored value also tells when it was taken, so holds() can judge the
// trigger and storage decisions independently of the Verilog.
TEST_P(CaptureCoreRealTools, StoresTheWindowAroundTheTrigger) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  const auto& c = GetParam();
  test::TempFolder folder;
  folder.write("core.v", CaptureCore::moduleText());
  folder.write("tb.v", coreBench);
  std::string options;
  // iverilog's -P option overrides a parameter of the top module, so one bench text serves all
  // cases. The names must match the parameters of tb.
  const auto set = [&](const std::string& name, std::uint64_t v) { options += " -Ptb." + name + "=" + std::to_string(v); };
  set("ADDR", c.addressBits), set("PRE", c.pre), set("TRIG_LSB", c.triggerLSB), set("TRIG_W", c.triggerWidth);
  set("TRIG_MODE", c.triggerMode), set("TRIG_VALUE", c.triggerValue), set("DIV", c.div);
  set("QUAL_LSB", c.qualLSB), set("QUAL_W", c.qualWidth), set("QUAL_MODE", c.qualMode), set("QUAL_VALUE", c.qualValue);
  const auto lines = simulate(folder, {"tb.v", "core.v"}, options);
  const auto status = fields(lines, "status");
  const auto memory = fields(lines, "mem");
  // If the capture does not finish, the bench prints "timeout" and no status line. Stopping here
  // keeps the indexing below within bounds.
  ASSERT_EQ(status.size(), 1u) << testing::PrintToString(lines);
  ASSERT_EQ(memory.size(), std::size_t{1} << c.addressBits);

  // The bench prints the core's output pins directly, so the two fields that readWindow needs are
  // filled by hand instead of being decoded from a status word.
  LAProtocol::Status s;
  s.triggerAddress = std::stoll(status[0][0]);
  s.preCount = std::stoll(status[0][1]);
  const auto window = LAProtocol::readWindow(s, layoutOf(16, c.addressBits, c.pre));
  EXPECT_EQ(s.preCount, c.expectedPre);
  // The trigger and what follows it fill depth - pre places. With 64 words and pre = 16 that is
  // 48, and 16 earlier samples make the full 64.
  EXPECT_EQ(window.count, s.preCount + window.depth - c.pre);
  std::vector<std::uint64_t> samples;
  // The memory is a ring, so the oldest sample can lie at any address. With start 60 and depth 64,
  // sample 5 comes from address (60 + 5) % 64 = 1.
  for (std::int64_t i = 0; i < window.count; ++i)
    samples.push_back(std::stoull(memory[static_cast<std::size_t>((window.start + i) % window.depth)][0]));
  // preCount samples come before the trigger, so the trigger has exactly that index.
  const auto trigger = samples[static_cast<std::size_t>(s.preCount)];
  EXPECT_EQ(trigger, c.expectedTrigger);
  // The counter gains one per clock, so the sample clock before lies div lower. With div = 4 the
  // trigger 32 is compared with 28: bit 5 goes from 0 to 1, and the rising condition holds.
  EXPECT_TRUE(holds(c.triggerMode, trigger, trigger - c.div, c.triggerLSB, c.triggerWidth, c.triggerValue));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_TRUE(holds(c.qualMode, samples[i], samples[i] - c.div, c.qualLSB, c.qualWidth, c.qualValue)) << i;
    if (i < static_cast<std::size_t>(s.preCount)) {
      // The trigger must be the first match within the stored history, not just some match.
      EXPECT_FALSE(holds(c.triggerMode, samples[i], samples[i] - c.div, c.triggerLSB, c.triggerWidth, c.triggerValue))
          << "an earlier sample would have triggered: " << samples[i];
    }
    // Neighbours are exactly div apart when every sample is stored. "storeOnlyOdd" leaves out the
    // even values and steps by 2, so the strict rise checked next is what applies to it.
    if (i > 0 && c.qualMode == 0) { EXPECT_EQ(samples[i] - samples[i - 1], static_cast<std::uint64_t>(c.div)) << i; }
    if (i > 0) { EXPECT_GT(samples[i], samples[i - 1]) << i; }
  }
  // The bench sets arm back to 0 for the second capture and waits for done to return to 0. Both
  // signals work by their change, not by their level.
  EXPECT_EQ(fields(lines, "rearmed").size(), 1u);
  // The trigger value has to come round again for this. "deeper" matches one count in 65536, which
  // at 10 ns a clock is at most about 655 µs away and fits in the bench's limit of 3 ms.
  EXPECT_EQ(fields(lines, "second").size(), 1u);
}

// Expected values follow from the counter: bits 8 to 15 first differ from 0 at 256, bit 5 rises at
// 32 and falls at 64, bit 6 first changes at 64. Arming starts at count 10 and takes a few clocks,
// so the first sample is 13. The fourth-clock case has pre = 4 because 16 samples four clocks
// apart would need 64 clocks, more than there are before count 32. With pre = 63 of 64 words the
// trigger is the last sample.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CaptureCoreRealTools,
    ::testing::Values(CoreCase{"equals", 6, 16, 0, 8, 1, 100, 1, 0, 1, 0, 0, 100, 16},
                      CoreCase{"notEquals", 6, 16, 8, 8, 2, 0, 1, 0, 1, 0, 0, 256, 16},
                      CoreCase{"rising", 6, 16, 5, 1, 3, 0, 1, 0, 1, 0, 0, 32, 16},
                      CoreCase{"falling", 6, 16, 5, 1, 4, 0, 1, 0, 1, 0, 0, 64, 16},
                      CoreCase{"change", 6, 16, 6, 1, 5, 0, 1, 0, 1, 0, 0, 64, 16},
                      CoreCase{"risingEveryFourthClock", 6, 4, 5, 1, 3, 0, 4, 0, 1, 0, 0, 32, 4},
                      CoreCase{"storeOnlyOdd", 6, 16, 0, 8, 1, 101, 1, 0, 1, 1, 1, 101, 16},
                      CoreCase{"triggerInTheFirstSample", 6, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 13, 0},
                      CoreCase{"triggerInTheLastSample", 6, 63, 0, 8, 1, 200, 1, 0, 1, 0, 0, 200, 63},
                      CoreCase{"deeper", 8, 64, 0, 16, 1, 1000, 1, 0, 1, 0, 0, 1000, 64}),
    [](const auto& info) { return info.param.name; });

// --- JTAG readout through the own TAP -------------------------------------

const char* jtagBench = R"(`timescale 1ns/1ps
module tb;
    localparam ADDR = 6, DRW = 64;
    reg clk = 1'b0;
    always #5 clk = ~clk;
    reg [15:0] count = 16'd0;
    always @(posedge clk) count <= count + 16'd1;
    reg tck = 1'b0, tms = 1'b1, tdi = 1'b0;
    wire tdo, rclk, arm, armed, done;
    wire [ADDR-1:0] raddr, trigger_addr;
    wire [ADDR:0] pre_count;
    wire [15:0] rdata;
    quarnel_la_core #(.WIDTH(16), .ADDR(ADDR), .PRE(16), .TRIG_W(16), .TRIG_MODE(1), .TRIG_VALUE(64'd3000)) core (
        .clk(clk), .probes(count), .rclk(rclk), .arm_toggle(arm), .raddr(raddr), .rdata(rdata),
        .armed(armed), .done_toggle(done), .trigger_addr(trigger_addr), .pre_count(pre_count));
    quarnel_la_jtag #(.WIDTH(16), .ADDR(ADDR)) readout (
        .tck(tck), .tms(tms), .tdi(tdi), .tdo(tdo), .rclk(rclk), .arm_toggle(arm), .raddr(raddr),
        .rdata(rdata), .armed(armed), .done_toggle(done), .trigger_addr(trigger_addr), .pre_count(pre_count));

    reg [DRW-1:0] reply;
    reg [7:0] ir_reply;
    reg bit_out;
    integer i;
    // One TCK cycle; TDO is read before the rising edge, as an adapter does.
    task clock(input t, input d);
        begin tms = t; tdi = d; #20; bit_out = tdo; tck = 1'b1; #20; tck = 1'b0; end
    endtask
    task reset_tap;
        begin for (i = 0; i < 5; i = i + 1) clock(1'b1, 1'b0); clock(1'b0, 1'b0); end
    endtask
    task shift_ir(input [7:0] value);
        begin
            clock(1'b1, 1'b0); clock(1'b1, 1'b0); clock(1'b0, 1'b0); clock(1'b0, 1'b0);
            for (i = 0; i < 8; i = i + 1) begin clock(i == 7, value[i]); ir_reply[i] = bit_out; end
            clock(1'b1, 1'b0); clock(1'b0, 1'b0);
            $display("ir %h", ir_reply);
        end
    endtask
    task scan(input [8*8-1:0] label, input [DRW-1:0] value);
        begin
            clock(1'b1, 1'b0); clock(1'b0, 1'b0); clock(1'b0, 1'b0);
            for (i = 0; i < DRW; i = i + 1) begin clock(i == DRW - 1, value[i]); reply[i] = bit_out; end
            clock(1'b1, 1'b0); clock(1'b0, 1'b0);
            $display("%0s %h", label, reply);
        end
    endtask
    integer a, polls;
    initial begin
        reset_tap;
        shift_ir(8'hff);
        scan("bypass", 64'h0123456789abcdef);
        shift_ir(8'h32);
        scan("status", 64'd0);
        scan("arm", 64'd1);
        polls = 0;
        reply = 64'd0;
        while (reply[13] == 1'b0 && polls < 100) begin scan("poll", 64'd0); polls = polls + 1; end
        for (a = 0; a < (1 << ADDR); a = a + 1) scan("read", {48'd0, a[7:0], 8'd2});
        scan("read", 64'd0);
        scan("code15", 64'd15);
        scan("after15", 64'd0);
        reset_tap;
        scan("reset", 64'h0123456789abcdef);
        $finish;
    end
endmodule
)";

// The bench acts as the adapter and walks the TAP through its states with TMS. A scan's reply was
// captured before its own command took effect, so each answer belongs to the command before it;
// the checks below depend on that shift by one.
TEST(LAJTAGReadoutRealTools, OwnTapReadsStatusArmsAndPipelinesTheSamples) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  test::TempFolder folder;
  folder.write("core.v", CaptureCore::moduleText());
  folder.write("jtag.v", LAReadout::jtagModule(TAP::soft));
  folder.write("tb.v", jtagBench);
  const auto lines = simulate(folder, {"tb.v", "core.v", "jtag.v"});
  // A missing line gives empty bytes, so the check that uses it fails instead of reading past the
  // end.
  const auto reply = [&](const std::string& key, std::size_t n = 0) {
    const auto found = fields(lines, key);
    return n < found.size() ? hexBytes(found[n][0]) : Bytes{};
  };
  const auto ir = fields(lines, "ir");
  ASSERT_EQ(ir.size(), 2u) << testing::PrintToString(lines);
  // The JTAG standard fixes the two lowest captured instruction bits at 01, which lets a host find
  // the instruction register in a chain.
  EXPECT_EQ(ir[0][0], "01") << "Capture-IR loads 0x01";
  // The bypass bit is captured as 0 and comes out first, so the pattern returns shifted left by
  // one: 0x0123456789abcdef times 2 is 0x02468acf13579bde.
  EXPECT_EQ(hexText(reply("bypass")), "02468acf13579bde") << "one bypass bit between TDI and TDO";
  // No instruction is shifted in after the reset. The one loaded before was 0x32, so the same
  // doubled pattern shows that the reset itself changed the instruction.
  EXPECT_EQ(hexText(reply("reset")), "02468acf13579bde") << "Test-Logic-Reset selects BYPASS";

  const auto first = LAProtocol::findStatus(reply("status"), 64);
  ASSERT_TRUE(first.has_value()) << hexText(reply("status"));
  // The bench's scan has no other device in front, so the status begins at the first bit.
  EXPECT_EQ(first->offset, 0);
  EXPECT_EQ(first->status.width, 16);
  EXPECT_EQ(first->status.addressBits, 6);
  EXPECT_FALSE(first->status.armed);

  const auto polls = fields(lines, "poll");
  ASSERT_FALSE(polls.empty());
  // The bench polls until bit 13 of the reply is set or 100 polls have passed, so the last poll is
  // the one that can show the finished capture. If the limit was hit, the doneToggle check fails.
  const auto done = LAProtocol::decodeStatus(LAProtocol::word(hexBytes(polls.back()[0]), 0, 64));
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->doneToggle);
  const auto layout = layoutOf(16, 6, 16);
  EXPECT_TRUE(LAProtocol::checkLayout(layout, *done).has_value());

  std::vector<Bytes> replies;
  for (const auto& r : fields(lines, "read")) replies.push_back(hexBytes(r[0]));
  // The bench sends 64 read commands, one per address, and one more scan to fetch the last answer.
  ASSERT_EQ(replies.size(), 65u);
  EXPECT_TRUE(LAProtocol::decodeStatus(LAProtocol::word(replies[0], 0, 64)).has_value())
      << "the scan after a status command returns the status";
  // Because of the shift by one, address 0 arrives in replies[1] and address 63 in replies[64];
  // replies[0] still answers the last poll.
  const auto memory = LAProtocol::samplesFromReplies(replies, 16, 0);
  const auto window = LAProtocol::readWindow(*done, layout);
  EXPECT_EQ(done->preCount, 16);
  std::vector<std::uint64_t> samples;
  for (std::int64_t i = 0; i < window.count; ++i)
    samples.push_back(LAProtocol::word(memory[static_cast<std::size_t>((window.start + i) % window.depth)], 0, 16));
  // This also checks the address pipeline: a memory image shifted by one address would put 2999 or
  // 3001 here.
  EXPECT_EQ(samples[static_cast<std::size_t>(done->preCount)], 3000u);
  // The core stores every clock here, so the window must run without a gap, also where it wraps
  // from address 63 to 0.
  for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_EQ(samples[i], samples[i - 1] + 1) << i;

  EXPECT_TRUE(LAProtocol::decodeStatus(LAProtocol::word(reply("after15"), 0, 64)).has_value())
      << "code 15 leaves the next capture loading the status";
}

// --- UART readout -------------------------------------------------------------

const char* uartBench = R"(`timescale 1ns/1ps
module tb;
    localparam ADDR = 6, BIT = 100;
    reg clk = 1'b0;
    always #5 clk = ~clk;
    reg [11:0] count = 12'd0;
    always @(posedge clk) count <= count + 12'd1;
    reg rx = 1'b1;
    wire tx, arm, armed, done;
    wire [ADDR-1:0] raddr, trigger_addr;
    wire [ADDR:0] pre_count;
    wire [11:0] rdata;
    quarnel_la_core #(.WIDTH(12), .ADDR(ADDR), .PRE(16), .TRIG_W(12), .TRIG_MODE(1), .TRIG_VALUE(64'd2048)) core (
        .clk(clk), .probes(count), .rclk(clk), .arm_toggle(arm), .raddr(raddr), .rdata(rdata),
        .armed(armed), .done_toggle(done), .trigger_addr(trigger_addr), .pre_count(pre_count));
    quarnel_la_uart #(.WIDTH(12), .ADDR(ADDR), .CLK_HZ(100000000), .BAUD(10000000)) readout (
        .clk(clk), .rx(rx), .tx(tx), .arm_toggle(arm), .raddr(raddr), .rdata(rdata),
        .armed(armed), .done_toggle(done), .trigger_addr(trigger_addr), .pre_count(pre_count));
    integer i;
    task send(input [7:0] value, input stop);
        begin
            rx = 1'b0; #BIT;
            for (i = 0; i < 8; i = i + 1) begin rx = value[i]; #BIT; end
            rx = stop; #BIT;
            rx = 1'b1; #BIT;
        end
    endtask
    task read(input [23:0] address, input [23:0] n);
        begin
            send("R", 1'b1);
            send(address[7:0], 1'b1); send(address[15:8], 1'b1); send(address[23:16], 1'b1);
            send(n[7:0], 1'b1); send(n[15:8], 1'b1); send(n[23:16], 1'b1);
        end
    endtask
    // The host's receiver: every byte on tx at the middle of its bits.
    reg [7:0] value;
    integer j;
    always @(negedge tx) begin
        #(BIT + BIT / 2);
        for (j = 0; j < 8; j = j + 1) begin value[j] = tx; #BIT; end
        $display("byte %h", value);
    end
    task command(input [8*8-1:0] name);
        begin #(BIT * 150); $display("command %0s", name); end
    endtask
    initial begin
        #(BIT * 3);
        command("status"); send("S", 1'b1);
        command("badstop"); send("S", 1'b0);
        command("glitch"); rx = 1'b0; #(BIT / 4); rx = 1'b1; #(BIT * 12);
        command("arm"); send("A", 1'b1);
        #(BIT * 600);
        command("done"); send("S", 1'b1);
        command("wrap"); read(62, 3);
        command("none"); read(0, 0);
        command("all"); read(0, 64);
        #(BIT * 1400);
        command("end");
        $finish;
    end
endmodule
)";

// One bit lasts 100 ns and the design clock 10 ns, so the receiver has ten clocks per bit,
// matching CLK_HZ / BAUD. The core's read side runs on the same clock as its probes. The bench's
// own receiver prints each byte from tx, and the answers are sorted by the command printed before
// them.
TEST(LAUARTReadoutRealTools, AnswersStatusArmAndReadCommandsAtTheBaudRate) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  test::TempFolder folder;
  folder.write("core.v", CaptureCore::moduleText());
  folder.write("uart.v", LAReadout::uartModule());
  folder.write("tb.v", uartBench);
  std::map<std::string, Bytes> answers;
  std::string current;
  // The bench waits 150 bit times before it prints the next command name. An eight-byte status
  // takes 80 bit times at ten bits a byte, so its bytes are all filed under the right command.
  for (const auto& line : simulate(folder, {"tb.v", "core.v", "uart.v"})) {
    if (line.starts_with("command ")) current = line.substr(8);
    else if (line.starts_with("byte ")) answers[current].push_back(static_cast<std::uint8_t>(std::stoul(line.substr(5), nullptr, 16)));
  }
  // Indexing the map creates an empty entry for a command without an answer, so silence shows as
  // size 0.
  ASSERT_EQ(answers["status"].size(), 8u);
  const auto idle = LAProtocol::decodeStatus(LAProtocol::word(answers["status"], 0, 64));
  ASSERT_TRUE(idle.has_value());
  EXPECT_EQ(idle->width, 12);
  EXPECT_EQ(idle->addressBits, 6);
  EXPECT_TRUE(answers["badstop"].empty()) << "a byte with a low stop bit is dropped";
  // The bench pulls rx low for 25 ns, a quarter of a bit, so the line is high again at the 50 ns
  // middle of the start bit.
  EXPECT_TRUE(answers["glitch"].empty()) << "a start bit high again at its middle is ignored";
  EXPECT_TRUE(LAProtocol::checkAcknowledge(answers["arm"]).has_value());

  // After arming, the bench waits 600 bit times, or 6000 clocks. The 12-bit counter passes 2048
  // once in 4096 clocks, so the trigger and the 48 samples from it on fit in that wait.
  const auto done = LAProtocol::decodeStatus(LAProtocol::word(answers["done"], 0, 64));
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->doneToggle);
  EXPECT_EQ(done->preCount, 16);
  EXPECT_TRUE(answers["none"].empty()) << "a count of 0 gives no answer";

  const auto all = LAProtocol::splitSamples(answers["all"], 12, 64);
  ASSERT_TRUE(all.has_value()) << answers["all"].size();
  const auto wrapped = LAProtocol::splitSamples(answers["wrap"], 12, 3);
  ASSERT_TRUE(wrapped.has_value());
  // The read starts at address 62 with a count of 3, so it covers 62, 63 and 0. Comparing with the
  // full read works because no capture is armed between the two.
  EXPECT_EQ((*wrapped)[0], (*all)[62]);
  EXPECT_EQ((*wrapped)[1], (*all)[63]);
  EXPECT_EQ((*wrapped)[2], (*all)[0]) << "addresses wrap at the depth";

  const auto window = LAProtocol::readWindow(*done, layoutOf(12, 6, 16));
  std::vector<std::uint64_t> samples;
  for (std::int64_t i = 0; i < window.count; ++i)
    samples.push_back(LAProtocol::word((*all)[static_cast<std::size_t>((window.start + i) % window.depth)], 0, 12));
  EXPECT_EQ(samples[static_cast<std::size_t>(done->preCount)], 2048u);
  // The window runs from 2032 to 2095, clear of the counter's wrap at 4096, so a plain step of one
  // holds throughout.
  for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_EQ(samples[i], samples[i - 1] + 1) << i;
}

// --- Virtual-input core -------------------------------------------------------

const char* vinBench = R"(`timescale 1ns/1ps
module quarnel_vin_tb;
    localparam L = @L@;
    reg clk = 1'b0;
    reg clk_on = 1'b1;
    always #5 if (clk_on) clk = ~clk;
    reg tck = 1'b0, tdi = 1'b0, capture = 1'b0, shift = 1'b0, update = 1'b0, sel = 1'b1;
    wire [8:0] out;
    quarnel_vin dut (.clk(clk), .out(out));
    reg [L-1:0] reply;
    integer i;
    task pulse_tck; begin #20 tck = 1'b1; #20 tck = 1'b0; end endtask
    // Capture-DR, L shifts with TDO read before each edge, Update-DR.
    task scan(input [L-1:0] value);
        begin
            capture = 1'b1; pulse_tck; capture = 1'b0;
            shift = 1'b1;
            for (i = 0; i < L; i = i + 1) begin tdi = value[i]; reply[i] = dut.dr[0]; pulse_tck; end
            shift = 1'b0;
            update = 1'b1; pulse_tck; update = 1'b0;
        end
    endtask
    integer low = 0;
    always @(posedge clk) if (out[8] == 1'b0) low = low + 1;
    initial begin
        #100;
        scan({L{1'b0}}); $display("read %h", reply);
        $display("out %h", out);
        scan(@WRITE@); #300;
        scan({L{1'b0}}); $display("read %h", reply);
        $display("out %h low %0d", out, low);
        scan(@BADKEY@); #300;
        scan({L{1'b0}}); $display("read %h", reply);
        clk_on = 1'b0; #50;
        scan(@STOPPED@); #300;
        scan({L{1'b0}}); $display("read %h", reply);
        $display("out %h", out);
        $finish;
    end
endmodule
)";

// Builds a sized Verilog literal: the bytes 0x05, 0x01 with 9 bits give 9'h0105. Where the whole
// bytes hold more bits than the size, Verilog drops the upper ones.
std::string literalOf(const Bytes& image, std::int64_t bits) {
  return std::to_string(bits) + "'h" + hexText(image);
}

// The search starts again from the front after each replacement, so value must not contain key,
// and key must not be empty; otherwise the loop would not end.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, key.size(), value);
  return text;
}

// A scan returns what was captured at its start, so the bench follows each write with a scan of
// zeros to see the effect. The reads and outs below are in the order of the bench's $display
// calls, and a change there moves these indices.
TEST(VirtualInputCoreRealTools, WritesReadsBackPulsesAndWaitsForTheDesignClock) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  // Each input has a name, a width, a lowest bit and a default. Together they fill the nine output
  // bits: a in 0 to 3, b in 4 to 7 and c in bit 8.
  const std::vector<VirtualInputLayout::Input> inputs{{"a", 4, 0, 0xA}, {"b", 4, 4, 0x3}, {"c", 1, 8, 1}};
  const auto length = VirtualInputLayout::registerLength(inputs);
  ASSERT_EQ(length, 34);
  // c is written as 0 against its default 1 and also listed as a pulse, so the pulse shows as a
  // low on out[8].
  const auto write = VirtualInputLayout::registerImage({{"a", 5}, {"b", 0xC}, {"c", 0}}, {"c"}, inputs);
  auto badKey = VirtualInputLayout::registerImage({{"a", 1}}, {}, inputs);
  // Inverting byte 0 spoils the key and leaves the rest as a proper write of a = 1, so a refusal
  // comes from the key and not from the data.
  badKey[0] ^= 0xFF;
  const auto stopped = VirtualInputLayout::registerImage({{"a", 7}}, {}, inputs);
  std::string bench = replaced(vinBench, "@L@", std::to_string(length));
  bench = replaced(bench, "@WRITE@", literalOf(write, length));
  bench = replaced(bench, "@BADKEY@", literalOf(badKey, length));
  bench = replaced(bench, "@STOPPED@", literalOf(stopped, length));
  test::TempFolder folder;
  // The core gets its width and defaults from the same inputs that decode the replies; the 9 must
  // equal their total width.
  folder.write("vin.v", VirtualInputCore::text(9, VirtualInputCore::defaultBits(inputs)));
  folder.write("tb.v", bench);
  const auto lines = simulate(folder, {"tb.v", "vin.v"}, "-DQUARNEL_VIN_SIM");
  const auto reads = fields(lines, "read");
  const auto outs = fields(lines, "out");
  ASSERT_EQ(reads.size(), 4u) << testing::PrintToString(lines);
  // The bench prints out three times but reads four times, as it does not print out after the
  // write with the bad key.
  ASSERT_EQ(outs.size(), 3u);

  const auto initial = VirtualInputLayout::readback(hexBytes(reads[0][0]), inputs);
  EXPECT_EQ(initial.magic, 0x5C);
  EXPECT_EQ(initial.writes, 0);
  EXPECT_EQ(initial.values, (std::map<std::string, std::uint64_t>{{"a", 0xA}, {"b", 3}, {"c", 1}}));
  // The defaults side by side: c = 1, b = 3, a = 0xA, read from the top bit down.
  EXPECT_EQ(outs[0][0], "13a");

  const auto written = VirtualInputLayout::readback(hexBytes(reads[1][0]), inputs);
  // The reading scans shift in zeros and also pass Update-DR, yet they do not add to the count.
  EXPECT_EQ(written.writes, 1);
  EXPECT_EQ(written.values, (std::map<std::string, std::uint64_t>{{"a", 5}, {"b", 0xC}, {"c", 1}}))
      << "a pulsed input reads back as its default";
  // c is back at 1 after its pulse, b = 0xC and a = 5.
  EXPECT_EQ(outs[1][0], "1c5");
  // The words after "out" are the value, "low" and the count, so index 2 is the number of rising
  // clock edges that found out[8] at 0.
  EXPECT_EQ(outs[1][2], "1") << "the pulsed bit shows its written value for one design clock";

  const auto refused = VirtualInputLayout::readback(hexBytes(reads[2][0]), inputs);
  EXPECT_EQ(refused.writes, 1) << "a write with another key changes nothing";
  EXPECT_EQ(refused.values, written.values);

  const auto withoutClock = VirtualInputLayout::readback(hexBytes(reads[3][0]), inputs);
  // The count moves while clk stands still, so it counts accepted writes, not applied ones. A host
  // needs the values as well to know that a write took effect.
  EXPECT_EQ(withoutClock.writes, 2) << "the write is accepted";
  EXPECT_EQ(withoutClock.values, written.values) << "but without the design clock the values stay";
  EXPECT_EQ(outs[2][0], "1c5");
}

// --- Lint and synthesis -----------------------------------------------------

const char* primitiveStubs = R"(module JTAGG(output JTCK, output JTDI, output JSHIFT, output JUPDATE, output JRSTN,
    output JCE1, output JCE2, output JRTI1, output JRTI2, input JTDO1, input JTDO2);
endmodule
module BSCANE2 #(parameter JTAG_CHAIN = 1) (output TCK, output TDI, input TDO, output SEL, output CAPTURE,
    output SHIFT, output UPDATE, output RESET, output DRCK, output RUNTEST, output TMS);
endmodule
)";

// The stubs give the vendor primitives empty bodies so that their instances resolve. Each text is
// linted alone, as the three JTAG variants share one module name and could not be compiled
// together.
TEST(InstrumentCoresRealTools, EveryGeneratedModuleLintsClean) {
  QUARNEL_NEEDS_PROGRAMS("verilator");
  test::TempFolder folder;
  folder.write("stubs.v", primitiveStubs);
  const std::vector<std::pair<std::string, std::string>> modules{
      {"quarnel_la_core", CaptureCore::moduleText()},
      {"quarnel_la_jtag", LAReadout::jtagModule(TAP::primitive)},
      {"quarnel_la_jtag", LAReadout::jtagModule(TAP::soft)},
      {"quarnel_la_jtag", LAReadout::jtagModule(TAP::bscane2)},
      {"quarnel_la_uart", LAReadout::uartModule()},
      {"quarnel_vin", VirtualInputCore::text(9, std::vector<bool>(9, true))},
      {"quarnel_vin", VirtualInputCore::text(1, {true})}};
  // The second pass takes samples wider than 64 bits and a deep memory, which brings out width
  // mismatches that the default sizes can hide.
  for (const auto& parameters : {std::string(), std::string(" -GWIDTH=100 -GADDR=16")}) {
    for (std::size_t i = 0; i < modules.size(); ++i) {
      const auto& [name, text] = modules[i];
      // This module's width is set when its text is generated, so the parameter pass does not
      // apply to it.
      if (name == "quarnel_vin" && !parameters.empty()) continue;
      const auto file = "m" + std::to_string(i) + ".v";
      folder.write(file, text);
      // With -Wno-fatal a warning does not count as an error. Verilator marks its messages with %,
      // so the last grep keeps just those, and lines that mention the stubs are dropped first. No
      // output means no complaints.
      const auto output = test::runShell("cd '" + folder.path().string() + "' && verilator --lint-only " + file +
                                              " stubs.v --top-module " + name + parameters +
                                              " -Wno-fatal 2>&1 | grep -v stubs.v | grep '%' || true", test::ShellErrors::leftAlone).output;
      EXPECT_EQ(output, "") << name << parameters;
    }
  }
}

TEST(InstrumentCoresRealTools, CaptureMemoryMapsToBlockRAMOnIce40) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder folder;
  folder.write("core.v", CaptureCore::moduleText());
  // chparam has to come before synthesis, because the memory is mapped at the size set then. The
  // yosys log is thrown away and the cell count is taken from stat.txt.
  const auto output = test::runShell(
      "cd '" + folder.path().string() +
      "' && yosys -q -p 'read_verilog core.v; chparam -set WIDTH 32 -set ADDR 10 quarnel_la_core; "
      "synth_ice40 -top quarnel_la_core; tee -o stat.txt stat' >/dev/null 2>&1; grep SB_RAM40_4K stat.txt", test::ShellErrors::leftAlone).output;
  // The line is read as cell name, then count. If the memory was not mapped to block RAM, grep
  // finds nothing, the name stays empty and the count 0, and both checks fail.
  std::istringstream words(output);
  std::string cell;
  int count = 0;
  words >> cell >> count;
  EXPECT_EQ(cell, "SB_RAM40_4K") << output;
  EXPECT_EQ(count, 8) << "1024 samples of 32 bits fill eight 4-kbit blocks";
}

}  // namespace
}  // namespace quarnel
