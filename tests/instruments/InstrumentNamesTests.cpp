/*
 * Checks which texts count as a signal path or a module name, by lists that must be accepted or
 * refused whole.
 */
#include "instruments/InstrumentNames.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(InstrumentNames, SignalPathsFollowAStrictGrammar) {
  for (const char* path : {"q", "u_cnt.q", "gen[1].r", "u_a.gen[12][3].r_$x", "_x"})
    EXPECT_TRUE(InstrumentNames::isSignalPath(path)) << path;
  // Keywords are refused even as a later part of a path, as in "u.module", and so are escaped
  // identifiers and an index without a number.
  for (const char* path : {"", "a;exec ls", "a b", "`a", "a\nb", "a..b", ".a", "a.", "a[]", "a[x]", "a[1", "1a",
                           "a]", "a[1]b", "\\esc ", "wire", "u.module"})
    EXPECT_FALSE(InstrumentNames::isSignalPath(path)) << path;
}

TEST(InstrumentNames, ModuleNamesArePlainIdentifiersThatAreNoKeywords) {
  EXPECT_TRUE(InstrumentNames::isModuleName("top"));
  EXPECT_TRUE(InstrumentNames::isModuleName("Top_2$"));
  for (const char* name : {"module", "wire", "always", "", "2x", "a.b", "a b"})
    EXPECT_FALSE(InstrumentNames::isModuleName(name)) << name;
}

}  // namespace
}  // namespace quarnel
