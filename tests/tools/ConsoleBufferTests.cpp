/*
 * Feeds terminal output to a ConsoleBuffer in small chunks and checks the resulting text, styled
 * runs and bookkeeping. The return value of append and firstChangedRun both give the run index
 * from which a view has to redraw. A view passes firstChangedRun the replacement count and run
 * count it last saw, so the tests play both an up-to-date view and one that lags behind.
 */
#include "tools/ConsoleBuffer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quarnel {
namespace {

TEST(ConsoleBuffer, ProgressLinesReplaceEachOther) {
  ConsoleBuffer buffer;
  buffer.append("start\n");
  // Run 0 holds "start\n", so the progress text begins at run 1. This first update opens the line
  // and is not counted as a replacement; the 20% update is.
  EXPECT_EQ(buffer.append("\r10%"), 1u);
  EXPECT_EQ(buffer.append("\r\x1b[1m20%"), 1u);
  EXPECT_EQ(buffer.replacementCount(), 1u);
  EXPECT_EQ(buffer.firstChangedRun(0, 2), 1u);
  EXPECT_EQ(buffer.firstChangedRun(1, 2), 2u);
  EXPECT_EQ(buffer.plainText(), "start\n20%");
  EXPECT_EQ(buffer.append("\ndone\n"), 2u);
  EXPECT_EQ(buffer.progressLineStart(), std::nullopt);
  EXPECT_EQ(buffer.plainText(), "start\n20%\ndone\n");
  EXPECT_EQ(buffer.replacementCount(), 1u);
}

TEST(ConsoleBuffer, LoneCarriageReturnClearsTheProgressLine) {
  ConsoleBuffer buffer;
  buffer.append("\rworking");
  // With a progress line open, a trailing carriage return empties it at once but leaves it open at
  // run 0.
  buffer.append("\r");
  EXPECT_EQ(buffer.plainText(), "");
  EXPECT_EQ(buffer.progressLineStart(), 0u);
}

TEST(ConsoleBuffer, HeldCarriageReturnIsFinishedAsALineFeed) {
  ConsoleBuffer buffer;
  buffer.append("\x1b[32mok\r");
  buffer.finishHeldCarriageReturn();
  ASSERT_EQ(buffer.runs().size(), 2u);
  EXPECT_EQ(buffer.runs()[1].text, "\n");
  EXPECT_EQ(buffer.runs()[1].style, buffer.runs()[0].style);
  // Nothing is held any more, so a second call must not add another line feed.
  buffer.finishHeldCarriageReturn();
  EXPECT_EQ(buffer.plainText(), "ok\n");
}

TEST(ConsoleBuffer, KeepsTheNewestLinesAndSaysOlderOnesWereDropped) {
  ConsoleBuffer buffer(80);
  // The colour changes on every line, so neighbours cannot share a run; the sum of 1000 below
  // relies on that.
  for (int i = 0; i < 1000; ++i) buffer.append(fmt::format("\x1b[3{}mline {}\n", i % 8, i));
  const std::string text = buffer.plainText();
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 81);
  EXPECT_TRUE(text.ends_with("line 998\nline 999\n"));
  ASSERT_FALSE(buffer.runs().empty());
  const auto& notice = buffer.runs().front().text;
  EXPECT_EQ(notice, fmt::format("[{} older lines were dropped]\n", buffer.droppedLines()));
  // Lines are numbered from 0, so the dropped count is also the number of the first line kept.
  EXPECT_TRUE(text.find(fmt::format("\nline {}\n", buffer.droppedLines())) != std::string::npos ||
              text.starts_with(notice + fmt::format("line {}\n", buffer.droppedLines())));
  // A drop moves the indices down instead of asking a view to redraw all.
  EXPECT_EQ(std::ptrdiff_t(buffer.runs().size()) + buffer.runsShifted(), 1000);
  EXPECT_EQ(buffer.firstChangedRun(buffer.replacementCount(), buffer.runs().size()), buffer.runs().size());
}

TEST(ConsoleBuffer, TrimsInsideALongRunAndKeepsTheProgressLine) {
  ConsoleBuffer buffer(16);
  std::string many;
  for (int i = 0; i < 40; ++i) many += fmt::format("{}\n", i);
  // One unstyled append, so the cut has to fall within a run's text.
  buffer.append(many);
  buffer.append("\r50%");
  const std::size_t dropped = buffer.droppedLines();
  EXPECT_GT(dropped, 0u);
  EXPECT_TRUE(buffer.plainText().starts_with(fmt::format("[{} older lines were dropped]\n{}\n", dropped, dropped)));
  buffer.append("\r60%");
  EXPECT_TRUE(buffer.plainText().ends_with("39\n60%"));
}

TEST(ConsoleBuffer, ManyProgressUpdatesStayBounded) {
  ConsoleBuffer buffer;
  buffer.append("head\n");
  for (int i = 0; i < 5000; ++i) buffer.append(fmt::format("\r{}%", i));
  EXPECT_EQ(buffer.plainText(), "head\n4999%");
  EXPECT_EQ(buffer.replacementCount(), 4999u);
  // One update behind or thousands, the redraw starts at run 1; only a current count gives 2,
  // meaning nothing changed.
  EXPECT_EQ(buffer.firstChangedRun(4998, 2), 1u);
  EXPECT_EQ(buffer.firstChangedRun(4999, 2), 2u);
  EXPECT_EQ(buffer.firstChangedRun(0, 2), 1u);
}

}  // namespace
}  // namespace quarnel
