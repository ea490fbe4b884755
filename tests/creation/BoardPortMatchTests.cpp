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

// Bits of a bus take the board's signals one by one; a port declared wider
// than any package has pins is matched by its name alone, never expanded
// into a name per bit.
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
  EXPECT_EQ(busPort("d", VerilogStructure::Port::bitLimit - 1, 0).bitNames()->size(),
            std::size_t(VerilogStructure::Port::bitLimit));
}

}  // namespace
}  // namespace quarnel
