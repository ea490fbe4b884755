#pragma once
// Folders whose Makefile makes a source the design needs or picks the
// design's top, pins and part in a branch of its own variable, written
// in the shapes published projects use: an SoC whose top includes the PLL
// that icepll makes, a table module that a script generates (by a
// pattern rule, a rule named by a variable, or a plain one), a Z80 SoC
// that builds for one of two boards by its TARGET, and a Tang Nano 9K
// blinky built with nextpnr-himbaechel.

#include "common/IcicleFolder.hpp"
#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quarnel::test {

/// The icicle folder whose top.sv includes the pll.sv its Makefile makes,
/// as its yosys script and simulation read top.sv alone for it.
inline void writeIcicleIncludingFolder(TempFolder& folder, const std::filesystem::path& at) {
  writeIcicleFolder(folder, at);
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  auto top = folder.read((at / "top.sv").string());
  write("top.sv", "`include \"pll.sv\"\n\n" + top);
  auto script = folder.read((at / "icicle.ys").string());
  script.replace(script.find(" pll.sv"), 7, "");
  write("icicle.ys", script);
  auto makefile = folder.read((at / "Makefile").string());
  makefile.replace(makefile.find(" dummy-pll.sv"), 13, "");
  write("Makefile", makefile);
}

/// How the Makefile names the table it generates; `buildFolder` is a
/// pattern rule that makes it in the folder's own build/, as Quarnel's.
enum class TableRule { pattern, variable, plain, buildFolder };

/// A design whose top instantiates lut_table, which no file of the folder
/// declares: gen/lut_table.py prints it, and the Makefile's rule makes it.
inline void writeGeneratedTableFolder(TempFolder& folder, const std::filesystem::path& at, TableRule rule) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("top.v", R"(module top (
    input  wire       CLK,
    input  wire [3:0] SW,
    output wire [3:0] LED
);
  lut_table table_i (.clk(CLK), .address(SW), .value(LED));
endmodule
)");
  write("gen/lut_table.py", R"py(# Prints the table module: each entry the square of its address.
print("module lut_table(input clk, input [3:0] address, output reg [3:0] value);")
print("  always @(posedge clk)")
print("    case (address)")
for a in range(16):
    print(f"      4'd{a}: value <= 4'd{(a * a) % 16};")
print("    endcase")
print("endmodule")
)py");
  write("icebreaker.pcf", "set_io CLK 35\nset_io SW[0] 10\nset_io SW[1] 9\nset_io SW[2] 19\nset_io SW[3] 20\n"
                          "set_io LED[0] 26\nset_io LED[1] 27\nset_io LED[2] 25\nset_io LED[3] 23\n");
  std::string made, target;
  switch (rule) {
    case TableRule::pattern:
      made = "BUILDDIR = out\nTABLE = $(BUILDDIR)/lut_table.v\n";
      target = "$(BUILDDIR)/%.v: gen/%.py\n\tmkdir -p $(BUILDDIR)\n\tpython3 $< > $@\n";
      break;
    case TableRule::buildFolder:
      made = "BUILD = build\nTABLE = $(BUILD)/lut_table.v\n";
      target = "$(BUILD)/%.v: gen/%.py\n\tmkdir -p $(BUILD)\n\tpython3 $< > $@\n";
      break;
    case TableRule::variable:
      made = "TABLE = lut_table.v\n";
      target = "$(TABLE): gen/lut_table.py\n\tpython3 $< > $@\n";
      break;
    case TableRule::plain:
      made = "TABLE = lut_table.v\n";
      target = "lut_table.v: gen/lut_table.py\n\tpython3 gen/lut_table.py > lut_table.v\n";
      break;
  }
  write("Makefile", made + R"(SRC = top.v $(TABLE)

all: top.bin

)" + target + R"(
top.json: $(SRC)
	yosys -q -p 'synth_ice40 -top top -json $@' $(SRC)

top.asc: top.json icebreaker.pcf
	nextpnr-ice40 --up5k --package sg48 --json $< --pcf icebreaker.pcf --asc $@

top.bin: top.asc
	icepack $< $@
)");
}

