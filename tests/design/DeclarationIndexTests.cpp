/*
 * Checks the lookup of modules and their ports by name when several files declare the same module.
 * A ModuleIndex is filled from source texts first, and the DeclarationIndex is then made from it.
 */
#include "design/DeclarationIndex.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// A missing port list and an empty one both come out as no names, so the checks that must tell
// them apart compare the optional itself.
std::vector<std::string> portNames(const std::optional<std::vector<VerilogStructure::Port>>& ports) {
  std::vector<std::string> names;
  for (const auto& port : ports.value_or(std::vector<VerilogStructure::Port>{})) names.push_back(port.name);
  return names;
}

// Two boards' files declare top with other ports: the file asked for gives
// its own, any other file (or none) the first declaration's.
TEST(DeclarationIndex, PortsAreThoseOfTheDeclaringFileAskedFor) {
  ModuleIndex modules;
  modules.update("/p/top/hx1k.v", u"module top(input clk, output [4:0] led); endmodule\n");
  modules.update("/p/top/icesugar.v", u"module top(input clk, output rgb); endmodule\nmodule soc; endmodule\n");
  const auto index = DeclarationIndex::of(modules);
  EXPECT_TRUE(index.declares("soc"));
  EXPECT_FALSE(index.declares("led"));
  EXPECT_EQ(index.declarations("top").size(), 2u);
  EXPECT_TRUE(index.declarations("nowhere").empty());
  EXPECT_EQ(portNames(index.ports("top", std::filesystem::path("/p/top/icesugar.v"))), (std::vector<std::string>{"clk", "rgb"}));
  EXPECT_EQ(portNames(index.ports("top")), (std::vector<std::string>{"clk", "led"}));
  EXPECT_EQ(portNames(index.ports("top", std::filesystem::path("/p/other.v"))), (std::vector<std::string>{"clk", "led"}));
  // A module declared without ports has an empty list, while an undeclared one has no list at all.
  EXPECT_EQ(index.ports("soc"), std::vector<VerilogStructure::Port>{});
  EXPECT_EQ(index.ports("nowhere"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
