/*
 * Writes small FPGA projects into a test's temporary folder as literal text, so that a test can
 * run or read their Makefiles, yosys scripts, constraints and Verilog. Each writer joins its paths
 * to `at` and hands them to TempFolder; the files agree with one another by name alone, so a port,
 * instance or path renamed in one string must change in the others. writeIcicleArchFolder builds
 * on writeIcicleFolder's output and edits two of its sources by searching for exact text. The 6502
 * and flash folders stand alone.
 */
#pragma once
// A folder shaped like a small RISC-V SoC as its author publishes it for
// the iCEBreaker, with no project file: a Makefile that makes pll.sv with
// icepll and builds through a yosys script that reads every source with
// -DICE40, the flash's SB_IO cells under `ifdef ICE40 (a plain tristate
// otherwise, for simulation), a dummy-pll.sv that the Makefile's
// simulation reads instead of pll.sv, the board's PCF and a testbench.

#include "common/MultiBoardFolder.hpp"
#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quarnel::test {

// Lays down the single-board SoC under `at`. Its texts are also raw material for other writers,
// which search them for " pll.sv", " dummy-pll.sv", "  reg [31:0] acc" and "`ifdef ICE40", so
// those spellings have to stay.
inline void writeIcicleFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  // $(PLL) is part of SRC, so make creates pll.sv before yosys runs. Its rule has no
  // prerequisites: a pll.sv that exists is kept, even after FREQ_PLL changes. Recipe lines need
  // their leading tabs, which the raw string carries through.
  write("Makefile", R"(BOARD   ?= icebreaker
PLL      = pll.sv
FREQ_OSC = 12
FREQ_PLL = 24
SRC      = top.sv rtl/icicle.sv rtl/rv32.sv rtl/spi_flash.sv $(PLL)

all: top.bin

$(PLL):
	icepll -q -i $(FREQ_OSC) -o $(FREQ_PLL) -p -m -f $@

top.json: $(SRC) icicle.ys
	yosys -q icicle.ys

top.asc: top.json boards/$(BOARD).pcf
	nextpnr-ice40 --up5k --package sg48 --json top.json --pcf boards/$(BOARD).pcf --asc $@

top.bin: top.asc
	icepack $< $@

sim: top_tb.sv
	iverilog -g2012 -o top_tb.vvp top_tb.sv top.sv dummy-pll.sv rtl/icicle.sv rtl/rv32.sv rtl/spi_flash.sv
	vvp top_tb.vvp

.PHONY: all sim
)");
  // The script lists its sources itself, so a file added to SRC in the Makefile has to be added
  // here too. The push and pop keep -defer to this one read.
  write("icicle.ys", R"(verilog_defaults -push
verilog_defaults -add -defer
read_verilog -DICE40 -noautowire -sv top.sv pll.sv rtl/icicle.sv rtl/rv32.sv rtl/spi_flash.sv
verilog_defaults -pop
synth_ice40 -top top -json top.json
)");
  // The PLL's locked output is the SoC's resetn, so everything behind it stays in reset until the
  // clock is stable.
  write("top.sv", R"(module top (
    input  wire       clk,
    output wire       flash_clk,
    output wire       flash_csn,
    inout  wire [1:0] flash_io,
    output wire [4:0] leds
);
  wire pll_clk;
  wire locked;
  pll pll (.clock_in(clk), .clock_out(pll_clk), .locked(locked));
  icicle soc (.clk(pll_clk), .resetn(locked), .flash_clk(flash_clk), .flash_csn(flash_csn),
              .flash_io(flash_io), .leds(leds));
