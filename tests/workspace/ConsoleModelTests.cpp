/*
 * Feeds a console text with escape sequences and checks what reaches its observers, its generation
 * and its styled runs. Appending tells observers but keeps the generation, while clearing changes
 * both; flushing settles whatever the parser still holds back.
 */
#include "workspace/ConsoleModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ConsoleModel, OnlyAClearMovesTheGeneration) {
  ConsoleModel console;
  int told = 0;
  auto subscription = console.observe([&] { ++told; });
  console.append("one\n");
  console.append("\x1b[31mtwo\n");
  EXPECT_EQ(console.generation(), 0);
  EXPECT_EQ(told, 2);
  console.clear();
  EXPECT_EQ(console.generation(), 1);
  console.clear();  // even when already empty
  EXPECT_EQ(console.generation(), 2);
  EXPECT_TRUE(console.buffer().runs().empty());
  // Two appends and two clears, the empty one included.
  EXPECT_EQ(told, 4);
}

TEST(ConsoleModel, FlushEndsALoneCarriageReturnAndDropsOtherPending) {
  ConsoleModel console;
  console.append("\x1b[32m50%\r");
  console.flush();
  ASSERT_FALSE(console.buffer().runs().empty());
  // A trailing carriage return waits in case a line feed follows; the flush settles it as a line
  // break.
  EXPECT_EQ(console.buffer().runs().back().text, "\n");
  EXPECT_EQ(console.buffer().runs().back().style, console.buffer().parser().style());
  EXPECT_TRUE(console.buffer().parser().pending().empty());

  ConsoleModel other;
  other.append("done\n\x1b[3");
  const auto runs = other.buffer().runs().size();
  other.flush();
  EXPECT_EQ(other.buffer().runs().size(), runs);
  EXPECT_TRUE(other.buffer().parser().pending().empty());
  other.flush();  // nothing pending, nothing added
  EXPECT_EQ(other.buffer().runs().size(), runs);
}

}  // namespace
}  // namespace quarnel
