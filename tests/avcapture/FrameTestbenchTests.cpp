/*
 * Checks the Verilog testbench text that ExpectedFrame::testbenchText builds from a top module's
 * name, its port list and a clock frequency in hertz. No simulator runs here: the tests search the
 * returned text for whole declarations, the clock line and the instance. The last test covers the
 * helpers for the frame path, the prefix argument and the clock line.
 */
#include "avcapture/ExpectedFrame.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Port = VerilogStructure::Port;
using Direction = Port::Direction;

Port port(std::string name, std::optional<Direction> direction, std::optional<std::int64_t> msb = std::nullopt,
          std::optional<std::int64_t> lsb = std::nullopt, std::optional<std::string> range = std::nullopt) {
  Port p;
  p.name = std::move(name);
  p.direction = direction;
  p.msb = msb;
  p.lsb = lsb;
  p.range = range ? range : (msb ? std::optional<std::string>("x") : std::nullopt);
  return p;
}

// An input named rst_n rests at 1 so that the design is out of reset, and btn rests at 0. The
// clock toggles every half period: 1e9 / 27e6 / 2 = 18.519 ns.
TEST(FrameTestbenchTest, DeclaresDrivesAndConnectsThePorts) {
  const auto text = ExpectedFrame::testbenchText(
      "top",
      {port("clk", Direction::input), port("rst_n", Direction::input), port("btn", Direction::input, 3, 0),
       port("hdmi_clk_p", Direction::output), port("hdmi_d_p", Direction::output, 2, 0)},
      27e6);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("// Written by Quarnel (HDMI Input ▸ Compare With Simulation): the frames top sends "
                                "over HDMI. Bit timing from\n"));
  EXPECT_NE(text->find("module quarnel_frame_tb;\n    reg clk = 1'b0;\n    reg rst_n = 1'b1;\n    reg [3:0] btn = 0;\n"
                       "    wire hdmi_clk_p;\n    wire [2:0] hdmi_d_p;\n    always #18.519 clk = ~clk;\n"
                       "    top dut (.clk(clk), .rst_n(rst_n), .btn(btn), .hdmi_clk_p(hdmi_clk_p), "
                       ".hdmi_d_p(hdmi_d_p));\n\n    function [7:0] decode;\n"),
            std::string::npos)
      << *text;
  EXPECT_TRUE(text->ends_with("endmodule\n"));
}

// Only one input is driven as the clock: sysclk toggles while CLK_IN rests at 0, and the output
// pix_clk is a plain wire. RST_N in capitals rests at 0, unlike rst_n. A range without numeric
// bounds ("W-1:0") is declared 64 bits wide, the nameless port is left out, and a port without a
// direction becomes a wire.
TEST(FrameTestbenchTest, ClockRestingLevelsAndRanges) {
  const auto text = ExpectedFrame::testbenchText(
      "t",
      {port("RST_N", Direction::input), port("sysclk", Direction::input), port("CLK_IN", Direction::input),
       port("pix_clk", Direction::output), port("data", Direction::input, std::nullopt, std::nullopt, "W-1:0"),
       port("", Direction::input), port("hdmi_clk_p", std::nullopt), port("hdmi_d_p", Direction::output, 2, 0)},
      25e6);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("    reg RST_N = 0;\n    reg sysclk = 1'b0;\n    reg CLK_IN = 0;\n    wire pix_clk;\n"
                       "    reg [63:0] data = 0;\n    wire hdmi_clk_p;\n"),
            std::string::npos);
  EXPECT_NE(text->find("    always #20.000 sysclk = ~sysclk;\n"), std::string::npos);
  EXPECT_NE(text->find("t dut (.RST_N(RST_N), .sysclk(sysclk), .CLK_IN(CLK_IN), .pix_clk(pix_clk), .data(data), "
                       ".hdmi_clk_p(hdmi_clk_p), .hdmi_d_p(hdmi_d_p));"),
            std::string::npos);

  // A design without a clock input still gets a testbench, just without a toggling line.
  const auto unclocked = ExpectedFrame::testbenchText(
      "t", {port("reset", Direction::input), port("hdmi_clk_p", Direction::output), port("hdmi_d_p", Direction::output)},
      27e6);
  ASSERT_TRUE(unclocked);
  EXPECT_EQ(unclocked->find("always #"), std::string::npos);
}

// The name has to be hdmi_d_p in full; hdmi_d does not stand in for it. The failure carries the
// top module's name.
TEST(FrameTestbenchTest, NeedsBothTMDSPorts) {
  const auto text =
      ExpectedFrame::testbenchText("video", {port("hdmi_clk_p", Direction::output), port("hdmi_d", Direction::output)}, 27e6);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), ExpectedFrame::Failure{ExpectedFrame::Failure::NoHDMIPorts{"video"}});
}

TEST(FrameTestbenchTest, NamesCannotAddVerilogLines) {
  // The top module's name is the project's text: a line break in it used to
  // end the comment and put the rest into the testbench as Verilog.
  const auto text = ExpectedFrame::testbenchText(
      "top\n$system(\"rm -rf ~\");",
      {port("hdmi_clk_p", Direction::output), port("hdmi_d_p", Direction::output, 2, 0)}, 27e6);
  ASSERT_TRUE(text);
  const std::string firstLine = text->substr(0, text->find('\n'));
  EXPECT_NE(firstLine.find("top $system"), std::string::npos);
  // The instance uses a Verilog escaped identifier, which runs from the backslash to the next
  // blank. Blanks and the line break inside the name become underscores, or the identifier would
  // end early; the first blank after it closes it.
  EXPECT_NE(text->find("    \\top_$system(\"rm_-rf_~\");  dut ("), std::string::npos) << *text;
  EXPECT_EQ(text->find("\n$system"), std::string::npos);
}

TEST(FrameTestbenchTest, FramePrefixIsProjectRelativeAndFitsTheRegister) {
  EXPECT_EQ(ExpectedFrame::prefixArgument(ExpectedFrame::framePrefix), "+frame=build/hdmi/expected");
  EXPECT_EQ(ExpectedFrame::framePath(1), "build/hdmi/expected-1.ppm");
  // 512 characters is the longest prefix accepted. Absolute paths and prefixes holding a line
  // break are refused as well.
  EXPECT_TRUE(ExpectedFrame::prefixArgument(std::string(512, 'a')));
  EXPECT_FALSE(ExpectedFrame::prefixArgument(std::string(513, 'a')));
  EXPECT_FALSE(ExpectedFrame::prefixArgument("/home/me/project/build/hdmi/expected"));
  EXPECT_FALSE(ExpectedFrame::prefixArgument("build/a\nb"));
  EXPECT_EQ(ExpectedFrame::clockLine("clk", 18.5185185), "    always #18.519 clk = ~clk;\n");
}

}  // namespace
}  // namespace quarnel
