/*
 * Checks which names may become a module's: plain ASCII identifiers that aren't reserved words,
 * compared with case, so Wire passes and wire fails.
 */
#include "design/ModuleName.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ModuleName, IdentifiersThatAreNoVerilogWords) {
  for (const char* name : {"_pll", "fifo_8x16", "Module", "Wire", "a"}) EXPECT_TRUE(isValidModuleName(name)) << name;
  for (const char* name : {"", "9pll", "my-fifo", "a b", "module", "wire", "logic", "xor", "a$b", "ä", "../x"})
    EXPECT_FALSE(isValidModuleName(name)) << name;
}

}  // namespace
}  // namespace quarnel
