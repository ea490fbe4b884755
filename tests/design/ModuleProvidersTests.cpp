/*
 * Checks the two ways to find who provides a module: declaringFiles scans texts and maps module
 * names to files, and coresProviding picks from a list of cores. Both give a fixed order, whatever
 * the order of the input.
 */
#include "design/ModuleProviders.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Files = std::map<std::string, std::vector<std::string>>;

TEST(ModuleProviders, DeclaringFilesAreListedOnceAndSorted) {
  EXPECT_EQ(ModuleProviders::declaringFiles({{"b.v", "module fifo; endmodule"},
                                             {"a.v", "module top; endmodule module fifo; endmodule module fifo; endmodule"},
                                             {"p.v", "`pragma protect begin_protected\nmodule ip(input a);"},
                                             {"none.v", "// nothing here"}}),
            (Files{{"fifo", {"a.v", "b.v"}}, {"ip", {"p.v"}}, {"top", {"a.v"}}}));
  EXPECT_TRUE(ModuleProviders::declaringFiles({}).empty());
}

// Manifest and Core carry just an id and module names, which is enough for coresProviding to work
// with them.
struct Manifest {
  std::string id;
};
struct Core {
  Manifest manifest;
  std::vector<std::string> modules;
  friend bool operator==(const Core& a, const Core& b) { return a.manifest.id == b.manifest.id; }
};

TEST(ModuleProviders, TheCoreNamedAfterTheModuleComesFirst) {
  // The core uart moves to the front and the others follow by id, serial before uart_lite. UART is
  // left out because its module is spelled Uart.
  const std::vector<Core> cores{{{"uart_lite"}, {"uart"}}, {{"uart"}, {"uart", "baud"}}, {{"serial"}, {"uart"}},
                                {{"spi"}, {"spi"}}, {{"UART"}, {"Uart"}}};
  std::vector<std::string> ids;
  for (const auto& core : ModuleProviders::coresProviding("uart", cores)) ids.push_back(core.manifest.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"uart", "serial", "uart_lite"}));
  EXPECT_TRUE(ModuleProviders::coresProviding("fifo", cores).empty());
}

}  // namespace
}  // namespace quarnel