endmodule
)");
  write("dummy-pll.sv", dummyPllVerilog);
  // The core leaves reset once ready is high, so it never adds a half-shifted byte. The testbench
  // reaches dut.soc.flash, which ties it to the instance name flash here and soc in top.sv.
  write("rtl/icicle.sv", R"(// The SoC: the core runs on the byte the flash gives.
module icicle (
    input  wire       clk,
    input  wire       resetn,
    output wire       flash_clk,
    output wire       flash_csn,
    inout  wire [1:0] flash_io,
    output wire [4:0] leds
);
  wire [7:0] data;
  wire       ready;
  spi_flash flash (.clk(clk), .resetn(resetn), .flash_clk(flash_clk), .flash_csn(flash_csn), .flash_io(flash_io),
                   .data(data), .ready(ready));
  rv32 cpu (.clk(clk), .resetn(resetn && ready), .instr({24'd0, data}), .leds(leds));
endmodule
)");
  // Both assignments are nonblocking, so leds shows the sum from before the current addition. With
  // instr 255, acc runs 0, 255, 510 while leds follows a clock later with 0, 31, 30.
  write("rtl/rv32.sv", R"(// A core small enough for a test: it adds the word it fetches.
module rv32 (
    input  wire        clk,
    input  wire        resetn,
    input  wire [31:0] instr,
    output reg  [4:0]  leds = 5'd0
);
  reg [31:0] acc = 32'd0;
  always @(posedge clk)
    if (!resetn) acc <= 32'd0;
    else begin
      acc <= acc + instr;
      leds <= acc[4:0];
    end
endmodule
)");
  // flash_clk toggles on each clk, and count moves on the clk edge that takes it low, so a bit
  // lasts two clocks. Counts 32 to 39 shift eight bits into data, first bit highest; the last
  // arrives at the 80th clock, together with ready. OUTPUT_ENABLE 2'b01 drives pin 0 and leaves
  // pin 1 an input, just as the plain branch does with 1'bz.
  write("rtl/spi_flash.sv", R"(// Reads one byte of the SPI flash after reset.
module spi_flash (
    input  wire       clk,
    input  wire       resetn,
    output reg        flash_clk = 1'b0,
    output reg        flash_csn = 1'b1,
    inout  wire [1:0] flash_io,
    output reg  [7:0] data = 8'd0,
    output reg        ready = 1'b0
);
  reg  [5:0] count = 6'd0;
  reg        mosi = 1'b0;
  wire [1:0] io_in;
`ifdef ICE40
  SB_IO #(
      .PIN_TYPE(6'b1010_01)
  ) flash_io_buf [1:0] (
      .PACKAGE_PIN(flash_io),
      .OUTPUT_ENABLE(2'b01),
      .D_OUT_0({1'b0, mosi}),
      .D_IN_0(io_in)
  );
`else
  assign flash_io[0] = mosi;
  assign flash_io[1] = 1'bz;
  assign io_in = flash_io;
`endif
  always @(posedge clk)
    if (!resetn) begin
      count <= 6'd0;
      flash_csn <= 1'b1;
      ready <= 1'b0;
    end else if (!ready) begin
      flash_csn <= 1'b0;
      flash_clk <= !flash_clk;
      if (flash_clk) begin
        count <= count + 6'd1;
        mosi <= count < 6'd8 && count[1:0] == 2'b11;
        if (count >= 6'd32) data <= {data[6:0], io_in[1]};
        if (count == 6'd39) begin
          ready <= 1'b1;
          flash_csn <= 1'b1;
        end
      end
    end
endmodule
)");
  write("boards/icebreaker.pcf", R"(set_io clk 35
set_io flash_clk 15
set_io flash_csn 16
set_io flash_io[0] 14
set_io flash_io[1] 17
set_io leds[0] 26
set_io leds[1] 27
set_io leds[2] 25
set_io leds[3] 23
set_io leds[4] 21
)");
  // A half period of 41.667 ns gives about 12 MHz, the Makefile's FREQ_OSC. The simulation doesn't
  // define ICE40, so the design leaves flash_io[1] at z and the testbench is its one driver. Chip
  // select rises on the edge that takes the last bit, hence all eight samples are 1 and data is
  // ff. The === makes an unknown bit a FAIL.
  write("top_tb.sv", R"(`timescale 1ns / 1ps
module top_tb;
  reg clk = 1'b0;
  always #41.667 clk = !clk;
  wire flash_clk, flash_csn;
  wire [1:0] flash_io;
  wire [4:0] leds;
  assign flash_io[1] = flash_csn ? 1'bz : 1'b1;
  top dut (.clk(clk), .flash_clk(flash_clk), .flash_csn(flash_csn), .flash_io(flash_io), .leds(leds));
  initial begin
    wait (dut.soc.flash.ready);
    repeat (4) @(posedge clk);
    // The flash answers all ones.
    if (dut.soc.flash.data === 8'hff) $display("PASS");
    else $display("FAIL: the flash gave %h", dut.soc.flash.data);
    $finish;
  end
endmodule
)");
}

/// The UltraPlus 6502 of up5k_6502's shape: its Makefile simulates with
/// iverilog -Dicarus, and the testbench's $finish lies under `ifdef icarus.
inline void writeUp5k6502Folder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(PROJ    = up5k_6502
PIN_DEF = up5k_6502.pcf
DEVICE  = up5k
PACKAGE = sg48
SRC     = up5k_6502_top.v cpu.v

all: $(PROJ).bin

$(PROJ).json: $(SRC)
	yosys -p 'synth_ice40 -dsp -top up5k_6502_top -json $@' $(SRC)

$(PROJ).asc: $(PROJ).json $(PIN_DEF)
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $< --pcf $(PIN_DEF) --asc $@

vvp: tb_up5k_6502.v $(SRC)
	iverilog -Dicarus -o tb_up5k_6502.vvp tb_up5k_6502.v $(SRC)
	vvp tb_up5k_6502.vvp
)");
  write("up5k_6502_top.v", R"(module up5k_6502_top (
    input  wire       clk,
    output wire [2:0] rgb
);
  wire [7:0] bus;
  cpu core (.clk(clk), .bus(bus));
  assign rgb = bus[2:0];
endmodule
)");
  write("cpu.v", R"(module cpu (
    input  wire       clk,
    output reg  [7:0] bus = 8'd0
);
  always @(posedge clk) bus <= bus + 8'd1;
endmodule
)");
  write("up5k_6502.pcf", "set_io clk 35\nset_io rgb[0] 39\nset_io rgb[1] 40\nset_io rgb[2] 41\n");
  // Without -Dicarus the initial block is empty and the clock runs on without end, so the macro
  // decides whether the simulation finishes. With it, 20000 ns hold 240 rising edges, and bus ends
  // at 240 without wrapping.
  write("tb_up5k_6502.v", R"(`timescale 1ns / 1ps
module tb_up5k_6502;
  reg clk = 1'b0;
  always #41.667 clk = !clk;
  wire [2:0] rgb;
  up5k_6502_top uut (.clk(clk), .rgb(rgb));
  initial begin
`ifdef icarus
    $dumpfile("tb_up5k_6502.vcd");
    $dumpvars;
    #20000 $finish;
`endif
  end
endmodule
)");
}