/// A Z80 SoC for two boards: TARGET (icesugar by default) picks the top
/// file, its pin map and the part in an ifeq branch of its own; both tops
/// declare the module top, and the simulation reads the chosen one.
inline void writeTargetBranchFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(TARGET = icesugar
SRC = rtl/soc.v rtl/z80.v

ifeq ($(TARGET),icesugar)
  TOP     = top/icesugar.v
  PINMAP  = pinmap/icesugar.pcf
  FPGA    = up5k
  FPGAPKG = sg48
endif
ifeq ($(TARGET),hx1k)
  TOP     = top/hx1k.v
  PINMAP  = pinmap/hx1k.pcf
  FPGA    = hx1k
  FPGAPKG = tq144
endif

all: soc.bin

soc.json: $(TOP) $(SRC)
	yosys -q -p 'synth_ice40 -top top -json $@' $(TOP) $(SRC)

soc.asc: soc.json $(PINMAP)
	nextpnr-ice40 --$(FPGA) --package $(FPGAPKG) --pcf $(PINMAP) --json $< --asc $@

soc.bin: soc.asc
	icepack $< $@

sim: tb/soc_tb.v
	iverilog -o soc_tb.vvp tb/soc_tb.v $(TOP) $(SRC)
	vvp soc_tb.vvp
)");
  write("top/icesugar.v", R"(// The iCESugar: its 12 MHz clock, the RGB LED and the UART.
module top (
    input  wire clk,
    output wire led_r,
    output wire led_g,
    output wire led_b,
    output wire tx
);
  wire [2:0] leds;
  soc soc_i (.clk(clk), .leds(leds), .tx(tx));
  assign {led_b, led_g, led_r} = ~leds;
endmodule
)");
  write("top/hx1k.v", R"(// The iCEstick: its 12 MHz clock, three of the LEDs and the UART.
module top (
    input  wire clk,
    output wire [2:0] led,
    output wire tx
);
  soc soc_i (.clk(clk), .leds(led), .tx(tx));
endmodule
)");
  write("rtl/soc.v", R"(module soc (
    input  wire       clk,
    output wire [2:0] leds,
    output wire       tx
);
  wire [7:0] port;
  z80 cpu (.clk(clk), .port(port));
  assign leds = port[2:0];
  assign tx = port[7];
endmodule
)");
  write("rtl/z80.v", R"(// A stand-in for the core: it counts on its port.
module z80 (
    input  wire       clk,
    output reg  [7:0] port = 8'd0
);
  always @(posedge clk) port <= port + 8'd1;
endmodule
)");
  write("pinmap/icesugar.pcf", "set_io clk 35\nset_io led_r 39\nset_io led_g 40\nset_io led_b 41\nset_io tx 6\n");
  write("pinmap/hx1k.pcf", "set_io clk 21\nset_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\nset_io tx 8\n");
  write("tb/soc_tb.v", R"(`timescale 1ns / 1ps
module soc_tb;
  reg clk = 1'b0;
  always #41.667 clk = !clk;
  wire led_r, led_g, led_b, tx;
  top dut (.clk(clk), .led_r(led_r), .led_g(led_g), .led_b(led_b), .tx(tx));
  initial begin
    repeat (4) @(posedge clk);
    $display("PASS");
    $finish;
  end
endmodule
)");
}

/// The Tang Nano 9K's blinky as apicula's examples build it.
inline void writeTangNano9kFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(BOARD  = tangnano9k
FAMILY = GW1N-9C
DEVICE = GW1NR-LV9QN88PC6/I5

all: blinky.fs

blinky.json: blinky.v
	yosys -p "read_verilog blinky.v; synth_gowin -top blinky -json blinky.json"

blinky_pnr.json: blinky.json $(BOARD).cst
	nextpnr-himbaechel --json blinky.json --write blinky_pnr.json --device $(DEVICE) --vopt family=$(FAMILY) --vopt cst=$(BOARD).cst

blinky.fs: blinky_pnr.json
	gowin_pack -d $(FAMILY) -o blinky.fs blinky_pnr.json
)");
  write("blinky.v", R"(module blinky (
    input  wire       clk,
    output wire [5:0] led
);
  reg [24:0] count = 25'd0;
  always @(posedge clk) count <= count + 25'd1;
  assign led = ~count[24:19];
endmodule
)");
  write("tangnano9k.cst", "IO_LOC \"clk\" 52;\nIO_PORT \"clk\" PULL_MODE=UP;\n"
                          "IO_LOC \"led[0]\" 10;\nIO_LOC \"led[1]\" 11;\nIO_LOC \"led[2]\" 13;\n"
                          "IO_LOC \"led[3]\" 14;\nIO_LOC \"led[4]\" 15;\nIO_LOC \"led[5]\" 16;\n");
}

}  // namespace quarnel::test
