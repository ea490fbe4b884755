#pragma once
// A folder that supports several boards the way small projects publish
// one: a top that includes every other design file, each board's PCF in
// boards/ and its macros in <board>-defines.sv, the real PLL beside a
// stand-in for boards without one, and a Makefile that reads a yosys
// script and picks the files by BOARD.

#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quarnel::test {

/// The PLL's stand-in for boards without one, and for simulation.
inline constexpr const char* dummyPllVerilog = R"(// For boards without a PLL, and for simulation.
module pll (
    input  wire clock_in,
    output wire clock_out,
    output wire locked
);
  assign clock_out = clock_in;
  assign locked = 1'b1;
endmodule
)";

inline void writeMultiBoardFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("top.sv", R"(`include "blink.sv"

module top (
    input  wire       clk_in,
    output wire [4:0] led
);
  wire clk;
  wire locked;
  pll clock (.clock_in(clk_in), .clock_out(clk), .locked(locked));
  blink #(.WIDTH(`BLINK_WIDTH)) blinker (.clk(clk), .run(locked), .led(led));
endmodule
)");
  write("blink.sv", R"(module blink #(
    parameter integer WIDTH = 24
) (
    input  wire       clk,
    input  wire       run,
    output wire [4:0] led
);
  reg [WIDTH-1:0] count = 0;
  always @(posedge clk) if (run) count <= count + 1'b1;
  assign led = count[WIDTH-1 -: 5];
endmodule
)");
  write("pll.sv", R"(// 12 MHz in, 24 MHz out (icepll -i 12 -o 24).
module pll (
    input  wire clock_in,
    output wire clock_out,
    output wire locked
);
  SB_PLL40_PAD #(
      .FEEDBACK_PATH("SIMPLE"),
      .DIVR(4'd0),
      .DIVF(7'd63),
      .DIVQ(3'd5),
      .FILTER_RANGE(3'd1)
  ) pll_i (
      .PACKAGEPIN(clock_in), .PLLOUTGLOBAL(clock_out), .LOCK(locked), .RESETB(1'b1), .BYPASS(1'b0));
endmodule
)");
  write("dummy-pll.sv", dummyPllVerilog);
  write("icebreaker-defines.sv", "`define BOARD_ICEBREAKER\n`define BLINK_WIDTH 25\n");
  write("icestick-defines.sv", "`define BOARD_ICESTICK\n`define BLINK_WIDTH 24\n");
  write("boards/icebreaker.pcf", R"(set_io clk_in 35
set_io led[0] 26
set_io led[1] 27
set_io led[2] 25
set_io led[3] 23
set_io led[4] 21
)");
  write("boards/icestick.pcf", R"(set_io clk_in 21
set_io led[0] 99
set_io led[1] 98
set_io led[2] 97
set_io led[3] 96
set_io led[4] 95
)");
  write("synth.ys", "synth_ice40 -top top -json top.json\n");
  write("Makefile", R"(BOARD ?= icebreaker

ifeq ($(BOARD),icebreaker)
PLL = pll.sv
DEVICE = --up5k --package sg48
else
PLL = dummy-pll.sv
DEVICE = --hx1k --package tq144
endif

top.json: top.sv blink.sv $(PLL) $(BOARD)-defines.sv
	yosys -p 'read_verilog -sv $(BOARD)-defines.sv top.sv $(PLL); script synth.ys'

top.asc: top.json boards/$(BOARD).pcf
	nextpnr-ice40 $(DEVICE) --json top.json --pcf boards/$(BOARD).pcf --asc top.asc

sim:
	iverilog -g2012 -o top_tb icestick-defines.sv top.sv dummy-pll.sv top_tb.sv
)");
}

}  // namespace quarnel::test
