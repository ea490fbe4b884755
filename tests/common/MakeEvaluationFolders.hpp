/*
 * Generates project folders in which variables, conditionals and includes decide the top file, the
 * pins and the part, so the right answer comes from evaluating the Makefile, not from scanning its
 * text. A writer places the Makefile together with the sources and constraints of all its
 * branches; the chains returned by platformChain and definedChain are meant as the conditionals of
 * writeThreeTopFolder. writePlacerStandIns is separate: it writes wrapper scripts that run the
 * installed nextpnr-ice40 and record the placement. A test has to put the folder it returns first
 * on the PATH that make sees.
 */
#pragma once
// Folders whose Makefiles only make's own evaluation reads right, in the
// shapes their public repositories give them (which a test can't fetch),
// their CPUs replaced by small stand-ins that keep the builds' shapes:
// - iceZ0mb1e as published: `TARGET = icesugar` and an `ifeq`/`else ifeq`
//   chain of four boards, each adding its top to SRC and giving
//   arachne-pnr and icetime their -d and -P, placed by arachne-pnr;
// - three tops of different ports chosen by `ifndef PLATFORM` and an
//   `else ifeq` chain, or by `ifdef USE_X … else ifdef USE_Z … else`;
// - picosoc, whose default goal simulates, which builds the HX8K demo and
//   the iCEBreaker's SoC, each from the CPU one folder up (../picorv32.v);
// - an icebitsy example, whose Makefile includes the collection's
//   ../main.mk of pattern rules and takes ../common/dfu_helper.v.
// With them, stand-ins for the placers make runs: arachne-pnr, which
// Debian no longer ships, placed by nextpnr-ice40, and nextpnr-ice40
// itself, each writing the placement where a test reads it.

#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::test {

