#include "creation/BoardPortMatch.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

VerilogStructure::Port busPort(std::string name, std::int64_t msb, std::int64_t lsb) {
  VerilogStructure::Port port;
  port.name = std::move(name);
  port.direction = VerilogStructure::Port::Direction::output;
  port.range = std::to_string(msb) + ":" + std::to_string(lsb);
  port.msb = msb;
  port.lsb = lsb;
  return port;
}

BoardDefinition boardWithLEDs() {
  BoardDefinition board;
  board.clocks = {{"CLK", "35", 12, {}, {}}};
  board.signals = {{.name = "LED[0]", .pin = "11"}, {.name = "LED[1]", .pin = "12"}};
  return board;
}

// Bits of a bus take the board's signals one by one; a port whose bits, with
// those of the ports before it, are more than any package has pins is never
// expanded into a name per bit, and is missing by its name and range.
TEST(BoardPortMatch, BusBitsMatchOneByOneAndAHugePortStandsAsItsName) {
  VerilogStructure::Port clock;
  clock.name = "clk";
  const auto mapped = BoardPortMatch::ontoPorts(boardWithLEDs(), {clock, busPort("led", 1, 0)});
  ASSERT_EQ(mapped.clocks.size(), 1u);
  EXPECT_EQ(mapped.clocks[0].name, "clk");
  std::vector<std::string> names;
  for (const auto& signal : mapped.signals) names.push_back(signal.name);
  EXPECT_EQ(names, (std::vector<std::string>{"led[0]", "led[1]"}));

  for (const auto& wide : {busPort("LED", 4'999'999, 0), busPort("LED", 0, 4'999'999)}) {
    const auto huge = BoardPortMatch::ontoPorts(boardWithLEDs(), {wide});
    EXPECT_TRUE(huge.clocks.empty());
    EXPECT_TRUE(huge.signals.empty()) << "no bit of it is a port the placer can pin";
  }
  EXPECT_EQ(busPort("d", 4'999'999, 0).bitNames(), std::nullopt);
  // Each of these buses fits the bound alone; the second passes it with the first.
  const auto half = VerilogStructure::Port::bitLimit / 2 + 1;
  const std::vector ports{clock, busPort("LED", 1, 0), busPort("a", half - 1, 0), busPort("b", half - 1, 0)};
  EXPECT_EQ(BoardPortMatch::ontoPorts(boardWithLEDs(), ports).signals.size(), 2u);
  EXPECT_EQ(BoardPortMatch::unmatchedPorts(boardWithLEDs(), ports),
            (std::vector<std::string>{"a[" + std::to_string(half - 1) + ":0]", "b[" + std::to_string(half - 1) + ":0]"}));
  EXPECT_EQ(VerilogStructure::Port::missingFrom(ports, {"clk", "LED[0]", "LED[1]", "a", "b[0]"}),
            (std::vector<std::string>{"b[" + std::to_string(half - 1) + ":0]"}))
      << "a named whole is no longer missing; b is left out, so its bits count for nothing";
  EXPECT_EQ(busPort("d", VerilogStructure::Port::bitLimit - 1, 0).bitNames()->size(),
            std::size_t(VerilogStructure::Port::bitLimit));
}

}  // namespace
}  // namespace quarnel
