#include "simulation/CellStubs.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// A body keeps what the ports' widths and the parameters' defaults need,
// and the directive lines in their places; statements, blocks, tasks and
// timing go, each line keeping its number.
TEST(CellStubs, BodiesKeepOnlyTheirDeclarations) {
  const auto stubs = CellStubs::of(
      "`timescale 1ps / 1ps\n"
      "module SB_IO (inout PACKAGE_PIN, input CLOCK_ENABLE `DEFAULT_1, output D_IN_0);\n"
      "\tparameter [5:0] PIN_TYPE = 6'b000000; // type\n"
      "\tparameter IO_STANDARD = \"SB_LVCMOS\";\n"
      "\twire clken = CLOCK_ENABLE === 1'bz ? 1 : CLOCK_ENABLE; /* input x; */\n"
      "\tgenerate if (PIN_TYPE[0]) begin localparam inner = 1; assign D_IN_0 = PACKAGE_PIN; end endgenerate\n"
      "\tfunction [3:0] half; input [7:0] x; half = x[3:0]; endfunction\n"
      "\tlocalparam W = half(8'h21);\n"
      "`ifdef ICE40_HX\n"
      "\tspecify (PACKAGE_PIN => D_IN_0) = (0:0:0, 0:0:0); endspecify\n"
      "`endif\n"
      "\ttask t; input a; begin end endtask\n"
      "\talways @(posedge CLOCK_ENABLE) begin case (PIN_TYPE) 0: ; endcase end\n"
      "endmodule\n"
      "module DFF (Q, C, D); output reg Q; input C, D;\n"
      "  initial Q = 0; always @(posedge C) Q <= D;\n"
      "endmodule\n");
  EXPECT_EQ(stubs.text,
            "`timescale 1ps / 1ps\n"
            "module SB_IO (inout PACKAGE_PIN, input CLOCK_ENABLE `DEFAULT_1, output D_IN_0);\n"
            "\tparameter [5:0] PIN_TYPE = 6'b000000;\n"
            "\tparameter IO_STANDARD = \"SB_LVCMOS\";\n"
            "\n"
            "\n"
            "\tfunction [3:0] half; input [7:0] x; half = x[3:0]; endfunction\n"
            "\tlocalparam W = half(8'h21);\n"
            "`ifdef ICE40_HX\n"
            "\n"
            "`endif\n"
            "\n"
            "\n"
            "endmodule\n"
            "module DFF (Q, C, D); output reg Q; input C, D;\n"
            "\n"
            "endmodule\n");
  EXPECT_EQ(stubs.inoutPorts, (std::map<std::string, std::set<std::string>>{{"SB_IO", {"PACKAGE_PIN"}}}));
}

// A block that a condition leaves unpaired still ends at the module's end,
// and the next module is read as it is.
TEST(CellStubs, AnUnpairedBlockEndsWithItsModule) {
  const auto stubs = CellStubs::of(
      "module A (input C, output Q);\n"
      "`ifdef NEG\n always @(negedge C) begin\n`else\n always @(posedge C) begin\n`endif\n end\n"
      "endmodule\n"
      "module B (C, P); input C; inout P;\nendmodule\n");
  EXPECT_NE(stubs.text.find("module B (C, P); input C; inout P;\nendmodule\n"), std::string::npos) << stubs.text;
  EXPECT_EQ(stubs.inoutPorts, (std::map<std::string, std::set<std::string>>{{"B", {"P"}}}));
}

}  // namespace
}  // namespace quarnel