/// iceZ0mb1e's Makefile as published, `target` the value its first line gives TARGET.
inline void writePublishedIceZ0mb1eFolder(TempFolder& folder, const std::filesystem::path& at,
                                          const std::string& target = "icesugar") {
  // Takes std::string paths, since many names below are put together from the table.
  const auto write = [&](const std::string& path, const std::string& text) { folder.write((at / path).string(), text); };
  // The rows below fill this by position, so the order of the members counts. name is the value
  // TARGET is compared with, and top the stem of the files in top/ and pinmap/: for "5k" that is
  // upduino. die goes to arachne-pnr's -d and device to icetime's. ports must end in a comma, as
  // uart_tx follows it in the module.
  struct Target {
    std::string name, top, die, device, package, pins, ports, assign;
  };
  const std::vector<Target> targets{
      {"1k", "hx1k", "1k", "hx1k", "tq144",
       "set_io clk 21\nset_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\nset_io led[3] 96\nset_io led[4] 95\nset_io uart_tx 8\n",
       "    output wire [4:0] led,\n", "  assign led = port[4:0];\n"},
      {"icezum", "icezum", "1k", "hx1k", "tq144",
       "set_io clk 21\nset_io leds[0] 95\nset_io leds[1] 96\nset_io leds[2] 97\nset_io leds[3] 98\nset_io leds[4] 99\n"
       "set_io leds[5] 101\nset_io leds[6] 102\nset_io leds[7] 104\nset_io uart_tx 62\n",
       "    output wire [7:0] leds,\n", "  assign leds = port;\n"},
      {"5k", "upduino", "5k", "up5k", "sg48", "set_io clk 35\nset_io rgb[0] 41\nset_io rgb[1] 40\nset_io rgb[2] 39\nset_io uart_tx 38\n",
       "    output wire [2:0] rgb,\n", "  assign rgb = ~port[2:0];\n"},
      {"icesugar", "icesugar", "5k", "up5k", "sg48",
       "set_io clk 35\nset_io led_r 40\nset_io led_g 41\nset_io led_b 39\nset_io uart_tx 6\n",
       "    output wire led_r,\n    output wire led_g,\n    output wire led_b,\n",
       "  assign {led_b, led_g, led_r} = ~port[2:0];\n"}};
  // SRC starts with the shared sources, and the chosen branch appends its top. The chain has no
  // final else: with a `target` outside the table SRC gets no top, and FPGA_PINMAP and both tools'
  // flags stay empty.
  std::string makefile = "TARGET = " + target + "\n\nBUILD = ./build\nSRC = ./rtl/iceZ0mb1e.v ./rtl/tv80_core.v\n\n";
  for (std::size_t index = 0; index < targets.size(); ++index) {
    const auto& t = targets[index];
    // The first branch opens with ifeq and the others with else ifeq, which makes them one chain,
    // closed by the single endif that begins the text after the loop. The tabs are harmless only
    // because no rule has come yet; after a rule make would take these lines for its recipe.
    makefile += std::string(index == 0 ? "ifeq" : "else ifeq") + " ($(TARGET)," + t.name + ")\n\tSRC += ./top/" + t.top +
                ".v\n\tARACHNEFLAGS = -d " + t.die + " -P " + t.package + "\n\tICETIMEFLAGS = -d " + t.device + " -P " +
                t.package + "\n\tFPGA_PINMAP = ./pinmap/" + t.top + ".pcf\n";
    // Pins and top are written for each target, whichever one is chosen, so a test can switch
    // TARGET on make's command line without writing the folder again.
    write("pinmap/" + t.top + ".pcf", t.pins);
    write("top/" + t.top + ".v", "// The " + t.top + "'s top: its clock, its lights and the UART.\nmodule top (\n"
                                 "    input  wire clk,\n" + t.ports + "    output wire uart_tx\n);\n  wire [7:0] port;\n"
                                 "  iceZ0mb1e soc (.clk(clk), .port(port));\n" + t.assign +
                                 "  assign uart_tx = port[7];\nendmodule\n");
  }
  // The rules follow the chain because make expands $(SRC) and $(FPGA_PINMAP) in prerequisites
  // while reading. For icesugar the placer runs as arachne-pnr -d 5k -P sg48 -p
  // ./pinmap/icesugar.pcf, and icetime gets -d up5k for the same part.
  makefile += R"(endif

YOSYS = yosys
ARACHNEPNR = arachne-pnr
ICETIME = icetime
ICEPACK = icepack

all: $(BUILD)/iceZ0mb1e.bin

$(BUILD)/iceZ0mb1e.blif: $(SRC)
	mkdir -p $(BUILD)
	$(YOSYS) -q -p "synth_ice40 -top top -blif $@" $(SRC)

$(BUILD)/iceZ0mb1e.asc: $(BUILD)/iceZ0mb1e.blif $(FPGA_PINMAP)
	$(ARACHNEPNR) $(ARACHNEFLAGS) -p $(FPGA_PINMAP) -o $@ $<
	$(ICETIME) $(ICETIMEFLAGS) -c 12 -mtr $(BUILD)/iceZ0mb1e.rpt $@

$(BUILD)/iceZ0mb1e.bin: $(BUILD)/iceZ0mb1e.asc
	$(ICEPACK) $< $@

clean:
	rm -rf $(BUILD)

.PHONY: all clean
)";
  write("Makefile", makefile);
  write("rtl/iceZ0mb1e.v", "module iceZ0mb1e (\n    input  wire       clk,\n    output wire [7:0] port\n);\n"
                           "  tv80_core cpu (.clk(clk), .port(port));\nendmodule\n");
  // divider is tested before it is incremented, so port takes its first step on the first clock
  // and then one step every 65536 clocks.
  write("rtl/tv80_core.v", "// A stand-in for the Z80 core: it counts on its port.\nmodule tv80_core (\n"
                           "    input  wire       clk,\n    output reg  [7:0] port = 8'd0\n);\n"
                           "  reg [15:0] divider = 16'd0;\n"
                           "  always @(posedge clk) begin\n    divider <= divider + 16'd1;\n"
                           "    if (divider == 16'd0) port <= port + 8'd1;\n  end\nendmodule\n");
}

