#pragma once
// Folders in the shapes public designs give their Makefiles, each small
// enough for a test: a default given with ifndef, a placer left on its own
// package, and two SoCs as their repositories lay them out (the iCESugar's
// icicle, a RISC-V SoC that boots from the SPI flash on every board but
// one; iceZ0mb1e, a Z80 SoC whose TARGET picks one of five boards), their
// CPUs replaced by stand-ins that keep the Makefiles' shapes.

#include "common/IcicleFolder.hpp"
#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::test {

/// A Makefile that gives PLATFORM a default only where none is given
/// (ifndef) and picks the top's file and pins by it.
inline void writeDefaultPlatformFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(ifndef PLATFORM
PLATFORM = y
endif

ifeq ($(PLATFORM),y)
  TOP_FILE = top_y.v
  PCF      = pins_y.pcf
else
  TOP_FILE = top_other.v
  PCF      = pins_other.pcf
endif

all: top.bin

top.json: $(TOP_FILE) counter.v
	yosys -q -p 'synth_ice40 -top top -json $@' $(TOP_FILE) counter.v

top.asc: top.json $(PCF)
	nextpnr-ice40 --up5k --package sg48 --json $< --pcf $(PCF) --asc $@

top.bin: top.asc
	icepack $< $@
)");
  write("counter.v", R"(module counter #(parameter WIDTH = 8) (
    input  wire             clk,
    output reg  [WIDTH-1:0] count = 0
);
  always @(posedge clk) count <= count + 1'b1;
endmodule
)");
  write("top_y.v", R"(// The y platform: three LEDs from a 24-bit counter.
module top (
    input  wire       clk,
    output wire [2:0] led
);
  wire [23:0] count;
  counter #(.WIDTH(24)) counter_i (.clk(clk), .count(count));
  assign led = count[23:21];
endmodule
)");
  write("top_other.v", R"(// Any other platform: one LED from an 8-bit counter.
module top (
    input  wire clk,
    output wire blink
);
  wire [7:0] count;
  counter counter_i (.clk(clk), .count(count));
  assign blink = count[7];
endmodule
)");
  write("pins_y.pcf", "set_io clk 35\nset_io led[0] 39\nset_io led[1] 40\nset_io led[2] 41\n");
  write("pins_other.pcf", "set_io clk 35\nset_io blink 39\n");
}

/// nesl's shape: a Makefile that gives nextpnr --hx8k and no package,
/// whose pins are those of the package nextpnr takes then (ct256).
inline void writeDefaultPackageFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(PROJ = blink

all: $(PROJ).bin

$(PROJ).json: $(PROJ).v
	yosys -q -p 'synth_ice40 -top top -json $@' $<

$(PROJ).asc: $(PROJ).json $(PROJ).pcf
	nextpnr-ice40 --hx8k --json $< --pcf $(PROJ).pcf --asc $@

$(PROJ).bin: $(PROJ).asc
	icepack $< $@
)");
  write("blink.v", R"(module top (
    input  wire       clk,
    output wire [1:0] led
);
  reg [22:0] count = 0;
  always @(posedge clk) count <= count + 1'b1;
  assign led = count[22:21];
endmodule
)");
  write("blink.pcf", "set_io clk J3\nset_io led[0] C5\nset_io led[1] B4\n");
}

