#include "rtl/RTLNameArena.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarnel {
namespace {

// Names from blocks are names like any other, long after their arena is
// gone: texts that fill a block exactly, outgrow it or are empty included,
// and the many of a large design, in blocks made ahead.
TEST(RTLNameArena, NamesOutliveTheArenaAndEqualTheirTexts) {
  std::vector<std::string> texts{"", "a", std::string(70'000, 'x'), "q\"\\z", std::string(5 << 20, 'y')};
  for (int i = 0; i < 3000; ++i) texts.push_back("n" + std::to_string(i) + std::string(std::size_t(i % 97), '$'));
  for (int i = 0; i < 60; ++i) texts.push_back(std::to_string(i) + std::string(400'000, char('a' + i % 26)));
  std::vector<RTLName> names;
  {
    std::optional<RTLNameArena> arena(std::in_place);
    for (const auto& text : texts) names.push_back(arena->add("cell:", text));
    names.push_back(arena->add(""));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const RTLName plain("cell:" + texts[i]);
    ASSERT_EQ(names[i], plain) << i;
    EXPECT_EQ(names[i].hash(), plain.hash()) << i;
    EXPECT_EQ(names[i].suffix(5), texts[i]) << i;
  }
  EXPECT_TRUE(names.back().empty());
  EXPECT_EQ(names.back(), RTLName());
}

}  // namespace
}  // namespace quarnel