/// Three tops of different ports, top_x.v, top_y.v and top_z.v, each
/// with its pins, chosen by the Makefile's `conditionals` that set
/// TOP_FILE and PCF.
inline void writeThreeTopFolder(TempFolder& folder, const std::filesystem::path& at, const std::string& conditionals) {
  const auto write = [&](const std::string& path, const std::string& text) { folder.write((at / path).string(), text); };
  // `conditionals` goes in front since TOP_FILE and PCF are expanded when the rules are read. In
  // the yosys recipe $^ is the chosen top followed by counter.v; if the conditionals set no
  // TOP_FILE, counter.v alone remains and there is no module top.
  write("Makefile", conditionals + R"(
all: top.bin

top.json: $(TOP_FILE) counter.v
	yosys -q -p 'synth_ice40 -top top -json $@' $^

top.asc: top.json $(PCF)
	nextpnr-ice40 --up5k --package sg48 --json $< --pcf $(PCF) --asc $@

top.bin: top.asc
	icepack $< $@
)");
  write("counter.v", "module counter #(parameter WIDTH = 8) (\n    input  wire             clk,\n"
                     "    output reg  [WIDTH-1:0] count = 0\n);\n  always @(posedge clk) count <= count + 1'b1;\nendmodule\n");
  // All three files declare a module named top, so a build may read just one of them, and -top top
  // suits each. Their port names differ, which ties a top to the pins file of its own letter. The
  // counter keeps its default WIDTH here, and blink changes every 128 clocks.
  write("top_x.v", "// One LED from an 8-bit counter.\nmodule top (\n    input  wire clk,\n    output wire blink\n);\n"
                   "  wire [7:0] count;\n  counter counter_i (.clk(clk), .count(count));\n  assign blink = count[7];\nendmodule\n");
  write("top_y.v", "// Three LEDs from a 24-bit counter.\nmodule top (\n    input  wire       clk,\n    output wire [2:0] led\n);\n"
                   "  wire [23:0] count;\n  counter #(.WIDTH(24)) counter_i (.clk(clk), .count(count));\n"
                   "  assign led = count[23:21];\nendmodule\n");
  // The concatenation gives led_r bit 15, led_g bit 14 and tx bit 13, so tx is the fastest and
  // changes every 8192 clocks.
  write("top_z.v", "// Two LEDs and a line out from a 16-bit counter.\nmodule top (\n    input  wire clk,\n"
                   "    output wire led_r,\n    output wire led_g,\n    output wire tx\n);\n"
                   "  wire [15:0] count;\n  counter #(.WIDTH(16)) counter_i (.clk(clk), .count(count));\n"
                   "  assign {led_r, led_g, tx} = count[15:13];\nendmodule\n");
  write("pins_x.pcf", "set_io clk 35\nset_io blink 39\n");
  write("pins_y.pcf", "set_io clk 35\nset_io led[0] 39\nset_io led[1] 40\nset_io led[2] 41\n");
  write("pins_z.pcf", "set_io clk 35\nset_io led_r 11\nset_io led_g 37\nset_io tx 9\n");
}

/// `ifndef PLATFORM` gives y, and `ifeq y`, `else ifeq z`, `else` choose the top.
inline const std::string& platformChain() {
  // A value from the command line or the environment passes the ifndef: PLATFORM=z gives top_z.v,
  // and any other word but y gives top_x.v. An empty PLATFORM= on the command line also ends at
  // top_x.v, because ifndef treats empty as undefined, yet the command line outranks the
  // assignment of y. The string is static, so the returned reference stays valid.
  static const std::string text = R"(ifndef PLATFORM
PLATFORM = y
endif

ifeq ($(PLATFORM),y)
  TOP_FILE = top_y.v
  PCF = pins_y.pcf
else ifeq ($(PLATFORM),z)
  TOP_FILE = top_z.v
  PCF = pins_z.pcf
else
  TOP_FILE = top_x.v
  PCF = pins_x.pcf
endif
)";
  return text;
}

/// USE_X and USE_Z, neither set, choose with `ifdef` and `else ifdef`: the last branch's y.
inline const std::string& definedChain() {
  // ifdef asks whether the value is non-empty, not whether it is true, so USE_X=0 still picks
  // top_x.v. With both variables set USE_X wins, being tested first.
  static const std::string text = R"(ifdef USE_X
  TOP_FILE = top_x.v
  PCF = pins_x.pcf
else ifdef USE_Z
  TOP_FILE = top_z.v
  PCF = pins_z.pcf
else
  TOP_FILE = top_y.v
  PCF = pins_y.pcf
endif
)";
  return text;
}

