/*
 * Checks how names are joined into English: empty text for none, the bare name for one, no comma
 * for two, and a comma before the final "or" or "and" for three.
 */
#include "support/ListText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ListText, ListsInEnglish) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(alternativesText({}), "");
  EXPECT_EQ(alternativesText(Items{"ECP5"}), "ECP5");
  EXPECT_EQ(alternativesText(Items{"ECP5", "Gowin"}), "ECP5 or Gowin");
  EXPECT_EQ(alternativesText(Items{"iCE40", "ECP5", "Gowin"}), "iCE40, ECP5, or Gowin");
  EXPECT_EQ(conjunctionText(Items{"iCE40", "ECP5"}), "iCE40 and ECP5");
  EXPECT_EQ(conjunctionText(Items{"iCE40", "ECP5", "Gowin"}), "iCE40, ECP5, and Gowin");
}

}  // namespace
}  // namespace quarnel
