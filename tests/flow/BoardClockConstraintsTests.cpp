/*
 * Tests how FlowBuilder gives clocks their frequencies from board constraints, board definitions
 * and planned clocks. One group turns frequency comments in constraint text into create_clock
 * lines on assumed buffer pins, then renames those pins to the buffers a synthesized netlist
 * really holds. The other is a table of cases, each listing the clock inputs that should get a
 * frequency because the constraints give them none. The functions under test take text and values,
 * so no tool or file is needed.
 */
#include "flow/FlowBuilder.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Lines = std::vector<std::string>;

// The frequency is read from the comment naming the port. led has none, and elsewhere is left out
// of the tests' port sets, so neither may yield a clock.
const std::string boardCST =
    "IO_LOC \"clk\" 52;\n// clk: 27 MHz\n"
    "IO_LOC \"slow\" 53;\n// slow: 10 MHz\n"
    "IO_LOC \"elsewhere\" 5;\n// elsewhere: 50 MHz\n"
    "IO_LOC \"led\" 10;\n";

// Periods are in nanoseconds: 1000 / 27 MHz gives 37.037 and 1000 / 10 MHz gives 100. A project
// clock of 10 MHz already covers slow, so only clk needs a line; with no project clock both do.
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

// Port clk is net 2, which feeds both an OBUF and the IBUF, so the cell's type has to decide which
// one is the clock's buffer. bus has no input buffer at all.
const std::string gowinNetlist =
    R"({"modules":{"sub":{"attributes":{}},"top":{"attributes":{"top":"00000000000000000000000000000001"},)"
    R"("ports":{"clk":{"direction":"input","bits":[2]},"bus":{"direction":"input","bits":[3,4]}},)"
    R"("cells":{"other":{"type":"OBUF","connections":{"I":[2]}},"clk_ibuf":{"type":"IBUF","connections":{"I":[2],"O":[7]}}}}}})";

// Only a pin whose buffer is found changes; the header, the blank line and the bus pin stay as
// they were. An empty, malformed or moduleless netlist leaves the whole text alone.
TEST(BoardClockConstraints, ClockPinsAreRenamedToTheBufferTheNetlistHolds) {
  const std::string clocks = "# header\ncreate_clock -period 37.037 [get_pins clk_IBUF_I/O]\n\nkeep [get_pins bus_IBUF_I/O]";
  EXPECT_EQ(FlowBuilder::renameClockPins(clocks, gowinNetlist),
            "# header\ncreate_clock -period 37.037 [get_pins {clk_ibuf/O}]\n\nkeep [get_pins bus_IBUF_I/O]");
  for (const std::string bad : {"", "[]", R"({"modules":{}})", "{"})
    EXPECT_EQ(FlowBuilder::renameClockPins(clocks, bad), clocks) << bad;
}

/// Which clock inputs a build gives a frequency the constraints lack.
struct ClockInputRow {
  const char* name;
  std::string pcf;
  std::vector<BoardClock> board;
  std::vector<ClockRequest> planned;
  // Names are spelled as the top's ports are, in the order the inputs are returned.
  std::vector<std::pair<std::string, double>> expected;
  ConstraintFormat format = ConstraintFormat::pcf;
};

const BoardClock icebreakerClock{"clk", "35", 12, std::nullopt, std::nullopt};

// An empty port means that the planned clock doesn't say which input feeds it.
ClockRequest plannedFrom(double inputMHz, std::optional<std::string> port) {
  return ClockRequest{"pll", inputMHz, std::move(port), std::nullopt, {{48, std::nullopt, std::nullopt}}, std::nullopt};
}

class UnconstrainedClockInputs : public ::testing::TestWithParam<ClockInputRow> {};

TEST_P(UnconstrainedClockInputs, GetTheFrequencyTheBuildKnows) {
  const auto& row = GetParam();
  // CLK and clk are both ports, so a result in the wrong case names a different port and fails.
  const std::set<std::string> ports{"CLK", "clk", "clk2", "led"};
  std::vector<std::pair<std::string, double>> found;
  for (const auto& input :
       FlowBuilder::unconstrainedClockInputs({row.pcf}, row.format, ports, row.board, row.planned))
    found.emplace_back(input.name, input.frequencyMHz);
  EXPECT_EQ(found, row.expected);
}

// A board clock finds its port by pin: the definition's clk on pin 35 becomes CLK where the
// constraints put CLK there. Frequencies go by exact name, so one set on clk leaves CLK without. A
// board's 12 MHz wins over a planned 10 MHz, and a planned input of 0 MHz, or on a port the top
// lacks, adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, UnconstrainedClockInputs,
    ::testing::Values(
        ClockInputRow{"BoardClockOnItsPin", "set_io clk 35\nset_io led 11\n", {icebreakerClock}, {}, {{"clk", 12}}},
        ClockInputRow{"ThePortsOwnCase", "set_io -nowarn CLK 35\n", {icebreakerClock}, {}, {{"CLK", 12}}},
        ClockInputRow{"AFrequencyOnAnotherNameLeavesThePortWithout", "set_frequency clk 12\nset_io CLK 35\n",
                      {icebreakerClock}, {}, {{"CLK", 12}}},
        ClockInputRow{"TheConstraintsOwnFrequencyStays", "set_io clk 35\nset_frequency clk 24\n", {icebreakerClock},
                      {}, {}},
        ClockInputRow{"APinNoPortIsOn", "set_io led 11\n", {icebreakerClock}, {}, {}},
        ClockInputRow{"APlannedClocksInputWithoutABoard", "set_io clk 35\n", {}, {plannedFrom(12, std::nullopt)},
                      {{"clk", 12}}},
        ClockInputRow{"ThePlannedInputPortOnce", "", {}, {plannedFrom(25, "clk2"), plannedFrom(25, "clk2")},
                      {{"clk2", 25}}},
        ClockInputRow{"ABoardClockBeforeThePlannedOne", "set_io clk 35\n", {icebreakerClock},
                      {plannedFrom(10, std::nullopt), plannedFrom(0, "clk2"), plannedFrom(12, "nowhere")},
                      {{"clk", 12}}},
        ClockInputRow{"AnLPFBoardClock", "LOCATE COMP \"CLK\" SITE \"P3\";\n",
                      {{"clk", "P3", 25, std::nullopt, std::nullopt}}, {}, {{"CLK", 25}}, ConstraintFormat::lpf},
        ClockInputRow{"AnLPFFrequencyStays", "LOCATE COMP \"clk\" SITE \"P3\";\nFREQUENCY PORT \"clk\" 50 MHZ;\n",
                      {{"clk", "P3", 25, std::nullopt, std::nullopt}}, {}, {}, ConstraintFormat::lpf}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
