/*
 * Writes a complete Verilog design below a TempFolder, each file from text held here. Two
 * fragments, the common ports and the SoC's instance behind its reset, are spliced into every top,
 * so a port renamed in one must be renamed in the other, in minisoc and in the PCFs. Macros tie
 * the sources together: a top has to be read before minisoc.v, and minisoc.v before minirv.v, or
 * an `error stops the reading. The third board is a separate step that writes only its own two
 * files, so it needs the same `at` as the call that wrote the SoC.
 */
#pragma once
// A folder shaped like a small RISC-V SoC as its authors publish it, with
// no project file: two boards' tops, each with its PCF, the iCEBreaker's
// top choosing the SoC's memory through a macro, sources whose guards
// demand a reading order that name order breaks, a file the CPU includes,
// a testbench, a wrapper for formal verification only and a piece for
// another vendor's part.

#include "common/SoCFolder.hpp"
#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quarnel::test {

// What every board's top has: the SoC's ports and the SoC after a reset.
inline constexpr const char* socBoardPorts = R"(    input  wire       clk,
    input  wire       ser_rx,
    output wire       ser_tx,
    output wire       flash_csb,
    output wire       flash_clk,
    output wire       flash_io0,
    input  wire       flash_io1,
)";
// The counter starts at 0 and resetn is the AND of its bits, so the SoC leaves reset after 63
// clock edges; counting then stops, which keeps the counter from wrapping back into reset. The
// text expects an 8-bit `leds` in the module around it, as a port or as a wire.
inline constexpr const char* socOnBoard = R"(  reg [5:0] reset_count = 6'd0;
  wire resetn = &reset_count;
  always @(posedge clk) if (!resetn) reset_count <= reset_count + 6'd1;
  minisoc soc (
      .clk(clk), .resetn(resetn), .ser_rx(ser_rx), .ser_tx(ser_tx), .flash_csb(flash_csb),
      .flash_clk(flash_clk), .flash_io0(flash_io0), .flash_io1(flash_io1), .leds(leds));
)";

inline void writeTwoBoardSoCFolder(TempFolder& folder, const std::filesystem::path& at) {
  // The text is a std::string because most files are joined from pieces; the
  // std::string(socBoardPorts) in them is needed, since a literal and a char pointer cannot be
  // added.
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  // The SoC's default memory and the UltraPlus one a board's top chooses.
  const std::string memoryPorts = R"( #(
    parameter integer WORDS = 256
) (
    input  wire        clk,
    input  wire [3:0]  wen,
    input  wire [7:0]  addr,
    input  wire [31:0] wdata,
    output reg  [31:0] rdata
);
)";
  // MINISOC_MEM must be set before minisoc.v tests for it, or the SoC silently gets its default
  // memory; the guard turns that into an error. The common ports end in a comma, so each top has
  // to add at least one port of its own. The red and green LEDs are active low: leds[5] = 1 drives
  // ledr_n to 0.
  write("icebreaker.v", R"(`ifdef MINISOC_V
`error "icebreaker.v must be read before minisoc.v!"
`endif

`define MINISOC_MEM ice40up5k_spram

module icebreaker (
)" + std::string(socBoardPorts) + R"(    output wire flash_io2,
    output wire flash_io3,
    output wire led1,
    output wire led2,
    output wire led3,
    output wire led4,
    output wire led5,
    output wire ledr_n,
    output wire ledg_n
);
  wire [7:0] leds;
)" + socOnBoard + R"(  assign {led5, led4, led3, led2, led1} = leds[4:0];
  assign ledr_n = !leds[5];
  assign ledg_n = !leds[6];
  assign flash_io2 = 1'b1;
  assign flash_io3 = 1'b1;
endmodule
)");
  // One pin for each of the top's 16 ports. Only this PCF has comments and blank lines, so it also
  // covers a reader's skipping of them.
  write("icebreaker.pcf", R"(# 12 MHz clock
set_io clk      35

# RS232
set_io ser_rx   6
set_io ser_tx   9

# SPI Flash
set_io flash_clk 15
set_io flash_csb 16
set_io flash_io0 14
set_io flash_io1 17
set_io flash_io2 12
set_io flash_io3 13

# LEDs (PMOD 2)
set_io led1 26
set_io led2 27
set_io led3 25
set_io led4 23
set_io led5 21

# Red and green LEDs
set_io ledr_n 11
set_io ledg_n 37
)");
  // Here `leds` is itself a port, so no wire is declared before the SoC's instance. The file
  // leaves MINISOC_MEM alone: read without icebreaker.v, the SoC falls back to minisoc_mem.
  write("hx8kdemo.v", R"(`ifdef MINISOC_V
`error "hx8kdemo.v must be read before minisoc.v!"
`endif

module hx8kdemo (
)" + std::string(socBoardPorts) + R"(    output wire [7:0] leds
);
)" + socOnBoard + R"(endmodule
)");
  // The LED port is a vector, so its pins are given bit by bit, and the pins are named by letter
  // and number instead of by number alone.
  write("hx8kdemo.pcf", R"(set_io leds[7] B5
set_io leds[6] B4
set_io leds[5] A2
set_io leds[4] A1
set_io leds[3] C5
set_io leds[2] C4
set_io leds[1] B3
set_io leds[0] C3
set_io ser_rx B10
set_io ser_tx B12
set_io flash_csb R12
set_io flash_clk R11
set_io flash_io0 P12
set_io flash_io1 P11
set_io clk J3
)");
  // MINIRV_REGS has to exist before minirv.v is read, as the CPU picks its register file by it;
  // the guard fires only when the CPU came first and nobody had set the macro. Name order does
  // just that, since minirv.v sorts before minisoc.v. The CPU stays in reset until the flash
  // reader reports ready.
  write("minisoc.v", R"(`ifndef MINIRV_REGS
`ifdef MINIRV_V
`error "minisoc.v must be read before minirv.v!"
`endif
`define MINIRV_REGS minisoc_regs
`endif

`ifndef MINISOC_MEM
`define MINISOC_MEM minisoc_mem
`endif

// Lets a board's top check that it is read first.
`define MINISOC_V

module minisoc #(
    parameter integer MEM_WORDS = 256
) (
)" + std::string(socBoardPorts) + R"(    input  wire       resetn,
    output wire [7:0] leds
);
  wire [7:0]  mem_addr;
  wire [31:0] mem_wdata;
  wire [31:0] mem_rdata;
  wire [3:0]  mem_wstrb;
  wire [7:0]  flash_byte;
  wire        flash_ready;
  wire [7:0]  cpu_out;
  minirv cpu (.clk(clk), .resetn(resetn && flash_ready), .mem_addr(mem_addr), .mem_wdata(mem_wdata),
              .mem_wstrb(mem_wstrb), .mem_rdata(mem_rdata), .in_byte(flash_byte ^ {7'd0, ser_rx}),
              .out_byte(cpu_out));
  `MINISOC_MEM #(
      .WORDS(MEM_WORDS)
  ) memory (
      .clk(clk), .wen(mem_wstrb), .addr(mem_addr), .wdata(mem_wdata), .rdata(mem_rdata));
  flash_reader flash (.clk(clk), .reset(!resetn), .csb(flash_csb), .sck(flash_clk), .mosi(flash_io0),
                      .miso(flash_io1), .data(flash_byte), .ready(flash_ready));
  uart_sender uart (.clk(clk), .start(mem_wstrb[0]), .data(cpu_out), .tx(ser_tx));
  assign leds = cpu_out;
