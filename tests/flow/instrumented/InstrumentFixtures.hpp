/*
 * Supplies small Verilog designs, a board, device targets and projects as ready-made inputs for
 * tests of instrumented builds. The functions build a new value on each call, so a test can change
 * what it gets without affecting another. The printing template at the end lets GoogleTest show a
 * value by its message.
 */
#pragma once
// A small counter design, boards and projects for the instrument builds.

#include "boards/BoardDefinition.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/Project.hpp"

#include "common/TestSupport.hpp"

#include <ostream>
#include <string>

namespace quarnel::test {

// mode starts at 9, binary 1001, and is never written, so step is 1 and q grows by one per clock.
// The generate loop gives two blocks, gen[0] and gen[1], each with a register r of its own.
inline const char* counterDesign =
    "module top(input clk, input [1:0] btn, output [7:0] led);\n"
    "  wire [23:0] value;\n"
    "  counter u_cnt(.clk(clk), .value(value));\n"
    "  assign led = value[23:16] ^ {6'd0, btn};\n"
    "endmodule\n"
    "module counter(input clk, output [23:0] value);\n"
    "  reg [23:0] q = 0;\n"
    "  reg [3:0] mode = 4'd9;\n"
    "  wire step;\n"
    "  reg [7:0] table_mem [0:3];\n"
    "  assign step = mode[0];\n"
    "  always @(posedge clk) q <= q + step;\n"
    "  assign value = q;\n"
    "  genvar g;\n"
    "  generate for (g = 0; g < 2; g = g + 1) begin : gen\n"
    "    reg r = 0;\n"
    "    always @(posedge clk) r <= q[g];\n"
    "  end endgenerate\n"
    "endmodule\n";

/// The UPduino's blink: no clock input, the UP5K's own 48 MHz oscillator.
inline const char* oscillatorBlink =
    "module top(output led);\n  wire int_osc;\n"
    "  SB_HFOSC u_osc (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(int_osc));\n"
    "  reg [23:0] count = 0;\n  always @(posedge int_osc) count <= count + 1'b1;\n"
    "  assign led = count[23];\nendmodule\n";

/// The counter design written and indexed in a folder of its own.
struct CounterDesign {
  // The folder must be declared before the index: members are initialised in order, and the
  // index's initialiser writes the source file into the folder.
  TempFolder folder;
  ModuleIndex index = ModuleIndex::indexFile({folder.write("src/top.v", counterDesign)});
};

inline BoardDefinition boardWithUART() {
  BoardDefinition board;
  board.id = "test.board";
  board.name = "Test Board";
  board.vendor = "Test";
  board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 25.0}};
  board.signals = {BoardSignal{.name = "uart_tx", .pin = "8"}, BoardSignal{.name = "uart_rx", .pin = "9"},
                   BoardSignal{.name = "p1", .pin = "A1", .group = "PMOD1", .ioStandard = "LVCMOS33",
                               .pull = BoardSignal::Pull::down},
                   BoardSignal{.name = "p2", .pin = "A2", .group = "PMOD1"},
                   BoardSignal{.name = "p3", .pin = "A3", .group = "PMOD1"},
                   BoardSignal{.name = "p4", .pin = "A4", .group = "PMOD1"}};
  return board;
}

// The constraint format is pcf whatever the target, also for the ECP5 and Artix-7 ones below.
inline Project projectFor(DeviceTarget target) {
  return Project::newProject("Counter", std::move(target), ConstraintFormat::pcf, "top", std::nullopt);
}

inline DeviceTarget ice40() { return {"ice40", "hx1k", "tq144", std::nullopt}; }
inline DeviceTarget ecp5() { return {"ecp5", "25k", "CABGA256", "6"}; }
inline DeviceTarget artix7() { return {"xilinx7", "XC7A35T", "CPG236", "1"}; }

/// The shipped database, on a host that runs openXC7.
inline DeviceDatabase databaseWithOpenXC7() {
  // This copies the shared database, so setting the flag doesn't reach other tests that use the
  // shared one.
  auto database = *DeviceDatabase::shared();
  database.hostRunsOpenXC7 = true;
  return database;
}

}  // namespace quarnel::test

namespace quarnel {
/// Issues and failures print as their sentences.
template <class T>
  requires requires(const T& value) {
    { value.message() } -> std::convertible_to<std::string>;
  }
// GoogleTest finds PrintTo through the namespace of the printed type, so this stands in quarnel
// and not in quarnel::test.
void PrintTo(const T& value, std::ostream* os) {
  *os << value.message();
}
}  // namespace quarnel
