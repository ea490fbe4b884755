#include "project/FlashData.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// A real iCE40 bitstream is written byte for byte: its size in flash is
// its file size, however many '0' and '1' bytes it happens to hold, and
// an image may start at the first block after it.
TEST(FlashDataRealTools, AnICE40BitstreamTakesItsFileSize) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  test::TempFolder folder;
  folder.write("top.v",
               "module top(input clk, output reg led);\n"
               "  reg [3:0] c; always @(posedge clk) begin c <= c + 1; led <= c[3]; end\n"
               "endmodule\n");
  const auto built = test::runShell("cd '" + folder.path().string() +
                                    "' && yosys -q -p 'synth_ice40 -top top -json top.json' top.v && "
                                    "nextpnr-ice40 -q --hx1k --package tq144 --json top.json --asc top.asc "
                                    "--pcf-allow-unconstrained && icepack top.asc top.bin");
  ASSERT_EQ(built.status, 0) << built.output;
  const auto bin = folder.read("top.bin");
  const auto size = FlashData::bitstreamBytes(bin, "top.bin");
  EXPECT_EQ(size, std::int64_t(bin.size()));
  EXPECT_NE(FlashData::fsByteCount(bin), size);
  EXPECT_TRUE(FlashData::placementIssues({{"rom", 0x010000, 1024}}, size, 4194304).empty());
  EXPECT_EQ(FlashData::placementIssues({{"rom", 0x000000, 1024}}, size, 4194304),
            (std::vector<FlashData::Issue>{{FlashData::Issue::OverlapsBitstream{"rom", 0x010000}}}));
}

}  // namespace
}  // namespace quarnel