/// The iCESugar's icicle: BOARD (icesugar by default) includes
/// boards/$(BOARD).mk, the Makefile makes defines.sv from the board's
/// defines and pll.sv with icepll; the SoC reads its program from the SPI
/// flash where the board's defines say SPI_FLASH, else from progmem.hex,
/// which the Makefile builds from the program, under `ifndef SPI_FLASH.
inline void writeIcesugarIcicleFolder(TempFolder& folder, const std::filesystem::path& at) {
  // The core and the flash reader of the iCEBreaker's icicle; its build's own files go.
  writeIcicleFolder(folder, at);
  for (const char* path : {"icicle.ys", "dummy-pll.sv", "top_tb.sv", "boards/icebreaker.pcf"})
    std::filesystem::remove(folder.path() / at / path);
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(BOARD ?= icesugar
PLL    = pll.sv
SRC    = top.sv rtl/icicle.sv rtl/rv32.sv rtl/spi_flash.sv $(PLL)

include boards/$(BOARD).mk

all: top.bin

$(PLL):
	icepll -q -i $(FREQ_OSC) -o $(FREQ_PLL) -p -m -f $@

defines.sv: boards/$(BOARD)-defines.sv
	cp boards/$(BOARD)-defines.sv defines.sv

progmem.hex: progmem.c
	python3 tools/hex.py progmem.c > $@

top.json: defines.sv $(SRC)
	yosys -q -p 'read_verilog -sv defines.sv $(SRC); synth_ice40 -top top -json $@'

top.asc: top.json $(PCF)
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $< --pcf $(PCF) --freq $(FREQ_PLL) --asc $@

top.bin: top.asc
	icepack $< $@

.PHONY: all
)");
  for (const auto* board : {"icesugar", "icebreaker", "upduino"})
    write((std::string("boards/") + board + ".mk").c_str(),
          std::string("DEVICE   = up5k\nPACKAGE  = sg48\nFREQ_OSC = 12\nFREQ_PLL = 24\nPCF      = boards/") + board + ".pcf\n");
  write("boards/icesugar-defines.sv", "`define SPI_FLASH\n`define LED_ACTIVE_LOW\n");
  write("boards/icebreaker-defines.sv", "`define SPI_FLASH\n");
  // The UPduino's flash holds the bitstream alone: its program is in block RAM.
  write("boards/upduino-defines.sv", "`define LED_ACTIVE_LOW\n");
  write("boards/icesugar.pcf", "set_io clk 35\nset_io flash_clk 15\nset_io flash_csn 16\nset_io flash_io[0] 14\n"
                               "set_io flash_io[1] 17\nset_io leds[0] 40\nset_io leds[1] 39\nset_io leds[2] 41\n");
  write("boards/icebreaker.pcf", "set_io clk 35\nset_io flash_clk 15\nset_io flash_csn 16\nset_io flash_io[0] 14\n"
                                 "set_io flash_io[1] 17\nset_io leds[0] 26\nset_io leds[1] 27\nset_io leds[2] 25\n");
  write("boards/upduino.pcf", "set_io clk 35\nset_io flash_clk 15\nset_io flash_csn 16\nset_io flash_io[0] 14\n"
                              "set_io flash_io[1] 17\nset_io leds[0] 41\nset_io leds[1] 40\nset_io leds[2] 39\n");
  write("progmem.c", "// The program the block RAM holds where the board boots from no flash.\n"
                     "unsigned int program[] = {0x13, 0x13, 0x13};\n");
  write("tools/hex.py", "import re, sys\nfor word in re.findall(r'0x([0-9a-fA-F]+)', open(sys.argv[1]).read()):\n"
                        "    print(word.rjust(8, '0'))\n");
  write("top.sv", R"(module top (
    input  wire       clk,
    output wire       flash_clk,
    output wire       flash_csn,
    inout  wire [1:0] flash_io,
    output wire [2:0] leds
);
  wire pll_clk;
  wire locked;
  pll pll_i (.clock_in(clk), .clock_out(pll_clk), .locked(locked));
  wire [2:0] lit;
  icicle soc (.clk(pll_clk), .resetn(locked), .flash_clk(flash_clk), .flash_csn(flash_csn), .flash_io(flash_io),
              .leds(lit));
`ifdef LED_ACTIVE_LOW
  assign leds = ~lit;
`else
  assign leds = lit;
`endif
endmodule
)");
  write("rtl/icicle.sv", R"(// The SoC: the core runs on the words its program memory gives.
module icicle (
    input  wire       clk,
    input  wire       resetn,
    output wire       flash_clk,
    output wire       flash_csn,
    inout  wire [1:0] flash_io,
    output wire [2:0] leds
);
  wire [31:0] instr;
  wire        ready;
  wire [4:0]  lit;
  assign leds = lit[2:0];
`ifndef SPI_FLASH
  reg [31:0] progmem [0:255];
  reg [7:0]  pc = 8'd0;
  initial $readmemh("progmem.hex", progmem);
  always @(posedge clk) pc <= pc + 8'd1;
  assign instr = progmem[pc];
  assign ready = 1'b1;
  assign flash_clk = 1'b0;
  assign flash_csn = 1'b1;
  assign flash_io = 2'bzz;
`else
  wire [7:0] data;
  spi_flash flash (.clk(clk), .resetn(resetn), .flash_clk(flash_clk), .flash_csn(flash_csn), .flash_io(flash_io),
                   .data(data), .ready(ready));
  assign instr = {24'd0, data};
`endif
  rv32 cpu (.clk(clk), .resetn(resetn && ready), .instr(instr), .leds(lit));
endmodule
)");
}

