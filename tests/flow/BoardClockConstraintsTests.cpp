#include "flow/FlowBuilder.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Lines = std::vector<std::string>;

const std::string boardCST =
    "IO_LOC \"clk\" 52;\n// clk: 27 MHz\n"
    "IO_LOC \"slow\" 53;\n// slow: 10 MHz\n"
    "IO_LOC \"elsewhere\" 5;\n// elsewhere: 50 MHz\n"
    "IO_LOC \"led\" 10;\n";

TEST(BoardClockConstraints, OneLinePerTopPortWhoseFrequencyDiffersFromTheProjects) {
  const std::set<std::string> ports{"clk", "slow", "led"};
  EXPECT_EQ(FlowBuilder::boardClockConstraints({boardCST}, ports, 10.0),
            Lines{"create_clock -period 37.037 [get_pins clk_IBUF_I/O]"});
  EXPECT_EQ(FlowBuilder::boardClockConstraints({boardCST}, ports, std::nullopt),
            (Lines{"create_clock -period 37.037 [get_pins clk_IBUF_I/O]",
                   "create_clock -period 100 [get_pins slow_IBUF_I/O]"}));
  EXPECT_EQ(FlowBuilder::boardClockConstraints({"IO_LOC \"clk\" 52;\n// clk: 27 MHz\n", boardCST}, {"clk"}, 27.0),
            Lines{});
  EXPECT_EQ(FlowBuilder::boardClockConstraints({"IO_LOC \"led\" 10;\n"}, ports, std::nullopt), Lines{});
}

const std::string gowinNetlist =
    R"({"modules":{"sub":{"attributes":{}},"top":{"attributes":{"top":"00000000000000000000000000000001"},)"
    R"("ports":{"clk":{"direction":"input","bits":[2]},"bus":{"direction":"input","bits":[3,4]}},)"
    R"("cells":{"other":{"type":"OBUF","connections":{"I":[2]}},"clk_ibuf":{"type":"IBUF","connections":{"I":[2],"O":[7]}}}}}})";

TEST(BoardClockConstraints, ClockPinsAreRenamedToTheBufferTheNetlistHolds) {
  const std::string clocks = "# header\ncreate_clock -period 37.037 [get_pins clk_IBUF_I/O]\n\nkeep [get_pins bus_IBUF_I/O]";
  EXPECT_EQ(FlowBuilder::renameClockPins(clocks, gowinNetlist),
            "# header\ncreate_clock -period 37.037 [get_pins {clk_ibuf/O}]\n\nkeep [get_pins bus_IBUF_I/O]");
  for (const std::string bad : {"", "[]", R"({"modules":{}})", "{"})
    EXPECT_EQ(FlowBuilder::renameClockPins(clocks, bad), clocks) << bad;
}

}  // namespace
}  // namespace quarnel
