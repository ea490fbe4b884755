/*
 * Checks that the plural is the singular with an s added, unless a third argument spells it out,
 * as for matches.
 */
#include "support/CountText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(CountText, OneTakesTheSingularEveryOtherCountThePlural) {
  EXPECT_EQ(countText(1, "bit"), "1 bit");
  EXPECT_EQ(countText(0, "bit"), "0 bits");
  EXPECT_EQ(countText(2, "line"), "2 lines");
  EXPECT_EQ(countText(1, "match", "matches"), "1 match");
  EXPECT_EQ(countText(3, "match", "matches"), "3 matches");
}

}  // namespace
}  // namespace quarnel
