/*
 * Checks how XilinxClockRouting finds clock pins that are fed by ordinary wires. Each FASM line of
 * the form tile.destination.source is one connection, and the trace follows them back from a CLK
 * pin within its tile. The routed netlist, when it can be read, removes pins tied to constants,
 * and check turns what is left into a single warning.
 */
#include "flow/XilinxClockRouting.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Stray = XilinxClockRouting::Stray;

TEST(XilinxClockRouting, tracesClockPinsToTheStartOfTheirChain) {
  const std::string fasm =
      "INT_L_X2Y10.CLK_L0.GCLK_L_B6\n"                 // clock row: fine
      "INT_L_X2Y10.CLK_L1.GFAN0 # comment\n"           // through GFAN0 from logic
      "INT_L_X2Y10.GFAN0.LOGIC_OUTS_L12\n"
      "INT_R_X3Y10.CLK0.GND_WIRE\n"                    // constant: fine
      "INT_R_X3Y10.CLK1.VCC_WIRE\n"
      "INT_R_X5Y60.CLK0.A\nINT_R_X5Y60.A.B\nINT_R_X5Y60.B.A\n"  // a loop ends the trace
      "CLBLL_L_X2Y10.SLICEL_X0.ALUT.INIT[63:0] = 64'b1\n"
      "INT_L_X2Y10.NOT.A.PIP.FEATURE\n\n";
  // A stray names the pin's direct source, GFAN0, not the LOGIC_OUTS_L12 at the start of the
  // chain. The loop CLK0, A, B, A never reaches a clock row or a constant, so it counts as a stray
  // as well.
  EXPECT_EQ(XilinxClockRouting::fasmStrays(fasm),
            (std::vector<Stray>{{"INT_L_X2Y10", "CLK_L1", "GFAN0"}, {"INT_R_X5Y60", "CLK0", "A"}}));
  EXPECT_FALSE(XilinxClockRouting::traceClockPin("INT_X", "CLK0", {}));
}

TEST(XilinxClockRouting, dropsPinsTiedToConstantsByTheRoutedNetlist) {
  const std::string fasm = "INT_L_X2Y10.CLK_L1.GFAN0\nINT_L_X4Y10.CLK_L0.GFAN1\n";
  const std::string routed = R"({"modules": {"top": {"netnames": {
      "$PACKER_VCC_NET": {"attributes": {"ROUTING": "INT_L_X2Y10/CLK_L1/GFAN0;;INT_L_X4Y10/CLK_L0/GFAN1;x/y"}},
      "clk": {"attributes": {"ROUTING": "INT_L_X9Y10/CLK_L0/GFAN1;INT_L_X9Y10/IMUX0/GFAN1"}},
      "plain": {"hide_name": 0},
      "empty": {"attributes": {}}}}}})";
  auto pips = XilinxClockRouting::clockPins(routed);
  ASSERT_TRUE(pips);
  // The keys leave out the tile, and parts such as x/y or an empty one are skipped. IMUX0 isn't a
  // clock pin, so it is absent below.
  EXPECT_EQ(pips->constant, (std::set<std::string>{"CLK_L1/GFAN0", "CLK_L0/GFAN1"}));
  EXPECT_EQ(pips->signal, (std::set<std::string>{"CLK_L0/GFAN1"}));
  // CLK_L1/GFAN0 is only ever constant and drops out. CLK_L0/GFAN1 also carries a signal in
  // another tile, so it stays reported.
  EXPECT_EQ(XilinxClockRouting::strays(fasm, pips), (std::vector<Stray>{{"INT_L_X4Y10", "CLK_L0", "GFAN1"}}));
  EXPECT_EQ(XilinxClockRouting::strays(fasm, std::nullopt).size(), 2u);
}

TEST(XilinxClockRouting, routedNetlistsThatDoNotDecodeGiveNothing) {
  for (auto text : {"not json", R"({"modules": {"top": {}}})",
                    R"({"modules": {"top": {"netnames": {"n": {"attributes": {"ROUTING": 3}}}}}})"})
    EXPECT_FALSE(XilinxClockRouting::clockPins(text)) << text;
}

TEST(XilinxClockRouting, warningNamesTilesAndClockRegionRows) {
  // A clock region is 50 tiles high, so Y120 is in row 120 / 50 = 2 and Y10 in row 0.
  auto d = XilinxClockRouting::check("INT_R_X41Y120.CLK0.X\nINT_L_X2Y10.CLK_L1.Y\n", std::nullopt, "nextpnr-xilinx");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->message,
            "2 clock pins get their clock over ordinary wires, not a clock network (INT_L_X2Y10, INT_R_X41Y120; "
            "clock region rows 0, 2). nextpnr-xilinx placed that logic out of its clock buffer's reach — a BUFR "
            "reaches only its own clock region — or the clock comes from logic; the timing report doesn't hold for "
            "these flip-flops (up to 8 per pin).");
  EXPECT_EQ(d->severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(d->code, BuildDiagnostic::Code::clockOverDataWires);
  EXPECT_EQ(d->tool, "nextpnr-xilinx");
  EXPECT_FALSE(d->file);
  EXPECT_FALSE(XilinxClockRouting::check("", std::nullopt, "t"));
}

TEST(XilinxClockRouting, warningShapes) {
  struct Case {
    std::string fasm;
    std::string expected;
  };
  // Tiles sort by number, X2 before X10, and a shared row is listed once. YA has no number, so its
  // row list stays empty. Past four tiles the list ends in an ellipsis, while the count still says
  // 5.
  const std::vector<Case> cases{
      {"INT_L_X2Y10.CLK0.X\nINT_L_X2Y20.CLK1.X\n", "2 clock pins get their"},
      {"INT_L_X2Y10.CLK0.X\n", "1 clock pin gets its clock"},
      {"INT_L_X2Y10.CLK0.X\nINT_L_X2Y20.CLK1.X\n", "(INT_L_X2Y10, INT_L_X2Y20; clock region row 0)"},
      {"INT_L_X10Y10.CLK0.X\nINT_L_X2Y10.CLK0.X\n", "(INT_L_X2Y10, INT_L_X10Y10;"},
      {"INT_L_X1YA.CLK0.X\n", "(INT_L_X1YA; clock region rows )"},
      {"INT_L_X1Y1.CLK0.X\nINT_L_X2Y1.CLK0.X\nINT_L_X3Y1.CLK0.X\nINT_L_X4Y1.CLK0.X\nINT_L_X5Y1.CLK0.X\n",
       "5 clock pins get their clock over ordinary wires, not a clock network (INT_L_X1Y1, INT_L_X2Y1, INT_L_X3Y1, "
       "INT_L_X4Y1, …; clock region row 0)"},
  };
  for (const auto& c : cases) {
    auto d = XilinxClockRouting::check(c.fasm, std::nullopt, "t");
    ASSERT_TRUE(d) << c.fasm;
    EXPECT_NE(d->message.find(c.expected), std::string::npos) << d->message;
  }
}

}  // namespace
}  // namespace quarnel