endmodule

module minisoc_regs (
    input  wire       clk,
    input  wire       wen,
    input  wire [3:0] waddr,
    input  wire [3:0] raddr,
    input  wire [7:0] wdata,
    output wire [7:0] rdata
);
  reg [7:0] file [0:15];
  always @(posedge clk) if (wen) file[waddr] <= wdata;
  assign rdata = file[raddr];
endmodule

module minisoc_mem)" + memoryPorts + R"(  reg [31:0] memory [0:WORDS-1];
  always @(posedge clk) begin
    rdata <= memory[addr];
    if (|wen) memory[addr] <= wdata;
  end
endmodule
)");
  // Shares its parameter and ports with minisoc_mem because the SoC instantiates either through
  // one macro. They differ in writing: with wen = 4'b0001 this one changes only the low byte,
  // while minisoc_mem replaces the whole word.
  write("ice40up5k_spram.v", R"(// The SoC's memory on the UltraPlus: one word a cycle.
module ice40up5k_spram)" + memoryPorts + R"(  reg [31:0] words [0:WORDS-1];
  integer lane;
  always @(posedge clk) begin
    for (lane = 0; lane < 4; lane = lane + 1)
      if (wen[lane]) words[addr][8*lane +: 8] <= wdata[8*lane +: 8];
    rdata <= words[addr];
  end
endmodule
)");
  // A step takes two clocks: in the one with phase set, the sum goes to register pc and to
  // out_byte, and pc and mem_addr move on. Both register files write on the clock and read without
  // one, so the timing is the same with or without MINIRV_REGS.
  write("minirv.v", R"(// A CPU small enough for a test: it adds what it reads to its registers.
`define MINIRV_V

`include "minirv_alu.v"

module minirv (
    input  wire        clk,
    input  wire        resetn,
    output reg  [7:0]  mem_addr = 8'd0,
    output wire [31:0] mem_wdata,
    output reg  [3:0]  mem_wstrb = 4'd0,
    input  wire [31:0] mem_rdata,
    input  wire [7:0]  in_byte,
    output reg  [7:0]  out_byte = 8'd0
);
  reg [3:0] pc = 4'd0;
  reg       phase = 1'b0;
  wire [7:0] reg_value;
  wire [7:0] sum;
  minirv_alu alu (.a(reg_value), .b(mem_rdata[7:0] ^ in_byte), .y(sum));
`ifdef MINIRV_REGS
  `MINIRV_REGS regs (.clk(clk), .wen(phase), .waddr(pc), .raddr(pc), .wdata(sum), .rdata(reg_value));
`else
  reg [7:0] file [0:15];
  always @(posedge clk) if (phase) file[pc] <= sum;
  assign reg_value = file[pc];
`endif
  assign mem_wdata = {24'd0, sum};
  always @(posedge clk) begin
    if (!resetn) begin
      pc <= 4'd0;
      phase <= 1'b0;
      mem_wstrb <= 4'd0;
    end else begin
      phase <= !phase;
      mem_wstrb <= phase ? 4'b0001 : 4'b0000;
      if (phase) begin
        pc <= pc + 4'd1;
        mem_addr <= mem_addr + 8'd1;
        out_byte <= sum;
      end
    end
  end
endmodule
)");
  // Reaches the design through the `include in minirv.v; read as a source of its own as well, it
  // would define the module twice. The sum keeps 8 bits: 200 + 100 gives 44.
  write("minirv_alu.v", R"(module minirv_alu (
    input  wire [7:0] a,
    input  wire [7:0] b,
    output wire [7:0] y
);
  assign y = a + b;
endmodule
)");
  // minisoc connects this module's ports by name and feeds its reset with !resetn, so it is active
  // high, unlike the CPU's.
  write("flash_reader.v", flashReaderVerilog);
  write("uart_sender.v", uartSenderVerilog);
  // Half a period of 41.667 ns gives the 12 MHz of the board's clock; the 1 ps precision keeps the
  // fraction. The run ends after 200 µs, about 2400 clocks, well past the 63 of the reset.
  write("icebreaker_tb.v", R"(`timescale 1 ns / 1 ps
module icebreaker_tb;
  reg clk = 1'b0;
  always #41.667 clk = !clk;
  wire ser_tx, flash_csb, flash_clk, flash_io0, flash_io2, flash_io3, led1, led2, led3, led4, led5, ledr_n, ledg_n;
  icebreaker dut (.clk(clk), .ser_rx(1'b1), .ser_tx(ser_tx), .flash_csb(flash_csb), .flash_clk(flash_clk),
                  .flash_io0(flash_io0), .flash_io1(1'b0), .flash_io2(flash_io2), .flash_io3(flash_io3),
                  .led1(led1), .led2(led2), .led3(led3), .led4(led4), .led5(led5), .ledr_n(ledr_n), .ledg_n(ledg_n));
  initial begin
    $dumpfile("icebreaker_tb.vcd");
    $dumpvars(0, icebreaker_tb);
    #200000 $finish;
  end
endmodule
)");
  // No board's top and no part of the SoC instantiates this module, so a build for either board
  // has to leave the file out, with its BUFG cell.
  write("arty_clock.v", R"(// The clock buffer of the SoC's port to the Arty.
module arty_clock (
    input  wire clk_in,
    output wire clk
);
  BUFG buffer (.I(clk_in), .O(clk));
endmodule
)");
  // Without FORMAL the file defines nothing; otherwise it would add a module that nobody
  // instantiates, one more candidate for the top. Reset is tied off, so the property rests on
  // mem_wstrb's initial value of 0.
  write("minirv_formal.v", R"(`ifdef FORMAL
module minirv_formal (
    input wire clk
);
  wire [7:0]  addr;
  wire [31:0] wdata;
  wire [3:0]  wstrb;
  wire [7:0]  out;
  minirv dut (.clk(clk), .resetn(1'b1), .mem_addr(addr), .mem_wdata(wdata), .mem_wstrb(wstrb),
              .mem_rdata(32'd0), .in_byte(8'd0), .out_byte(out));
  always @(posedge clk) assert property (wstrb == 4'b0000 || wstrb == 4'b0001);
endmodule
`endif
)");
}

/// A third board's top and PCF beside the two, as the SoC's authors add
/// one: the UPduino, an UltraPlus like the iCEBreaker on other pins.
inline void addUPduinoBoard(TempFolder& folder, const std::filesystem::path& at) {
  // By name this file sorts after minisoc.v, so name order trips its guard too. The LEDs are
  // driven inverted: leds[2:0] = 3'b001 gives led_r = 0 and the other two 1.
  folder.write((at / "upduino.v").string(), R"(`ifdef MINISOC_V
`error "upduino.v must be read before minisoc.v!"
`endif

module upduino (
)" + std::string(socBoardPorts) + R"(    output wire led_r,
    output wire led_g,
    output wire led_b
);
  wire [7:0] leds;
)" + socOnBoard + R"(  assign {led_b, led_g, led_r} = ~leds[2:0];
endmodule
)");
  // Clock and flash pins match the iCEBreaker's; the serial and LED pins differ. flash_io2 and
  // flash_io3 have no line because this top has no such ports.
  folder.write((at / "upduino.pcf").string(), R"(set_io clk 35
set_io ser_rx 28
set_io ser_tx 38
set_io flash_csb 16
set_io flash_clk 15
set_io flash_io0 14
set_io flash_io1 17
set_io led_r 41
set_io led_g 39
set_io led_b 40
)");
}

}  // namespace quarnel::test