/// picorv32's picosoc folder at `parent`/picosoc, its CPU in `parent`/picorv32.v.
inline void writePicosocFolder(TempFolder& folder, const std::filesystem::path& parent) {
  // Paths start at `parent` and not at picosoc/, since the CPU lies one level above the folder
  // where make runs.
  const auto write = [&](const std::string& path, const std::string& text) { folder.write((parent / path).string(), text); };
  // After reset mem_valid stays high, and each mem_ready moves the address on by one word of 4
  // bytes. mem_wdata is the word just read plus 1, which makes the data read from the flash matter
  // to the outputs.
  write("picorv32.v", R"(// A stand-in for the CPU: it walks its memory, writing back what it read.
module picorv32 (
    input  wire        clk,
    input  wire        resetn,
    output reg         mem_valid = 1'b0,
    input  wire        mem_ready,
    output reg  [31:0] mem_addr = 32'd0,
    output reg  [31:0] mem_wdata = 32'd0,
    input  wire [31:0] mem_rdata
);
  always @(posedge clk)
    if (!resetn) begin
      mem_valid <= 1'b0;
      mem_addr <= 32'd0;
    end else begin
      mem_valid <= 1'b1;
      if (mem_ready) begin
        mem_addr <= mem_addr + 32'd4;
        mem_wdata <= mem_rdata + 32'd1;
      end
    end
endmodule
)");
  // The first target is hx8ksim, so plain make goes for the simulation and its firmware, which
  // takes the RISC-V cross compiler. A bitstream has to be asked for by name, as hx8kdemo.bin or
  // icebreaker.bin. Both netlist rules pass $^ to yosys, so their prerequisites are exactly the
  // sources read; in the placing rules the recipe names its files itself.
  write("picosoc/Makefile", R"(CROSS=riscv32-unknown-elf-
CFLAGS=

# ---- iCE40 HX8K Breakout Board ----

hx8ksim: hx8kdemo_tb.vvp hx8kdemo_fw.hex
	vvp -N $< +firmware=hx8kdemo_fw.hex

hx8kdemo.json: hx8kdemo.v spimemio.v simpleuart.v picosoc.v ../picorv32.v
	yosys -ql hx8kdemo.log -p 'synth_ice40 -top hx8kdemo -json hx8kdemo.json' $^

hx8kdemo_tb.vvp: hx8kdemo_tb.v hx8kdemo.v spimemio.v simpleuart.v picosoc.v ../picorv32.v spiflash.v
	iverilog -s testbench -o $@ $^

hx8kdemo.asc: hx8kdemo.pcf hx8kdemo.json
	nextpnr-ice40 --hx8k --package ct256 --asc hx8kdemo.asc --json hx8kdemo.json --pcf hx8kdemo.pcf

hx8kdemo.bin: hx8kdemo.asc
	icetime -d hx8k -c 12 -mtr hx8kdemo.rpt hx8kdemo.asc
	icepack hx8kdemo.asc hx8kdemo.bin

hx8kdemo_fw.elf: sections.lds start.s firmware.c
	$(CROSS)gcc $(CFLAGS) -DHX8KDEMO -march=rv32imc -Wl,-Bstatic,-T,sections.lds,--strip-debug -ffreestanding -nostdlib -o hx8kdemo_fw.elf start.s firmware.c

hx8kdemo_fw.hex: hx8kdemo_fw.elf
	$(CROSS)objcopy -O verilog hx8kdemo_fw.elf hx8kdemo_fw.hex

# ---- iCEBreaker Board ----

icebsim: icebreaker_tb.vvp icebreaker_fw.hex
	vvp -N $< +firmware=icebreaker_fw.hex

icebreaker.json: icebreaker.v ice40up5k_spram.v spimemio.v simpleuart.v picosoc.v ../picorv32.v
	yosys -ql icebreaker.log -p 'synth_ice40 -dsp -top icebreaker -json icebreaker.json' $^

icebreaker_tb.vvp: icebreaker_tb.v icebreaker.v ice40up5k_spram.v spimemio.v simpleuart.v picosoc.v spiflash.v ../picorv32.v
	iverilog -s testbench -o $@ $^

icebreaker.asc: icebreaker.pcf icebreaker.json
	nextpnr-ice40 --freq 13 --up5k --package sg48 --asc icebreaker.asc --pcf icebreaker.pcf --json icebreaker.json

icebreaker.bin: icebreaker.asc
	icetime -d up5k -c 12 -mtr icebreaker.rpt icebreaker.asc
	icepack icebreaker.asc icebreaker.bin

# ---- Clean ----

clean:
	rm -f hx8kdemo.json hx8kdemo.log hx8kdemo.asc hx8kdemo.rpt hx8kdemo.bin
	rm -f icebreaker.json icebreaker.log icebreaker.asc icebreaker.rpt icebreaker.bin

.PHONY: hx8ksim icebsim clean
)");
  // While valid stays high, ready alternates between 1 and 0, so the CPU's address advances on
  // every second clock. rdata takes in one bit per clock regardless of ready, so successive reads
  // see overlapping bits.
  write("picosoc/spimemio.v", R"(// A stand-in for the flash's memory port: one word read at a time.
module spimemio (
    input  wire        clk,
    input  wire        resetn,
    input  wire        valid,
    output reg         ready = 1'b0,
    input  wire [23:0] addr,
    output reg  [31:0] rdata = 32'd0,
    output reg         flash_csb = 1'b1,
    output wire        flash_clk,
    output wire        flash_io0,
    input  wire        flash_io1
);
  assign flash_clk = clk & ~flash_csb;
  assign flash_io0 = addr[0];
  always @(posedge clk) begin
    flash_csb <= !(resetn && valid);
    ready <= resetn && valid && !ready;
    rdata <= {rdata[30:0], flash_io1};
  end
endmodule
)");
  // A full register of ones means idle, and an idle UART loads the next byte at once behind a 0
  // start bit, then sends a bit per clock, lowest first. The ones shifted in from above mark the
  // end: byte 00 repeats every ten clocks, but byte ff is all ones after a single shift and
  // repeats every two.
  write("picosoc/simpleuart.v", R"(// A stand-in for the UART: it shifts out what it is given.
module simpleuart (
    input  wire       clk,
    input  wire       resetn,
    output wire       ser_tx,
    input  wire       ser_rx,
    input  wire [7:0] data,
    output reg  [7:0] received = 8'd0
);
  reg [8:0] shift = 9'h1ff;
  assign ser_tx = shift[0];
  always @(posedge clk) begin
    shift <= resetn ? (shift == 9'h1ff ? {data, 1'b0} : {1'b1, shift[8:1]}) : 9'h1ff;
    received <= {ser_rx, received[7:1]};
  end
endmodule
)");
  // leds mixes the CPU's data with the received byte. That gives the flash input and ser_rx a path
  // to an output; logic without one would be removed by synthesis.
  write("picosoc/picosoc.v", R"(module picosoc (
    input  wire       clk,
    input  wire       resetn,
    output wire       ser_tx,
    input  wire       ser_rx,
    output reg  [7:0] leds = 8'd0,
    output wire       flash_csb,
    output wire       flash_clk,
    output wire       flash_io0,
    input  wire       flash_io1
);
  wire        mem_valid;
  wire        mem_ready;
  wire [31:0] mem_addr, mem_wdata, mem_rdata;
  wire [7:0]  received;
  picorv32 cpu (.clk(clk), .resetn(resetn), .mem_valid(mem_valid), .mem_ready(mem_ready), .mem_addr(mem_addr),
                .mem_wdata(mem_wdata), .mem_rdata(mem_rdata));
  spimemio memory (.clk(clk), .resetn(resetn), .valid(mem_valid), .ready(mem_ready), .addr(mem_addr[23:0]),
                   .rdata(mem_rdata), .flash_csb(flash_csb), .flash_clk(flash_clk), .flash_io0(flash_io0),
                   .flash_io1(flash_io1));
  simpleuart uart (.clk(clk), .resetn(resetn), .ser_tx(ser_tx), .ser_rx(ser_rx), .data(mem_wdata[7:0]), .received(received));
  always @(posedge clk) if (mem_ready) leds <= mem_wdata[15:8] ^ received;
endmodule
)");
  // The counter adds !resetn, so it stops itself at 63: resetn is low for the first 63 clocks and
  // then stays high.
  write("picosoc/hx8kdemo.v", R"(module hx8kdemo (
    input  wire       clk,
    output wire       ser_tx,
    input  wire       ser_rx,
    output wire [7:0] leds,
    output wire       flash_csb,
    output wire       flash_clk,
    output wire       flash_io0,
    input  wire       flash_io1
);
  reg [5:0] reset_count = 6'd0;
  wire resetn = &reset_count;
  always @(posedge clk) reset_count <= reset_count + {5'd0, !resetn};
  picosoc soc (.clk(clk), .resetn(resetn), .ser_tx(ser_tx), .ser_rx(ser_rx), .leds(leds), .flash_csb(flash_csb),
               .flash_clk(flash_clk), .flash_io0(flash_io0), .flash_io1(flash_io1));
endmodule
)");
  // The LED byte serves as the RAM's address, data and write enable. leds[0] is the enable, so
  // writes reach odd addresses alone: 05 stores 0505 at address 5. led1 shows stored[2] and led3
  // stored[0], while the two _n outputs are inverted.
  write("picosoc/icebreaker.v", R"(module icebreaker (
    input  wire clk,
    output wire ser_tx,
    input  wire ser_rx,
    output wire led1,
    output wire led2,
    output wire led3,
    output wire ledr_n,
    output wire ledg_n,
    output wire flash_csb,
    output wire flash_clk,
    output wire flash_io0,
    input  wire flash_io1
);
  reg [5:0] reset_count = 6'd0;
  wire resetn = &reset_count;
  always @(posedge clk) reset_count <= reset_count + {5'd0, !resetn};
  wire [7:0]  leds;
  wire [15:0] stored;
  picosoc soc (.clk(clk), .resetn(resetn), .ser_tx(ser_tx), .ser_rx(ser_rx), .leds(leds), .flash_csb(flash_csb),
               .flash_clk(flash_clk), .flash_io0(flash_io0), .flash_io1(flash_io1));
  ice40up5k_spram ram (.clk(clk), .wen(leds[0]), .addr({6'd0, leds}), .wdata({leds, leds}), .rdata(stored));
  assign {led1, led2, led3} = stored[2:0];
  assign ledr_n = !stored[3];
  assign ledg_n = !stored[4];
endmodule
)");
  // The cell exists on the UltraPlus parts, which is why the HX8K rules leave this source out. It
  // holds 16384 words of 16 bits, hence the 14 address bits, and a mask of all ones writes the
  // whole word.
  write("picosoc/ice40up5k_spram.v", R"(module ice40up5k_spram (
    input  wire        clk,
    input  wire        wen,
    input  wire [13:0] addr,
    input  wire [15:0] wdata,
    output wire [15:0] rdata
);
  SB_SPRAM256KA ram (.ADDRESS(addr), .DATAIN(wdata), .MASKWREN(4'b1111), .WREN(wen), .CHIPSELECT(1'b1), .CLOCK(clk),
                     .STANDBY(1'b0), .SLEEP(1'b0), .POWEROFF(1'b1), .DATAOUT(rdata));
endmodule
)");
  write("picosoc/spiflash.v", R"(// The flash's model, for the testbenches.
module spiflash (
    input  wire csb,
    input  wire clk,
    input  wire io0,
    output reg  io1 = 1'b0
);
  always @(posedge clk) if (!csb) io1 <= io0;
endmodule
)");
  // One text serves both boards because it connects the ports they share and leaves the LEDs,
  // whose names differ, open. The module must be called testbench, as the Makefile's -s option
  // says. With a 10 ns clock the 1000 ns hold 100 rising edges: 63 pass in reset and 37 run the
  // SoC.
  for (const char* top : {"hx8kdemo", "icebreaker"})
    write(std::string("picosoc/") + top + "_tb.v",
          "`timescale 1 ns / 1 ps\nmodule testbench;\n  reg clk = 1'b0;\n  always #5 clk = ~clk;\n"
          "  wire ser_tx, flash_csb, flash_clk, flash_io0, flash_io1;\n  " + std::string(top) +
          " uut (.clk(clk), .ser_tx(ser_tx), .ser_rx(1'b1), .flash_csb(flash_csb), .flash_clk(flash_clk),"
          " .flash_io0(flash_io0), .flash_io1(flash_io1));\n"
          "  spiflash flash (.csb(flash_csb), .clk(flash_clk), .io0(flash_io0), .io1(flash_io1));\n"
          "  initial begin\n    #1000;\n    $finish;\n  end\nendmodule\n");
  // These are ball names of the ct256 package, unlike the numbered pins of the iCEBreaker's sg48
  // below.
  write("picosoc/hx8kdemo.pcf", "set_io clk J3\nset_io ser_tx B12\nset_io ser_rx B10\nset_io leds[0] B5\nset_io leds[1] B4\n"
                                "set_io leds[2] A2\nset_io leds[3] A1\nset_io leds[4] C5\nset_io leds[5] C4\nset_io leds[6] B3\n"
                                "set_io leds[7] C3\nset_io flash_csb R12\nset_io flash_clk R11\nset_io flash_io0 P12\n"
                                "set_io flash_io1 P11\n");
  write("picosoc/icebreaker.pcf", "set_io clk 35\nset_io ser_tx 9\nset_io ser_rx 6\nset_io led1 26\nset_io led2 27\n"
                                  "set_io led3 25\nset_io ledr_n 11\nset_io ledg_n 37\nset_io flash_csb 16\n"
                                  "set_io flash_clk 15\nset_io flash_io0 14\nset_io flash_io1 17\n");
}

/// An icebitsy example at `parent`/blink: its Makefile gives the
/// project's variables and ADD_SRC += ../common/dfu_helper.v, then
/// includes the collection's ../main.mk, whose pattern rules build it.
inline void writeIcebitsyFolder(TempFolder& folder, const std::filesystem::path& parent) {
  const auto write = [&](const std::string& path, const std::string& text) { folder.write((parent / path).string(), text); };
  // make resolves paths from the folder it runs in, here blink/, so ../common works and the
  // outputs land beside the project. PIN_DEF must stay the first prerequisite of %.asc: nextpnr
  // gets it as $< and the netlist by filtering it out of $^, while arachne-pnr's -p is followed by
  // $^ and so takes the pins first and the BLIF last. The nested subst turns up5k into 5k and hx1k
  // into 1k. The bare .SECONDARY keeps the files between the source and the bitstream.
  write("main.mk", R"(all: $(PROJ).rpt $(PROJ).bin

%.blif: %.v $(ADD_SRC) $(ADD_DEPS)
	yosys -ql $*.log $(if $(USE_ARACHNEPNR),-DUSE_ARACHNEPNR) -p 'synth_ice40 -top top -blif $@' $< $(ADD_SRC)

%.json: %.v $(ADD_SRC) $(ADD_DEPS)
	yosys -ql $*.log $(if $(USE_ARACHNEPNR),-DUSE_ARACHNEPNR) -p 'synth_ice40 -top top -json $@' $< $(ADD_SRC)

ifeq ($(USE_ARACHNEPNR),)
%.asc: $(PIN_DEF) %.json
	nextpnr-ice40 --$(DEVICE) $(if $(PACKAGE),--package $(PACKAGE)) $(if $(FREQ),--freq $(FREQ)) --json $(filter-out $<,$^) --pcf $< --asc $@
else
%.asc: $(PIN_DEF) %.blif
	arachne-pnr -d $(subst up,,$(subst hx,,$(subst lp,,$(DEVICE)))) $(if $(PACKAGE),-P $(PACKAGE)) -o $@ -p $^
endif

%.bin: %.asc
	icepack $< $@

%.rpt: %.asc
	icetime $(if $(FREQ),-c $(FREQ)) -d $(DEVICE) $(if $(PACKAGE),-P $(PACKAGE)) -mtr $@ $<

%_tb: %_tb.v %.v
	iverilog -g2012 -o $@ $^

%_tb.vcd: %_tb
	vvp -N $< +vcd=$@

%_syn.v: %.blif
	yosys -p 'read_blif -wideports $^; write_verilog $@'

%_syntb: %_tb.v %_syn.v
	iverilog -o $@ $^ `yosys-config --datdir/ice40/cells_sim.v`

prog: $(PROJ).bin
	dfu-util -d 1d50:6146 -a 0 -D $<

clean:
	rm -f $(PROJ).blif $(PROJ).asc $(PROJ).rpt $(PROJ).bin $(PROJ).json $(PROJ).log $(ADD_CLEAN)

.SECONDARY:
.PHONY: all prog clean
)");
  // held counts while the button is down and stops once bit 15 is set, so BOOT rises after 32768
  // clocks and stays up instead of wrapping. Letting go clears the count.
  write("common/dfu_helper.v", R"(// A stand-in for the collection's helper: holding the button reboots
// the part into its bootloader, as the bitsy's DFU wants.
module dfu_helper (
    input  wire clk,
    input  wire usr_btn,
    output wire btn_val
);
  reg [15:0] held = 16'd0;
  always @(posedge clk) held <= usr_btn ? held + {15'd0, !held[15]} : 16'd0;
  assign btn_val = usr_btn;
  SB_WARMBOOT warmboot (.BOOT(held[15]), .S1(1'b0), .S0(1'b0));
endmodule
)");
  // The include comes last, since main.mk uses these variables in targets, prerequisites and an
  // ifeq, all evaluated on reading. USE_ARACHNEPNR likewise has to be set by then, for instance on
  // the command line.
  write("blink/Makefile", R"(PROJ = blink

PIN_DEF = icebitsy.pcf
DEVICE = up5k
PACKAGE = sg48

ADD_SRC =
ADD_SRC += ../common/dfu_helper.v

include ../main.mk
)");
  // The file takes its name from PROJ, through the %.v pattern, but the module is top, as main.mk
  // passes -top top. btn_n is low when pressed, so it is inverted for the helper; a press inverts
  // all three colours.
  write("blink/blink.v", R"(module top (
    input  wire clk,
    input  wire btn_n,
    output wire led_r,
    output wire led_g,
    output wire led_b
);
  reg [23:0] count = 24'd0;
  wire pressed;
  always @(posedge clk) count <= count + 24'd1;
  dfu_helper dfu (.clk(clk), .usr_btn(!btn_n), .btn_val(pressed));
  assign {led_r, led_g, led_b} = ~(count[23:21] ^ {3{pressed}});
endmodule
)");
  write("blink/icebitsy.pcf", "set_io clk 35\nset_io btn_n 2\nset_io led_r 39\nset_io led_g 40\nset_io led_b 41\n");
}

/// nextpnr-ice40 and arachne-pnr as make finds them first on its PATH
/// (the folder returned, "tools/" of `folder`), each writing the placement
/// to placed-by-make.json where make runs; arachne-pnr's BLIF is read back
/// into JSON for nextpnr, beside it.
inline std::filesystem::path writePlacerStandIns(const TempFolder& folder) {
  // Looked up now and written into the scripts, so that a program that is found is run by its own
  // path. Searching for the name while make runs would meet the wrapper first.
  const auto real = programPath("nextpnr-ice40").value_or("nextpnr-ice40").string();
  // exec hands nextpnr's exit status straight to make, and "$@" keeps each word of the command as
  // it was. $PWD is expanded when the script runs, so the placement lands in make's folder.
  writeTool(folder, "nextpnr-ice40", "exec '" + real + "' \"$@\" --write \"$PWD/placed-by-make.json\"\n");
  // Options may come in any order, and a word that is none of them is the BLIF. For the icesugar
  // target, -d 5k becomes --up5k and the netlist goes to ./build/iceZ0mb1e.blif.json. The cell
  // library is read first so that yosys knows the ports of the SB_ cells in the BLIF. A failed
  // conversion exits before nextpnr could place an older JSON. The raw string is split at the last
  // exec to insert the path found above.
  writeTool(folder, "arachne-pnr", R"(# arachne-pnr's words: -d its die, -P the package, -p the pins, -o the output, then the BLIF.
while [ $# -gt 0 ]; do
  case "$1" in
    -d) die=$2; shift 2 ;;
    -P) package=$2; shift 2 ;;
    -p) pins=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    *) blif=$1; shift ;;
  esac
done
case "$die" in 384) device=--lp384 ;; 1k) device=--hx1k ;; 8k) device=--hx8k ;; 5k) device=--up5k ;; esac
yosys -q -p "read_verilog -lib +/ice40/cells_sim.v; read_blif -wideports $blif; hierarchy -top top; proc; write_json $blif.json" || exit 1
exec ')" + real + R"(' -q $device --package "$package" --pcf "$pins" --json "$blif.json" --asc "$out" --write "$PWD/placed-by-make.json"
)");
  // Must name the folder into which writeTool puts its scripts.
  return folder.path() / "tools";
}

}  // namespace quarnel::test