/// The same SoC as a multi-board, multi-arch project publishes it: the
/// Makefile includes boards/$(BOARD).mk, which sets the ARCH whose
/// arch/$(ARCH).mk makes pll.sv (`$(PLL):`), the program memory and the
/// netlist with that arch's yosys script; the iCEBreaker's build uses
/// ice40.ys and arch/ice40.mk, the ECP5 board's ecp5.ys and arch/ecp5.mk.
/// The simulation reads the sources by wildcard, dummy-pll.sv among them.
inline void writeIcicleArchFolder(TempFolder& folder, const std::filesystem::path& at) {
  // The base folder has to come first: it would overwrite the new Makefile, and the edits at the
  // end read its rtl files.
  writeIcicleFolder(folder, at);
  std::filesystem::remove(folder.path() / at / "icicle.ys");
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  // Order matters here. make expands an include's name, and a rule's targets and prerequisites, as
  // it reads them, so BUILD, PLL and TOP precede the includes, and the board's file, which sets
  // ARCH, precedes the arch's. BOARD=ecp5-evn gives ARCH ecp5, then arch/ecp5.mk, and copies
  // boards/ecp5-evn-defines.sv to defines.sv.
  write("Makefile", R"(BOARD ?= icebreaker
BUILD = build
PLL   = pll.sv
TOP   = top
include boards/$(BOARD).mk
include arch/$(ARCH).mk

all: $(BUILD)/$(TOP).bin

defines.sv: boards/$(BOARD)-defines.sv
	cp boards/$(BOARD)-defines.sv defines.sv

sim: top_tb.sv
	iverilog -g2012 -o $(BUILD)/top_tb $(wildcard *.sv rtl/*.sv)

.PHONY: all sim
)");
  write("boards/icebreaker.mk", "ARCH     = ice40\nDEVICE   = up5k\nPACKAGE  = sg48\nFREQ_OSC = 12\nFREQ_PLL = 24\n"
                                "PCF      = boards/icebreaker.pcf\n");
  // A board names the constraint file its arch reads: LPF here, PCF for the iCE40. FREQ_PLL goes
  // both to the PLL generator and to nextpnr's --freq, so the clock made and the clock checked
  // agree.
  write("boards/ecp5-evn.mk", "ARCH     = ecp5\nDEVICE   = um5g-85k\nPACKAGE  = CABGA381\nFREQ_OSC = 12\nFREQ_PLL = 48\n"
                              "LPF      = boards/ecp5-evn.lpf\n");
  write("boards/icebreaker-defines.sv", "`define BOARD_ICEBREAKER\n");
  write("boards/ecp5-evn-defines.sv", "`define BOARD_ECP5_EVN\n");
  write("boards/ecp5-evn.lpf", "LOCATE COMP \"clk\" SITE \"A10\";\n");
  // icebram prints 256 random words of 32 bits, the size of the progmem array put into rv32.sv
  // below. The hex file is a prerequisite of the netlist because yosys loads it for $readmemh.
  write("arch/ice40.mk", R"($(PLL):
	icepll -q -i $(FREQ_OSC) -o $(FREQ_PLL) -p -m -f $@

progmem_syn.hex:
	icebram -g 32 256 > $@

$(BUILD)/$(TOP).json: $(PLL) defines.sv progmem_syn.hex ice40.ys
	yosys -q ice40.ys

$(BUILD)/$(TOP).asc: $(BUILD)/$(TOP).json $(PCF)
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $< --pcf $(PCF) --freq $(FREQ_PLL) --asc $@

$(BUILD)/$(TOP).bin: $(BUILD)/$(TOP).asc
	icepack $< $@
)");
  // Offers the same targets as arch/ice40.mk, from pll.sv to build/top.bin, so the Makefile's
  // `all` needs no knowledge of the arch. ecpbram writes its file by itself, where icebram's
  // output is redirected.
  write("arch/ecp5.mk", R"($(PLL):
	ecppll -i $(FREQ_OSC) -o $(FREQ_PLL) -f $@

progmem_syn.hex:
	ecpbram -g progmem_syn.hex -w 32 -d 256

$(BUILD)/$(TOP).json: $(PLL) defines.sv progmem_syn.hex ecp5.ys
	yosys -q ecp5.ys

$(BUILD)/$(TOP).config: $(BUILD)/$(TOP).json $(LPF)
	nextpnr-ecp5 --$(DEVICE) --package $(PACKAGE) --json $< --lpf $(LPF) --freq $(FREQ_PLL) --textcfg $@

$(BUILD)/$(TOP).bin: $(BUILD)/$(TOP).config
	ecppack $< $@
)");
  // The path build/top.json is spelled out, so it must follow BUILD and TOP in the Makefile.
  write("ice40.ys", "read_verilog -DICE40 -noautowire -sv defines.sv top.sv pll.sv rtl/icicle.sv rtl/rv32.sv rtl/spi_flash.sv\n"
                    "synth_ice40 -top top -json build/top.json\n");
  write("ecp5.ys", "read_verilog -DECP5 -noautowire -sv defines.sv top.sv pll.sv rtl/icicle.sv rtl/rv32.sv rtl/spi_flash.sv\n"
                   "synth_ecp5 -top top -json build/top.json\n");
  // The core's program, and IO cells that each arch's macro chooses.
  auto core = folder.read((at / "rtl/rv32.sv").string());
  // A replaced length of 0 makes this a pure insertion before acc. If the searched text is gone,
  // find gives npos and replace throws std::out_of_range, so a changed rv32.sv fails loudly here.
  core.replace(core.find("  reg [31:0] acc"), 0,
               "  reg [31:0] progmem [0:255];\n  initial $readmemh(\"progmem_syn.hex\", progmem);\n");
  write("rtl/rv32.sv", core);
  auto flash = folder.read((at / "rtl/spi_flash.sv").string());
  // 12 is the length of "`ifdef ICE40". The rest of the block stays, so the old `else and `endif
  // now close a chain of ECP5, ICE40 and plain.
  flash.replace(flash.find("`ifdef ICE40"), 12,
                "`ifdef ECP5\n  assign flash_io[0] = mosi;\n  assign flash_io[1] = 1'bz;\n  assign io_in = flash_io;\n`elsif ICE40");
  write("rtl/spi_flash.sv", flash);
}

/// icicle's shape as the iCEBreaker's user meets it: the Makefile includes
/// boards/$(BOARD).mk and builds through ice40.ys, whose read gives
/// -DICE40; top.sv's `ifdef ICE40 (lines 45-63) holds the flash's two
/// SB_IO cells, and ram.sv tests ICE40 (line 23) only inside an `ifdef
/// SPRAM that nothing defines, a block no build of the folder reads.
inline void writeIcicleFlashFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("Makefile", R"(BOARD ?= icebreaker
include boards/$(BOARD).mk
SRC = top.sv ram.sv

all: top.bin

top.json: $(SRC) ice40.ys
	yosys -q -s ice40.ys

top.asc: top.json $(PCF)
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json top.json --pcf $(PCF) --asc $@

top.bin: top.asc
	icepack $< $@

.PHONY: all
)");
  // Both boards carry the same part and differ in their pin files, which swap leds[0] and leds[2].
  // The temporary string behind c_str() lives until the write call returns.
  for (const auto* board : {"icebreaker", "upduino"})
    write((std::string("boards/") + board + ".mk").c_str(),
          std::string("DEVICE  = up5k\nPACKAGE = sg48\nPCF     = boards/") + board + ".pcf\n");
  write("boards/icebreaker.pcf", "set_io clk 35\nset_io flash_clk 15\nset_io flash_csn 16\nset_io flash_io0 14\n"
                                 "set_io flash_io1 17\nset_io leds[0] 39\nset_io leds[1] 40\nset_io leds[2] 41\n");
  write("boards/upduino.pcf", "set_io clk 35\nset_io flash_clk 15\nset_io flash_csn 16\nset_io flash_io0 14\n"
                              "set_io flash_io1 17\nset_io leds[0] 41\nset_io leds[1] 40\nset_io leds[2] 39\n");
  // As the script names the sources, SRC in the Makefile merely tells make when to run it; keep
  // the two lists alike.
  write("ice40.ys", "read_verilog -DICE40 -noautowire -sv top.sv ram.sv\nsynth_ice40 -top top -json top.json\n");
  // count stops at 40 once ready is set, so the byte is written to address 40 of the RAM and read
  // back from there. io0_in flips leds[2]. The IO block has no `else: -DICE40 is what gives io0_in
  // and io1_in a driver. Lines added above it move the line numbers given for this folder.
  write("top.sv", R"(// The SoC's top: it reads a byte of the SPI flash after power-up, keeps
// it in its RAM and shows it on the LEDs.
module top (
    input  wire       clk,
    output wire       flash_clk,
    output wire       flash_csn,
    inout  wire       flash_io0,
    inout  wire       flash_io1,
    output wire [2:0] leds
);
  reg  [5:0] count = 6'd0;
  reg        sclk = 1'b0;
  reg        csn = 1'b1;
  reg        mosi = 1'b0;
  reg  [7:0] data = 8'd0;
  reg        ready = 1'b0;
  wire       io0_in;
  wire       io1_in;
  wire [7:0] stored;

  // One byte of the flash, a bit at each rising edge of its clock.
  always @(posedge clk)
    if (!ready) begin
      csn <= 1'b0;
      sclk <= !sclk;
      if (sclk) begin
        count <= count + 6'd1;
        mosi <= count < 6'd8 && count[1:0] == 2'b11;
        if (count >= 6'd32) data <= {data[6:0], io1_in};
        if (count == 6'd39) begin
          ready <= 1'b1;
          csn <= 1'b1;
        end
      end
    end

  ram memory (.clk(clk), .write(ready), .address(count), .data(data), .q(stored));

  assign flash_clk = sclk;
  assign flash_csn = csn;
  assign leds = stored[2:0] ^ {io0_in, 2'b00};

  // The flash's data pins, MOSI out and MISO in, through the iCE40's IO
  // cells as the board's flash wants them.
`ifdef ICE40
  SB_IO #(
      .PIN_TYPE(6'b1010_01)
  ) flash_io0_buf (
      .PACKAGE_PIN(flash_io0),
      .OUTPUT_ENABLE(1'b1),
      .D_OUT_0(mosi),
      .D_IN_0(io0_in)
  );
  SB_IO #(
      .PIN_TYPE(6'b1010_01),
      .PULLUP(1'b1)
  ) flash_io1_buf (
      .PACKAGE_PIN(flash_io1),
      .OUTPUT_ENABLE(1'b0),
      .D_OUT_0(1'b0),
      .D_IN_0(io1_in)
  );
`endif
endmodule
)");
  // In the array branch a write and a read of one address in the same clock give the old entry, so
  // a new byte reaches q a clock after it is stored.
  write("ram.sv", R"(// The SoC's RAM: one of the UltraPlus's SPRAM blocks where the build
// asks for SPRAM, else a small array that synthesis maps to block RAM.
module ram (
    input  wire       clk,
    input  wire       write,
    input  wire [5:0] address,
    input  wire [7:0] data,
    output reg  [7:0] q = 8'd0
);
`ifdef SPRAM
  wire [15:0] word;
  always @(posedge clk) q <= word[7:0];
  // The SPRAM's words are 16 bits wide; the high byte stays unused.
  wire [15:0] written = {8'd0, data};
  wire [13:0] at = {8'd0, address};
  wire        enable = 1'b1;
  wire        writing = write;
  wire [3:0]  mask = 4'b0011;
  wire        standby = 1'b0;
  wire        sleep = 1'b0;
  wire        poweroff = 1'b1;
  // The vendor's block, on the iCE40 alone.
`ifdef ICE40
  SB_SPRAM256KA spram (
      .ADDRESS(at), .DATAIN(written), .MASKWREN(mask), .WREN(writing), .CHIPSELECT(enable),
      .CLOCK(clk), .STANDBY(standby), .SLEEP(sleep), .POWEROFF(poweroff), .DATAOUT(word)
  );
`endif
`else
  reg [7:0] memory [0:63];
  always @(posedge clk) begin
    if (write) memory[address] <= data;
    q <= memory[address];
  end
`endif
endmodule
)");
}

}  // namespace quarnel::test
