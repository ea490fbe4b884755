#pragma once
// Folders of several designs as collections publish them: two designs side
// by side below one parent, each with its Makefile, its macros and its PCF
// for the same board; and one example of a collection whose Makefile names
// the part and places with the collection's PCF, one folder up.

#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quarnel::test {

inline void writeTwoDesignFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const std::filesystem::path& path, const std::string& text) {
    folder.write((at / path).string(), text);
  };
  for (const std::string name : {"alpha", "beta"}) {
    const std::string macro = name == "alpha" ? "ALPHA_SHIFT" : "BETA_SHIFT";
    write(name + "/" + name + "_defines.v", "`define " + macro + (name == "alpha" ? " 20\n" : " 22\n"));
    write(name + "/" + name + "_top.v", "module " + name + R"(_top (
    input  wire       clk,
    output wire [4:0] led
);
  reg [26:0] count = 0;
  always @(posedge clk) count <= count + 1'b1;
  assign led = count[`)" + macro + R"( +: 5];
endmodule
)");
    write(name + "/Makefile", name + ".json: " + name + "_defines.v " + name + "_top.v\n\tyosys -p 'synth_ice40 -top " + name +
                                  "_top -json $@' " + name + "_defines.v " + name + "_top.v\n\n" + name + ".asc: " + name +
                                  ".json " + name + ".pcf\n\tnextpnr-ice40 --up5k --package sg48 --json " + name +
                                  ".json --pcf " + name + ".pcf --asc $@\n");
  }
  // Both on the iCEBreaker: alpha on the PMOD's LEDs, beta on the red and green ones first.
  write("alpha/alpha.pcf", "set_io clk 35\nset_io led[0] 26\nset_io led[1] 27\nset_io led[2] 25\nset_io led[3] 23\nset_io led[4] 21\n");
  write("beta/beta.pcf", "set_io clk 35\nset_io led[0] 11\nset_io led[1] 37\nset_io led[2] 26\nset_io led[3] 27\nset_io led[4] 25\n");
}

/// `at` is the collection; the example lies in `at`/blink.
inline void writeExampleCollection(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const std::string& text) { folder.write((at / path).string(), text); };
  write("icebreaker.pcf", R"(# 12 MHz clock
set_io -nowarn CLK 35
# Button
set_io -nowarn BTN_N 10
# LEDs
set_io -nowarn LEDR_N 11
set_io -nowarn LEDG_N 37
set_io -nowarn LED1 26
set_io -nowarn LED2 27
set_io -nowarn LED3 25
set_io -nowarn LED4 23
set_io -nowarn LED5 21
# UART
set_io -nowarn RX 6
set_io -nowarn TX 9
)");
  write("main.mk", R"(all: $(PROJ).bin

$(PROJ).json: $(PROJ).v
	yosys -ql $(PROJ).log -p 'synth_ice40 -top top -json $@' $<

$(PROJ).asc: $(PIN_DEF) $(PROJ).json
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $(PROJ).json --pcf $(PIN_DEF) --asc $@

$(PROJ).bin: $(PROJ).asc
	icepack $< $@
)");
  write("blink/Makefile", "PROJ = blink\n\nPIN_DEF = ../icebreaker.pcf\nDEVICE = up5k\nPACKAGE = sg48\n\ninclude ../main.mk\n");
  write("blink/blink.v", R"(module top (
    input  wire CLK,
    input  wire BTN_N,
    output wire LEDR_N,
    output wire LEDG_N,
    output wire LED1
);
  reg [23:0] count = 0;
  always @(posedge CLK) count <= count + 1'b1;
  assign LED1 = count[23];
  assign LEDR_N = BTN_N;
  assign LEDG_N = !count[22];
endmodule
)");
}

}  // namespace quarnel::test