/// iceZ0mb1e's shape: TARGET (icesugar) picks, in one of five ifeq
/// branches, the top file of its board (each declares the module top),
/// its pin map and its part.
inline void writeIceZ0mb1eFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const std::string& path, const std::string& text) { folder.write((at / path).string(), text); };
  struct Target {
    std::string name, device, package, pins;
  };
  const std::vector<Target> targets{
      {"icesugar", "up5k", "sg48", "set_io clk 35\nset_io led_r 40\nset_io led_g 41\nset_io led_b 39\nset_io uart_tx 6\n"},
      {"upduino", "up5k", "sg48", "set_io clk 35\nset_io led_r 41\nset_io led_g 39\nset_io led_b 40\nset_io uart_tx 38\n"},
      {"hx1k", "hx1k", "tq144", "set_io clk 21\nset_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\nset_io uart_tx 8\n"},
      {"hx8k", "hx8k", "ct256", "set_io clk J3\nset_io led[0] B5\nset_io led[1] B4\nset_io led[2] A2\nset_io uart_tx C5\n"},
      {"tinybx", "lp8k", "cm81", "set_io clk B2\nset_io led[0] B3\nset_io led[1] C3\nset_io led[2] C4\nset_io uart_tx A2\n"}};
  std::string makefile = "TARGET = icesugar\nSRC = rtl/iceZ0mb1e.v rtl/tv80_core.v\n\n";
  for (const auto& target : targets) {
    makefile += "ifeq ($(TARGET)," + target.name + ")\n  TOP     = top/" + target.name + ".v\n  PCF     = pinmap/" +
                target.name + ".pcf\n  DEVICE  = " + target.device + "\n  PACKAGE = " + target.package + "\nendif\n";
    write("pinmap/" + target.name + ".pcf", target.pins);
    const bool rgb = target.device == "up5k";
    write("top/" + target.name + ".v",
          "// The " + target.name + "'s top: its clock, " + (rgb ? "the RGB LED" : "three LEDs") + " and the UART.\n" +
              "module top (\n    input  wire clk,\n" +
              (rgb ? "    output wire led_r,\n    output wire led_g,\n    output wire led_b,\n"
                   : "    output wire [2:0] led,\n") +
              "    output wire uart_tx\n);\n  wire [7:0] port;\n  iceZ0mb1e soc (.clk(clk), .port(port));\n" +
              (rgb ? "  assign {led_b, led_g, led_r} = ~port[2:0];\n" : "  assign led = port[2:0];\n") +
              "  assign uart_tx = port[7];\nendmodule\n");
  }
  makefile += R"(
all: iceZ0mb1e.bin

iceZ0mb1e.json: $(TOP) $(SRC)
	yosys -q -p 'synth_ice40 -top top -json $@' $(TOP) $(SRC)

iceZ0mb1e.asc: iceZ0mb1e.json $(PCF)
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --pcf $(PCF) --json $< --asc $@

iceZ0mb1e.bin: iceZ0mb1e.asc
	icepack $< $@
)";
  write("Makefile", makefile);
  write("rtl/iceZ0mb1e.v", R"(module iceZ0mb1e (
    input  wire       clk,
    output wire [7:0] port
);
  tv80_core cpu (.clk(clk), .port(port));
endmodule
)");
  write("rtl/tv80_core.v", R"(// A stand-in for the Z80 core: it counts on its port.
module tv80_core (
    input  wire       clk,
    output reg  [7:0] port = 8'd0
);
  always @(posedge clk) port <= port + 8'd1;
endmodule
)");
}

}  // namespace quarnel::test
