// The serial log laid out in the monitor's rows.

#include "workspace/SerialLogRows.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Source = SerialLog::Source;
using Direction = SerialLog::Direction;

SerialLog::Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Flattens the log to one string per row, with the tag and a space in front where the row has one.
// Received rows have no tag and come out bare.
std::vector<std::string> shown(const SerialLog& log, bool hex) {
  std::vector<std::string> lines;
  for (const auto& row : SerialLogRows::rows(log, hex)) {
    const auto row_ = SerialLogRows::shown(log, row, hex);
    lines.push_back((row_.tag ? SerialLogRows::tagText(row_.tag) + " " : std::string()) + row_.text);
  }
  return lines;
}

TEST(SerialLogRows, ShowsLinesSendsAndKeyboardTraffic) {
  const auto now = std::chrono::system_clock::now();
  SerialLog log;
  log.append(bytesOf("OK\r\nsecond\tline\r\n"), Direction::received, std::nullopt, now);
  log.append(bytesOf("\n"), Direction::sent, Source::user, now);
  log.append(bytesOf("help\r\n"), Direction::sent, Source::claude, now);
  // Keyboard reports are binary, so the text layout gives only their count and the hex layout
  // gives the bytes.
  log.append(SerialLog::Bytes{0x80, 0x04, 0x82, 0x04, 0xBF}, Direction::sent, Source::keyboard, now);
  log.append(bytesOf("AB"), Direction::sent, Source::user, now);
  EXPECT_EQ(shown(log, false),
            (std::vector<std::string>{"OK", "second\tline", "You \u2192 \\n", "Claude \u2192 help\\r\\n",
                                      "Keyboard & Mouse \u2192 5 bytes from the HDMI Input panel", "You \u2192 AB"}));
  // Hex rows break by length and ignore line ends: the 17 received bytes fill one row of 16 and
  // leave the final 0A on its own.
  EXPECT_EQ(shown(log, true), (std::vector<std::string>{"4F 4B 0D 0A 73 65 63 6F 6E 64 09 6C 69 6E 65 0D", "0A",
                                                        "You \u2192 0A", "Claude \u2192 68 65 6C 70 0D 0A",
                                                        "Keyboard & Mouse \u2192 80 04 82 04 BF", "You \u2192 41 42"}));

  SerialLog longLine;
  longLine.append(SerialLog::Bytes(600, 'x'), Direction::received, std::nullopt, now);
  const auto rows = SerialLogRows::rows(longLine, false);
  ASSERT_EQ(rows.size(), 3u) << "a long line goes on over rows";
  // Two full rows come first and the last holds the remainder, so three rows for 600 bytes need a
  // row size from 200 to 299.
  EXPECT_EQ(rows[2].end - rows[2].begin, 600u - 2 * SerialLogRows::textRowBytes);
  EXPECT_TRUE(SerialLogRows::rows(SerialLog{}, false).empty());
}

}  // namespace
}  // namespace quarnel
